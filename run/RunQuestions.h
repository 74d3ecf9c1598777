#pragma once

// The questions a run asks instead of ending in a dead end: a document that
// cannot be made into a no-images version is offered in its original form to
// a user who only wanted to look at it (one that only a password opens is
// offered without its pictures first, as the nothing mode makes it), and an
// existing target of a plain "Create" run may be replaced. Runs that name their output (/out) keep the
// plain messages: whoever wrote that command line decides.
#include <string>

#include "run/RunOptions.h"

namespace run_questions {

// How a run was to show its result; the original is shown the same way.
enum class View { None, Open, Print };

// Open for a /tempexec run that names no output, Print for one that prints
// ("/tempexec /print" or "/printto"), None otherwise.
View ViewOf(const RunOptions& run);

// Question added below a refusal, and below an existing target.
inline constexpr const char* OpenOriginalQuestion = "Open the original instead?";
inline constexpr const char* PrintOriginalQuestion = "Print the original instead?";
inline constexpr const char* OpenWithoutPicturesQuestion =
    "Open it without pictures? The reader will ask for the password.";
inline constexpr const char* PrintWithoutPicturesQuestion =
    "Print it without pictures? The reader will ask for the password.";
inline constexpr const char* ReplaceQuestion = "Replace it?";

// text, then path on a line of its own unless text names it already.
std::string WithFileName(const std::string& text, const std::string& path);

// Shows a refusal of run's document (text as the engine words it). A viewing
// run asks, below the text and the file's name, whether to show the original
// instead, and shows it on Yes; any other run shows text in an error box.
void ShowRefusal(const RunOptions& run, const std::string& text);

// Shows the refusal of a document that only a password opens. A viewing run
// asks first, below the text and the file's name, whether to show it without
// its pictures, as the nothing mode makes it (it renames the pictures, whose
// names are never encrypted; the reader then asks for the password), and
// returns true on Yes; on No it offers the original as ShowRefusal does. Any
// other run shows text in an error box. False unless the user said Yes.
bool OfferWithoutPictures(const RunOptions& run, const std::string& text);

// Called with the message of an exception that ended the loading of run's
// document: true when the document is too large to convert and the run
// offered the original (shown as ShowRefusal does), false when the exception
// is still to be shown.
bool OfferForUnloadable(const RunOptions& run, const std::string& message);

// The target output exists and the run may not simply replace it. A plain
// "Create" run (no /out, no /tempexec) asks whether to replace it, and
// returns true on Yes; any other run shows "Target output file already
// exists" in an error box and returns false.
bool ReplaceExistingTarget(const RunOptions& run, const std::string& output);

}  // namespace run_questions

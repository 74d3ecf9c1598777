#pragma once

// The Linux command line as scripts use it: "veltrum [options] FILE..." runs
// each document in turn with the same options, and the exit status says what
// was delivered. Windows keeps its single run and its exit code 0 (main.cpp).
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace document_runs {

// The exit statuses.
constexpr int DeliveredStatus = 0;     // every output written (warnings or not)
constexpr int NotDeliveredStatus = 1;  // something was not written: a refusal, an error, a question answered No
constexpr int UsageStatus = 2;         // a command line the run cannot use

// True when arg, which is no option of the run, names a document: anything
// that does not look like an option ("-x", "--verbose", "/IN", "/?"), and
// what does when a file of that name exists (a glob may match "-notes.pdf").
bool IsDocumentArgument(const std::string& arg, const std::function<bool(const std::string&)>& fileExists);

// One run of the command line: its arguments as the run object takes them.
struct DocumentRun {
    std::vector<std::string> args;
    std::string document;  // the path as given; empty for a run that names its document with /in, or /diag
    bool diagnostics = false;
};

// The runs of a command line that CheckLinuxArguments accepted: one per
// document named as a path (the options, then "/in" and the document), or
// the command line as it stands when it names its document with /in or asks
// for /diag.
std::vector<DocumentRun> SplitRuns(const std::vector<std::string>& args);

// One run in its own exception guard: the error box on an exception, and the
// status of what it delivered.
int RunOne(const DocumentRun& run);

// A document's messages as one line: the caption before each message and the
// line breaks inside them go, blanks are kept single.
std::string OneLine(const std::string& messages);

// The whole Linux command line: usage and version, then each run in turn.
// With several documents, what a run reports goes to err as one line,
// "veltrum: DOCUMENT: messages", and the runs go on. Returns the exit status,
// the worst of the runs.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace document_runs

#pragma once

// The user's PDF reader: which class Explorer uses for ".pdf", the command that
// starts the reader, and starting it.
#include <string>
#include <vector>

// The ProgID or application name of the current user's choice for ".pdf";
// without one, the class that the ".pdf" key names (current user's, then the
// machine's), never our own. Empty when none is recorded.
std::string GetPdfProgId();

// The shell key of a class or application under the classes root:
// "Applications\NAME\Shell" for an executable name, else "PROGID\Shell".
std::string ReaderShellPath(const std::string& progId);

// The command of the default verb ("open" when none is named) of the class or
// application progId; empty when there is none or the default verb is ours.
std::string RegisteredReaderCommand(const std::string& progId);

// The command line of the reader for progId ("%1" stands for the document),
// kept in the settings key as "PdfReadCmd". Empty when none is known.
std::string GetPdfReadCmd(const std::string& progId);

// GetPdfReadCmd's rule for a reader command found another way (the Linux
// desktop's viewer): the stored "PdfReadCmd" serves while "CustomPdfReadCmd"
// pins it or when registered is empty; otherwise registered serves and is
// stored. Returns the command that serves.
std::string KeepReaderCommand(const std::string& registered);

// The Linux launch: the command split into arguments (double quotes group),
// then path filled into every argument after the program that holds "%1". No
// shell sees the result, so no file name can change what runs.
std::vector<std::string> ReaderArguments(const std::string& command, const std::string& path);

// Starts the reader on path; with wait, returns when the reader has ended.
// Shows a warning box when no reader command is known or the reader cannot be
// started. True when a reader was started.
bool OpenInReader(const std::string& path, bool wait);

// How long a started reader that has ended may take to hand the document to
// another process (a reader that is already running) before it counts as done.
constexpr unsigned HandOverGraceMs = 15000;

// Returns once no process has path open any more: waits while it is open, and
// for a hand-over up to graceMs for some process to open it. Handles pending
// window messages every 200 ms meanwhile.
void WaitUntilReleased(const std::string& path, unsigned graceMs);

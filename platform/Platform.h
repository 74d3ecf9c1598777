#pragma once

// Operating-system services the programs need. Two implementations: win32
// (the real Windows API) and posix (native Linux build). Nothing here knows
// anything about PDF.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
// windows.h maps these names to its ANSI or wide functions; in code that
// includes it first they must stay the names of the functions below.
#undef MessageBox
#undef DeleteFile
#undef ReplaceFile
#endif

namespace platform {

// Message box flags, with the values of the Windows API.
constexpr unsigned MbOk = 0x00;
constexpr unsigned MbIconError = 0x10;
constexpr unsigned MbIconWarning = 0x30;
constexpr unsigned MbIconInformation = 0x40;
constexpr unsigned MbYesNo = 0x04;

// Modal message box without owner window. On Linux the text goes to standard
// error. Error and warning boxes are counted (see ProblemsReported).
void MessageBox(const std::string& text, const std::string& caption, unsigned flags);

// Tests: called with text, caption and flags of every message box before it is
// shown; an empty function removes it. Posix only.
using MessageBoxObserver = std::function<void(const std::string&, const std::string&, unsigned)>;
void SetMessageBoxObserver(MessageBoxObserver observer);

// A modal box with Yes and No buttons (flags: its icon); true on Yes. The
// observer sees it as a box with MbYesNo in its flags. On Linux nobody can
// answer: the text goes to standard error and the answer is No, unless a test
// set a responder. A question answered No counts as its icon says (see
// ProblemsReported); one answered Yes does not.
bool AskYesNo(const std::string& text, const std::string& caption, unsigned flags);

// Tests: answers AskYesNo instead of the user; an empty function removes it. Posix only.
using QuestionResponder = std::function<bool(const std::string&, const std::string&, unsigned)>;
void SetQuestionResponder(QuestionResponder responder);

// The application's standard exception box: the message, with a full stop
// added when it does not end in one, error icon, OK button.
void ShowException(const std::string& message, const std::string& caption);

// How many error or warning boxes (exception boxes included) this process has
// shown. The Linux exit status does not read it: a run that warns and still
// writes its output succeeds (main_tool/DocumentRuns.cpp).
int ProblemsReported();

// The system's temporary folder, with a trailing path separator.
std::string TempDirectory();

// Full path of the running executable.
std::string ExecutablePath();

// True for the characters that separate folders in a path (on Windows the
// backslash and the drive colon, on Linux the slash).
bool IsPathDelimiter(char c);

// The folder part of a path, up to and including its last separator.
std::string ExtractFilePath(const std::string& path);

// How long paths may be where the system counts: the longest path that
// programs using the classic path functions open (Windows: MAX_PATH less the
// terminating NUL; no such limit on Linux, 0), and the longest name of one
// file. PathUnits counts as the system does (UTF-16 units on Windows, bytes
// on Linux).
#ifdef _WIN32
constexpr std::size_t ClassicPathLimit = 259;
#else
constexpr std::size_t ClassicPathLimit = 0;
#endif
constexpr std::size_t FileNameLimit = 255;
std::size_t PathUnits(const std::string& text);

// True when path names an existing file that is not a folder.
bool FileExists(const std::string& path);

// Deletes a file; false when it could not.
bool DeleteFile(const std::string& path);

// Replaces target by source, a new file of this process, in one step. An
// existing target hands on its permission bits (and owner and group where
// allowed; on Windows its ACL, attributes and creation time); a new one gets
// what any new file of this user gets. A link is replaced itself: callers that
// mean the file it names pass that (see platform::FinalTarget).
// keepOrder asks for the rename over an existing file that Linux file systems
// such as ext4 take as a sign to write the new file out at once, before the
// rename itself reaches the disk: for a target that holds the only copy of a
// document. Without it an existing target is swapped with the new file and
// then deleted, which spares that write-out (as long as the copy itself).
bool ReplaceFile(const std::string& source, const std::string& target, bool keepOrder = true);
// Tells the system that the file's cached data will not be read again (a
// target about to be replaced): its pages are let go now rather than when
// the file is deleted. The file itself stays as it is.
void ForgetCachedData(const std::string& path);

// This process's id (for names no other process uses).
unsigned long ProcessId();

// Linux: records the arguments main received. Windows reads the process's own
// command line and ignores this.
void SetArguments(int argc, char** argv);

// Linux: lets the heap grow in large steps backed by huge pages where the
// system offers them, before the program allocates much (each fresh 4 KiB
// page otherwise costs a fault of its own). Nothing on Windows.
void PrepareHeap();

// The program's arguments after the program name.
std::vector<std::string> CommandLineArguments();

// Handles the thread's pending window messages (nothing on Linux).
void ProcessMessages();

// A started child process.
struct Process {
    intptr_t handle = 0;
    intptr_t thread = 0;
};

// Starts a whole command line as a new process, as Windows does
// (CreateProcessA; on Linux it is split as a Windows command line and run
// without a shell). False when it could not be started.
bool StartProcess(const std::string& commandLine, Process& process);

// Starts a program with ready-made arguments (args[0] is the program), no shell.
bool StartProcessArgs(const std::vector<std::string>& args, Process& process);

// Waits up to timeoutMs; true when the wait timed out (the process still runs).
bool WaitTimedOut(const Process& process, unsigned timeoutMs);

void CloseThreadHandle(Process& process);
void CloseProcessHandle(Process& process);

// Asks the desktop to perform a file's default action (help files).
void ShellOpen(const std::string& path, intptr_t ownerWindow);

// The file description of a program's version resource; empty when it has
// none (and always on Linux).
std::string ProgramDescription(const std::string& path);

}  // namespace platform

// Printing through the reader: its print verbs read from its class and stored
// only where they changed, placeholders filled in one pass, and the Linux
// desktop's viewer (DesktopViewer.cpp) where no class is recorded.
#include "common/ReaderPrint.h"

#include <memory>

#include "common/DesktopViewer.h"
#include "common/Fstring.h"
#include "common/Pdf_util.h"
#include "common/Settings.h"
#include "platform/CommandLine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"

namespace {

// PrintInReader waits in slices of this length, so window messages are handled between two slices
// and the program's windows keep responding.
constexpr unsigned PrintWaitSliceMs = 200;

// The command of verb in the class's shell key; empty when there is none.
std::string ClassVerbCommand(Registry& reg, const std::string& progId, const std::string& verb) {
    // RefreshPdfPrintCmds asks for two verbs through one Registry, so the key left open by the
    // first is closed before the second path is opened from the root.
    reg.CloseKey();
    // For "reader.exe" and "print" this opens "Applications\reader.exe\Shell\print\command".
    if (!reg.OpenKeyReadOnly(ReaderShellPath(progId) + "\\" + verb + settings::CommandPathPiece)) return std::string();
    // The empty name reads the key's default value, which holds the command line.
    return reg.ReadString("");
}

// The order fixes the numbering: index 0 fills "%1", index 3 fills "%4". A plain print supplies
// the path alone, so a "%2" in its command stays as text.
std::vector<std::string> PlaceholderValues(const std::string& path, const PrintRequest& request) {
    if (!request.ToPrinter) return {path};
    return {path, request.Printer, request.Driver, request.Port};
}

bool StartPrintCommand(const std::string& command, const std::string& path, const PrintRequest& request,
                       platform::Process& process) {
#ifdef _WIN32
    // As Explorer runs a verb: the whole line, placeholders filled in.
    return platform::StartProcess(FillPlaceholders(command, PlaceholderValues(path, request)), process);
#else
    return platform::StartProcessArgs(PrintArguments(command, path, request), process);
#endif
}

// "CustomPdfReadCmd" set in the legacy or the settings key.
bool ReaderPinned() {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    bool pinned = false;
    // The settings key comes last so that its value overrules the legacy one: legacy 1 and
    // settings 0 give false. A key without the value leaves the earlier result standing.
    for (const char* key : {settings::LegacySettingsKey, settings::SettingsKey}) {
        if (!reg->OpenKey(key, false)) continue;
        if (reg->ValueExists(settings::CustomPdfReadCmdValue))
            pinned = reg->ReadInteger(settings::CustomPdfReadCmdValue) != 0;
        reg->CloseKey();
    }
    return pinned;
}

void Warn(const std::string& text) {
    platform::MessageBox(text, settings::AppCaption, platform::MbOk | platform::MbIconWarning);
}

void StorePrintCommands(const std::string& print, const std::string& printTo) {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    // Creates the key when it is missing; if that fails, nothing is stored and the caller is not
    // told.
    if (!reg->OpenKey(settings::SettingsKey, true)) return;
    // A value that is already right is not written again.
    if (reg->ReadString(settings::PdfPrintCmdValue) != print) reg->WriteString(settings::PdfPrintCmdValue, print);
    if (reg->ReadString(settings::PdfPrintToCmdValue) != printTo)
        reg->WriteString(settings::PdfPrintToCmdValue, printTo);
}

}  // namespace

void RefreshPdfPrintCmds(const std::string& progId) {
    if (progId.empty() || progId == settings::OwnProgId || progId == settings::OwnExeName) return;
    // Both cases leave the stored pair untouched, unlike a class that merely lacks a verb, whose
    // command is overwritten with an empty one.
    if (ReaderPinned() || RegisteredReaderCommand(progId).empty()) return;
    std::string print;
    std::string printTo;
    {
        std::unique_ptr<Registry> reg = CreateRegistry(RootKey::ClassesRoot, KeyRead);
        print = ClassVerbCommand(*reg, progId, settings::PrintVerb);
        printTo = ClassVerbCommand(*reg, progId, settings::PrintToVerb);
    }
    StorePrintCommands(print, printTo);
}

void KeepPrintCommands(const std::string& print, const std::string& printTo) {
    // StorePrintCommands does not look at the pin itself, so each caller has to check it first.
    if (!ReaderPinned()) StorePrintCommands(print, printTo);
}

std::string StoredPdfPrintCmd(bool printTo) {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    // Opened without creating it: a missing key gives the same empty answer as a missing command.
    if (!reg->OpenKey(settings::SettingsKey, false)) return std::string();
    return reg->ReadString(printTo ? settings::PdfPrintToCmdValue : settings::PdfPrintCmdValue);
}

std::string FillPlaceholders(const std::string& command, const std::vector<std::string>& values) {
    std::string result;
    for (std::size_t i = 0; i < command.size(); ++i) {
        char next = i + 1 < command.size() ? command[i + 1] : '\0';
        // The digit must have a value: with one value "%1" is index 0 and is filled, while "%2"
        // fails the size test and is copied. "%0" and a final "%" are copied too.
        if (command[i] == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
            result += values[static_cast<std::size_t>(next - '1')];
            // Skips the digit as well. Inserted text is never scanned again, so "%1 %2" with
            // "a%2.pdf" and "Laser" gives "a%2.pdf Laser".
            ++i;
            continue;
        }
        result += command[i];
    }
    return result;
}

std::vector<std::string> PrintArguments(const std::string& command, const std::string& path,
                                        const PrintRequest& request) {
    // Splitting comes before filling, so a path such as "my file.pdf" stays one argument whatever
    // blanks or quotes it holds.
    std::vector<std::string> args = platform::SplitCommandLine(command);
    std::vector<std::string> values = PlaceholderValues(path, request);
    // A relative path that starts with a dash would read as an option.
    if (!values[0].empty() && values[0][0] == '-') values[0] = "./" + values[0];
    // Starts at 1 to leave the program itself unfilled; an empty command gives an empty list.
    for (std::size_t i = 1; i < args.size(); ++i) args[i] = FillPlaceholders(args[i], values);
    return args;
}

std::string ProgramNameOf(const std::string& command) {
    std::vector<std::string> args = platform::SplitCommandLine(command);
    if (args.empty()) return std::string();
    const std::string& program = args[0];
    std::size_t cut = program.find_last_of("\\/");
    return cut == std::string::npos ? program : program.substr(cut + 1);
}

bool PrintInReader(const std::string& path, const PrintRequest& request, bool wait) {
    std::string progId = GetPdfProgId();
#ifndef _WIN32
    // Linux records no Explorer choice: the desktop's viewer, else CUPS
    // (DesktopViewer.cpp).
    if (progId.empty()) return desktop_viewer::PrintOnDesktop(path, request, wait);
#endif
    // While another reader is the choice its commands are learnt now.
    RefreshPdfPrintCmds(progId);
    std::string readCommand = progId.empty() ? std::string() : GetPdfReadCmd(progId);
    // Read after the refresh above, so a newly chosen reader's commands serve at once. When our
    // own class is the choice the refresh returns early, and the pair stored before is used.
    std::string command = StoredPdfPrintCmd(request.ToPrinter);
    if (command.empty()) {
        // The open command only selects the warning here; a stored print command runs even when no
        // open command is known.
        if (readCommand.empty()) {
            Warn(settings::NoReaderCommandText);
        } else {
            Warn(StrReplace(request.ToPrinter ? settings::NoPrintToCommandText : settings::NoPrintCommandText,
                            "%s", ProgramNameOf(readCommand)));
        }
        return false;
    }

    platform::Process process;
    if (!StartPrintCommand(command, path, request, process)) {
        Warn(settings::ReaderStartFailedText);
        return false;
    }
    // Only the process handle is needed for the wait below.
    platform::CloseThreadHandle(process);
    if (wait) {
        while (platform::WaitTimedOut(process, PrintWaitSliceMs)) platform::ProcessMessages();
    }
    // Releases the handle without ending the process, so without wait the reader runs on.
    platform::CloseProcessHandle(process);
    // Tells that the command was started, not that it printed: the exit code is not read.
    return true;
}

// The user's PDF reader looked up in the registry and started. Windows runs
// the registered command line whole, as the shell would; Linux splits it into
// arguments and starts the program without a shell.
#include "common/Pdf_util.h"

#include <chrono>
#include <memory>

#include "common/DesktopViewer.h"
#include "common/Fstring.h"
#include "common/Settings.h"
#include "platform/CommandLine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/TempFolders.h"

std::string ReaderShellPath(const std::string& progId) {
    return StrEndsWith(LowerCase(progId), settings::ExeSuffix)
               ? settings::ApplicationsFolder + progId + settings::ShellPathPiece
               : progId + settings::ShellPathPiece;
}

namespace {

// How long one wait for the reader lasts before pending window messages are
// handled again.
constexpr unsigned ReaderWaitSliceMs = 200;

// Reads "PdfReadCmd" and "CustomPdfReadCmd" from the open key; a value that is
// absent leaves what an earlier key gave.
void ReadStoredCommand(Registry& reg, std::string& stored, bool& custom) {
    if (reg.ValueExists(settings::PdfReadCmdValue)) stored = reg.ReadString(settings::PdfReadCmdValue);
    if (reg.ValueExists(settings::CustomPdfReadCmdValue))
        custom = reg.ReadInteger(settings::CustomPdfReadCmdValue) != 0;
}

}  // namespace

std::string RegisteredReaderCommand(const std::string& progId) {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::ClassesRoot, KeyRead);
    if (!reg->OpenKeyReadOnly(ReaderShellPath(progId))) return std::string();
    std::string verb = reg->ReadString("");
    if (verb == settings::OwnMainVerb) return std::string();
    if (verb.empty()) verb = settings::OpenVerb;
    if (!reg->OpenKey(verb + settings::CommandPathPiece, false)) return std::string();
    return reg->ReadString("");
}

namespace {

// The class the ".pdf" key names in hive (classic registration, without a
// per-user choice); empty when it names none, or ours.
std::string ClassicPdfClass(RootKey hive) {
    std::unique_ptr<Registry> reg = CreateRegistry(hive, KeyRead);
    if (!reg->OpenKeyReadOnly(settings::PdfClassKey)) return std::string();
    std::string progId = reg->ReadString("");
    return progId == settings::OwnProgId ? std::string() : progId;
}

// What a reader message adds: the command that failed, or that none is
// recorded, and where the reader is chosen.
std::string ReaderMessage(const char* text, const std::string& command, const char* where) {
    std::string detail = command.empty() ? std::string(settings::NoReaderRecordedText)
                                         : settings::ReaderCommandPrefix + command;
    return std::string(text) + "\n\n" + detail + "\n\n" + where;
}

bool StartReader(const std::string& command, const std::string& path, platform::Process& process) {
#ifdef _WIN32
    // The registered command line, with the path filled in, goes to
    // CreateProcess whole, exactly as Explorer would run it.
    return platform::StartProcess(StrReplace(command, settings::DocumentPlaceholder, path), process);
#else
    return platform::StartProcessArgs(ReaderArguments(command, path), process);
#endif
}

}  // namespace

std::string GetPdfProgId() {
    std::string result;
    {
        std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyRead);
        if (reg->OpenKeyReadOnly(settings::PdfUserChoiceKey)) result = reg->ReadString(settings::ProgidValue);
    }
    if (result.empty()) {
        std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyRead);
        if (reg->OpenKeyReadOnly(settings::PdfFileExtsKey)) {
            result = reg->ReadString(settings::ProgidValue);
            if (reg->ValueExists(settings::ApplicationValue)) result = reg->ReadString(settings::ApplicationValue);
        }
    }
    // A reader registered the classic way, without a per-user choice: the
    // class that ".pdf" names (current user's, then the machine's), unless
    // that is our own, whose verbs lead back here.
    if (result.empty()) result = ClassicPdfClass(RootKey::CurrentUser);
    if (result.empty()) result = ClassicPdfClass(RootKey::LocalMachine);
    return result;
}

namespace {

struct StoredReader {
    std::string command;
    bool custom = false;
};

StoredReader ReadStoredReader() {
    StoredReader stored;
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    // The legacy key is only read, never created.
    if (reg->OpenKey(settings::LegacySettingsKey, false)) {
        ReadStoredCommand(*reg, stored.command, stored.custom);
        reg->CloseKey();
    }
    if (reg->OpenKey(settings::SettingsKey, true)) {
        ReadStoredCommand(*reg, stored.command, stored.custom);
        reg->CloseKey();
    }
    return stored;
}

std::string ChooseReaderCommand(const StoredReader& stored, const std::string& registered) {
    std::string result = stored.custom || registered.empty() ? stored.command : registered;
    if (result != stored.command) {
        std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
        if (reg->OpenKey(settings::SettingsKey, true)) reg->WriteString(settings::PdfReadCmdValue, result);
    }
    return result;
}

}  // namespace

std::string GetPdfReadCmd(const std::string& progId) {
    StoredReader stored = ReadStoredReader();
    std::string registered;
    // When we are the user's choice the registry names no other reader: the
    // stored command is all there is.
    if (progId != settings::OwnProgId && progId != settings::OwnExeName) registered = RegisteredReaderCommand(progId);
    return ChooseReaderCommand(stored, registered);
}

std::string KeepReaderCommand(const std::string& registered) {
    return ChooseReaderCommand(ReadStoredReader(), registered);
}

std::vector<std::string> ReaderArguments(const std::string& command, const std::string& path) {
    std::vector<std::string> args = platform::SplitCommandLine(command);
    // A relative path that starts with a dash would read as an option.
    std::string document = !path.empty() && path[0] == '-' ? "./" + path : path;
    // The program itself is never taken from the document path.
    for (std::size_t i = 1; i < args.size(); ++i)
        args[i] = StrReplace(args[i], settings::DocumentPlaceholder, document);
    return args;
}

bool OpenInReader(const std::string& path, bool wait) {
    std::string progId = GetPdfProgId();
    const char* where = settings::ChooseReaderText;
#ifndef _WIN32
    // Linux records no Explorer choice: the desktop's PDF viewer is recorded
    // as a Windows reader is (DesktopViewer.cpp), and the stored command
    // names the reader.
    if (progId.empty()) {
        progId = settings::OwnProgId;
        desktop_viewer::RecordDesktopViewer();
        where = desktop_viewer::ChooseViewerText;
    }
#endif
    std::string command;
    if (!progId.empty()) command = GetPdfReadCmd(progId);
    if (command.empty()) {
        platform::MessageBox(ReaderMessage(settings::NoReaderCommandText, command, where), settings::AppCaption,
                             platform::MbOk | platform::MbIconWarning);
        return false;
    }

    platform::Process process;
    if (!StartReader(command, path, process)) {
        platform::MessageBox(ReaderMessage(settings::ReaderStartFailedText, command, where), settings::AppCaption,
                             platform::MbOk | platform::MbIconWarning);
        return false;
    }
    platform::CloseThreadHandle(process);
    if (wait) {
        while (platform::WaitTimedOut(process, ReaderWaitSliceMs)) platform::ProcessMessages();
    }
    platform::CloseProcessHandle(process);
    return true;
}

void WaitUntilReleased(const std::string& path, unsigned graceMs) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point graceEnd = Clock::now() + std::chrono::milliseconds(graceMs);
    // Once a process has had the document open and closed it again, the
    // hand-over has happened: no further grace.
    bool seenOpen = false;
    while (true) {
        if (platform::FileInUse(path)) {
            seenOpen = true;
        } else if (seenOpen || Clock::now() >= graceEnd) {
            return;
        }
        platform::ProcessMessages();
        platform::Pause(ReaderWaitSliceMs);
    }
}

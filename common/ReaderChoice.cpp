// The reader choice over the registry: candidates gathered from the open-with
// lists of ".pdf", and the pin written to the settings key (an unpin writes 0
// rather than deleting, so that it overrules a pin left in the legacy key).
#include "common/ReaderChoice.h"

#include <algorithm>
#include <memory>

#include "common/Fstring.h"
#include "common/Pdf_util.h"
#include "common/Settings.h"
#include "platform/Platform.h"
#include "platform/Registry.h"

namespace reader_choice {

namespace {

constexpr const char* OpenWithProgidsKey = "Software\\Classes\\.pdf\\OpenWithProgids";
constexpr const char* OpenWithListKey = "Software\\Classes\\.pdf\\OpenWithList";
constexpr const char* UserOpenWithListKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\OpenWithList";
constexpr const char* MruListValue = "MRUList";

std::vector<std::string> ValueNamesOf(RootKey hive, const char* key) {
    std::unique_ptr<Registry> reg = CreateRegistry(hive, KeyRead);
    if (!reg->OpenKeyReadOnly(key)) return {};
    return reg->ValueNames();
}

std::vector<std::string> KeyNamesOf(RootKey hive, const char* key) {
    std::unique_ptr<Registry> reg = CreateRegistry(hive, KeyRead);
    if (!reg->OpenKeyReadOnly(key)) return {};
    return reg->KeyNames();
}

// The applications of the current user's OpenWithList: its values a, b, c...
// each name an executable.
std::vector<std::string> UserOpenWithList() {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyRead);
    if (!reg->OpenKeyReadOnly(UserOpenWithListKey)) return {};
    std::vector<std::string> apps;
    for (const std::string& name : reg->ValueNames())
        if (name != MruListValue) apps.push_back(reg->ReadString(name));
    return apps;
}

bool IsOwn(const std::string& progId) {
    return progId == settings::OwnProgId || LowerCase(progId) == settings::OwnExeName;
}

}  // namespace

std::string ProgramOfCommand(const std::string& command) {
    std::size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    if (command[start] == '"') {
        std::size_t end = command.find('"', start + 1);
        return command.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    // An unquoted path with blanks in it still ends in ".exe".
    std::string lower = LowerCase(command);
    std::size_t exe = lower.find(".exe", start);
    if (exe != std::string::npos && (exe + 4 == lower.size() || lower[exe + 4] == ' '))
        return command.substr(start, exe + 4 - start);
    std::size_t end = command.find_first_of(" \t", start);
    return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ReaderName(const std::string& command) {
    std::string program = ProgramOfCommand(command);
    if (program.empty()) return std::string();
    std::string description = platform::ProgramDescription(program);
    if (!description.empty()) return description;
    std::size_t slash = program.find_last_of("\\/:");
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

std::string CurrentCommand() {
    std::string progId = GetPdfProgId();
    if (!progId.empty()) return GetPdfReadCmd(progId);
    // Nothing recorded for ".pdf": the main tool would find no reader, unless
    // a pinned command stands in the settings.
    return Pinned() ? GetPdfReadCmd(settings::OwnProgId) : std::string();
}

bool Pinned() {
    bool pinned = false;
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyRead);
    for (const char* key : {settings::LegacySettingsKey, settings::SettingsKey}) {
        if (!reg->OpenKeyReadOnly(key)) continue;
        if (reg->ValueExists(settings::CustomPdfReadCmdValue))
            pinned = reg->ReadInteger(settings::CustomPdfReadCmdValue) != 0;
        reg->CloseKey();
    }
    return pinned;
}

std::vector<Candidate> RegisteredReaders() {
    std::vector<std::string> classes;
    for (RootKey hive : {RootKey::CurrentUser, RootKey::LocalMachine}) {
        for (const std::string& progId : ValueNamesOf(hive, OpenWithProgidsKey)) classes.push_back(progId);
    }
    // Applications are named by their executable, which RegisteredReaderCommand
    // looks up below the Applications folder.
    for (const std::string& app : UserOpenWithList()) classes.push_back(app);
    for (RootKey hive : {RootKey::CurrentUser, RootKey::LocalMachine})
        for (const std::string& app : KeyNamesOf(hive, OpenWithListKey)) classes.push_back(app);

    std::vector<Candidate> result;
    for (const std::string& progId : classes) {
        if (progId.empty() || IsOwn(progId)) continue;
        std::string command = RegisteredReaderCommand(progId);
        if (command.empty()) continue;
        bool known = std::any_of(result.begin(), result.end(),
                                 [&](const Candidate& c) { return c.command == command; });
        if (!known) result.push_back({ReaderName(command), command});
    }
    return result;
}

std::string CommandForProgram(const std::string& program) { return "\"" + program + "\" \"%1\""; }

void Pin(const std::string& command) {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    if (!reg->OpenKey(settings::SettingsKey, true)) return;
    reg->WriteString(settings::PdfReadCmdValue, command);
    reg->WriteInteger(settings::CustomPdfReadCmdValue, 1);
}

void Unpin() {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    // Written rather than deleted: a pin left in the legacy key, which is
    // read first, is overruled by this value.
    if (reg->OpenKey(settings::SettingsKey, true)) reg->WriteInteger(settings::CustomPdfReadCmdValue, 0);
}

}  // namespace reader_choice

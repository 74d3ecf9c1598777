// The desktop's PDF viewer found: entries looked up in the XDG data folders
// and their MIME caches, the program looked up in PATH, and the desktop's
// choice asked of its helper within a time limit.
#include "common/DesktopViewer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/DesktopEntry.h"
#include "common/Fstring.h"
#include "common/Pdf_util.h"
#include "common/Settings.h"
#include "platform/CommandLine.h"
#include "platform/Platform.h"

#ifndef _WIN32
#include "platform/CommandOutput.h"
#endif

namespace desktop_viewer {

namespace {

namespace fs = std::filesystem;

// Picks the desktop's PDF viewer, records its commands in the settings and prints documents with
// them. RecordDesktopViewer gets candidate IDs from DesktopDefaultIds or, when that yields no
// viewer and no command is stored, from CachedHandlers. FirstViewer turns each ID into a file with
// FindDesktopFile and lets ReadViewer judge it; the first that passes wins. PrintOnDesktop records
// first and reads the stored print command afterwards, so it works with the current choice. The
// settings carry the result from one call to the next; the functions keep nothing in memory.
constexpr const char* EntryGroup = "Desktop Entry";
constexpr const char* ActionGroupPrefix = "Desktop Action ";
constexpr const char* CacheGroup = "MIME Cache";
// Desktop entries and caches are small; a larger file is no entry of a viewer.
constexpr std::size_t MaxEntryBytes = 1 << 20;
constexpr std::size_t MaxCacheBytes = 8 << 20;
// xdg-mime is a shell script that reads a few small files.
constexpr unsigned XdgMimeTimeoutMs = 5000;
constexpr std::size_t MaxAnswerBytes = 64 << 10;

// The type and size are checked before the file is opened, so a folder, a pipe or an oversized
// file is turned down unread and text stays as it was.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > limit || ec) return false;
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Links are followed, and one execute bit of the three is enough. The test for a regular file is
// needed because folders usually carry execute bits too.
bool IsExecutableFile(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    using fs::perms;
    return !ec && fs::is_regular_file(status) &&
           (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

// Where program runs from: itself when it names a path, else the first
// folder of PATH that holds it; empty when it is not installed.
fs::path InstalledProgram(const std::string& program) {
    // A name with a "/" is tested as it stands, without a search through PATH.
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? fs::path(program) : fs::path();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // An empty part of PATH, which a shell reads as the current folder, is passed over.
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / program;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return fs::path();
}

// Compares the files themselves, not their paths, so a link to our program counts as the same. An
// empty b or a failed comparison counts as different.
bool SameFile(const fs::path& a, const std::string& b) {
    std::error_code ec;
    return !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

// A desktop file ID as xdg-mime or a cache names it: a plain file name.
bool PlainId(const std::string& id) {
    // A null byte would end the path early in system calls, and the file tested would not be the
    // one that id names.
    return !id.empty() && id[0] != '.' && id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

// The entry of id below folder (an "applications" folder with a trailing
// separator), each "-" of id perhaps a subfolder.
std::string FindBelow(const std::string& folder, const std::string& id) {
    std::error_code ec;
    if (fs::is_regular_file(folder + id, ec)) return folder + id;
    // The whole name is tried first, then each dash from the left. For "a-b-c.desktop" that means
    // "a/" with "b-c.desktop", which goes on to "a/b/c.desktop", and then "a-b/" with "c.desktop".
    for (std::size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
        std::string sub = folder + id.substr(0, dash);
        if (!fs::is_directory(sub, ec)) continue;
        std::string found = FindBelow(sub + "/", id.substr(dash + 1));
        if (!found.empty()) return found;
    }
    return std::string();
}

void AddFolders(std::vector<std::string>& folders, const std::string& list) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        // Callers append "applications/" directly, so each stored folder must end in "/".
        if (folder.back() != '/') folder += '/';
        folders.push_back(folder);
    }
}

}  // namespace

std::vector<std::string> DataFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty XDG_DATA_HOME is treated like an unset one, and HOME decides.
    if (dataHome && *dataHome == '/')
        AddFolders(folders, dataHome);
    else if (home && *home == '/')
        AddFolders(folders, std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    AddFolders(folders, dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    return folders;
}

std::string FindDesktopFile(const std::string& id, const std::vector<std::string>& folders) {
    if (!PlainId(id)) return std::string();
    // The first file found ends the search, even if ReadViewer refuses it later. A user's copy
    // with "Hidden=true" thus switches off the system's entry of the same ID.
    for (const std::string& folder : folders) {
        std::string found = FindBelow(folder + "applications/", id);
        if (!found.empty()) return found;
    }
    return std::string();
}

// Fills viewer only after the last check has passed; on false it is unchanged.
bool ReadViewer(const std::string& id, const std::string& file, const std::string& ownProgram, Viewer& viewer) {
    if (id == OwnDesktopId) return false;
    std::string text;
    if (!ReadSmallFile(file, MaxEntryBytes, text)) return false;
    desktop_entry::DesktopFile entry = desktop_entry::DesktopFile::Parse(text);
    if (entry.Value(EntryGroup, "Type") != "Application" || entry.Value(EntryGroup, "Hidden") == "true") return false;
    desktop_entry::EntryFacts facts{entry.Value(EntryGroup, "Name"), entry.Value(EntryGroup, "Icon"), file};
    std::string open = desktop_entry::StoredCommandOf(entry.Value(EntryGroup, "Exec"), facts);
    if (open.empty()) return false;
    // Index 0 relies on the check above that open is not empty. The stored form is split, not the
    // Exec line, so the program tested is the one a later launch starts.
    std::string program = platform::SplitCommandLine(open)[0];
    fs::path installed = InstalledProgram(program);
    if (installed.empty()) return false;
    // Our own entry, or a copy a file manager made of it, would start us again.
    if (ProgramNameOf(open) == OwnProgramName || SameFile(installed, ownProgram)) return false;

    viewer = Viewer{id, file, open, std::string()};
    for (const std::string& action : entry.List(EntryGroup, "Actions")) {
        if (LowerCase(action) != PrintActionId) continue;
        // The group keeps the spelling of the Actions list: "Print" matches without regard to case
        // but is looked up as "Desktop Action Print".
        std::string group = ActionGroupPrefix + action;
        // The facts are those of the main entry, so "%c" gives the program's name, not the
        // action's. An action without a usable command leaves this empty and the search goes on; a
        // viewer without any is still accepted.
        viewer.printCommand = desktop_entry::StoredCommandOf(entry.Value(group, "Exec"), facts);
        if (!viewer.printCommand.empty()) break;
    }
    return true;
}

std::optional<Viewer> FirstViewer(const std::vector<std::string>& ids, const std::vector<std::string>& folders,
                                  const std::string& ownProgram) {
    for (const std::string& id : ids) {
        std::string file = FindDesktopFile(id, folders);
        Viewer viewer;
        if (!file.empty() && ReadViewer(id, file, ownProgram, viewer)) return viewer;
    }
    return std::nullopt;
}

std::vector<std::string> ParseIds(const std::string& answer) {
    std::vector<std::string> ids;
    std::string id;
    for (std::size_t i = 0; i <= answer.size(); ++i) {
        // One step past the end a ";" is supplied, so that the last ID is completed like the
        // others.
        char c = i < answer.size() ? answer[i] : ';';
        if (c != ';' && c != '\n' && c != '\r') {
            id += c;
            continue;
        }
        std::size_t start = id.find_first_not_of(" \t");
        std::size_t end = id.find_last_not_of(" \t");
        id = start == std::string::npos ? std::string() : id.substr(start, end - start + 1);
        // The suffix has 8 characters; the size test refuses a bare ".desktop".
        if (StrEndsWith(id, ".desktop") && id.size() > 8) ids.push_back(id);
        id.clear();
    }
    return ids;
}

std::vector<std::string> CachedHandlers(const std::string& mimeType, const std::vector<std::string>& folders) {
    std::vector<std::string> ids;
    for (const std::string& folder : folders) {
        std::string text;
        if (!ReadSmallFile(folder + "applications/mimeinfo.cache", MaxCacheBytes, text)) continue;
        // A cache has the syntax of a desktop entry, with the MIME type as key and a list of IDs
        // as value, so the same parser serves. A repeated ID keeps its first place, which lets
        // earlier folders take precedence.
        for (const std::string& id : desktop_entry::DesktopFile::Parse(text).List(CacheGroup, mimeType))
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

#ifndef _WIN32

std::vector<std::string> DesktopDefaultIds() {
    std::string answer;
    if (!platform::ReadCommandOutput({"xdg-mime", "query", "default", PdfMimeType}, XdgMimeTimeoutMs, MaxAnswerBytes,
                                     answer))
        return {};
    return ParseIds(answer);
}

void RecordDesktopViewer() {
    const std::vector<std::string> folders = DataFolders();
    const std::string own = platform::ExecutablePath();
    std::optional<Viewer> viewer = FirstViewer(DesktopDefaultIds(), folders, own);
    // With our own ID GetPdfReadCmd looks up no registered reader and returns the stored command
    // alone. The caches are asked only when that is empty too.
    if (!viewer && GetPdfReadCmd(settings::OwnProgId).empty())
        viewer = FirstViewer(CachedHandlers(PdfMimeType, folders), folders, own);
    // Without a viewer the stored commands stay untouched.
    if (!viewer) return;
    KeepReaderCommand(viewer->openCommand);
    // A viewer prints to the default printer only: a chosen printer is CUPS's.
    KeepPrintCommands(viewer->printCommand, std::string());
}

bool PrintOnDesktop(const std::string& path, const PrintRequest& request, bool wait) {
    RecordDesktopViewer();
    std::string command = StoredPdfPrintCmd(request.ToPrinter);
    // Remembered for the warning below: a missing lp needs other advice than a viewer's command
    // that does not start.
    const bool linePrinter = command.empty();
    if (linePrinter) command = request.ToPrinter ? LinePrinterToCommand : LinePrinterCommand;

    platform::Process process;
    if (!platform::StartProcessArgs(PrintArguments(command, path, request), process)) {
        std::string text = linePrinter ? std::string(LinePrinterFailedText)
                                       : std::string(settings::ReaderStartFailedText) + "\n\n" +
                                             settings::ReaderCommandPrefix + command;
        platform::MessageBox(text, settings::AppCaption, platform::MbOk | platform::MbIconWarning);
        return false;
    }
    platform::CloseThreadHandle(process);
    // Waits in slices of 200 ms so that window messages are handled in between. The process handle
    // is needed until the loop ends; the exit code is not looked at, so true means started, not
    // printed.
    if (wait) {
        while (platform::WaitTimedOut(process, 200)) platform::ProcessMessages();
    }
    platform::CloseProcessHandle(process);
    return true;
}

#endif

}  // namespace desktop_viewer

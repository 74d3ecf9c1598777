// Run folders on Windows: the marker is a file opened without sharing and
// deleted on close, and a file is in use when an exclusive open fails with a
// sharing violation.
#include "platform/TempFolders.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/WinString.h"

namespace platform {

const char* const RunFolderPrefix = "veltrum-open-";

namespace {

// The marker file inside a run folder. Its owner keeps it open without
// sharing, and the system deletes it when the owner ends, however it ends.
constexpr const wchar_t* MarkerName = L"lock";
// How many folders one clean-up looks at, at most.
constexpr int MaxFoldersExamined = 64;
constexpr int MaxCreateAttempts = 100;

struct Entry {
    std::wstring name;
    bool folder;
};

// The entries of a folder (wide path with a trailing backslash) whose names
// match pattern, without "." and "..".
std::vector<Entry> Entries(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return entries;
}

bool WideFileInUse(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Removes a folder of an earlier run when its owner has ended and none of its
// files is open; otherwise leaves it as it is.
void RemoveIfStale(const std::wstring& folder) {
    // A marker that cannot be deleted is held by its owner, which still runs.
    std::wstring marker = folder + MarkerName;
    if (!DeleteFileW(marker.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return;
    std::vector<Entry> entries = Entries(folder, L"*");
    for (const Entry& e : entries)
        if (e.folder || WideFileInUse(folder + e.name)) return;
    for (const Entry& e : entries) DeleteFileW((folder + e.name).c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

RunFolder::~RunFolder() { Release(); }

bool RunFolder::Create() {
    Release();
    std::wstring base = ToWStr(TempDirectory() + RunFolderPrefix + std::to_string(ProcessId()) + "-");
    for (int n = 0; n < MaxCreateAttempts; ++n) {
        std::wstring folder = base + std::to_wstring(n);
        if (!CreateDirectoryW(folder.c_str(), nullptr)) continue;
        // Created and taken in one step; the handle is not inherited, so the
        // reader we start never keeps the marker alive.
        HANDLE marker = CreateFileW((folder + L"\\" + MarkerName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        // A clean-up may have removed the empty folder in between: try the next.
        if (marker == INVALID_HANDLE_VALUE) continue;
        path_ = ToUtf8(folder) + "\\";
        marker_ = reinterpret_cast<intptr_t>(marker);
        return true;
    }
    return false;
}

void RunFolder::Release() {
    if (path_.empty()) return;
    CloseHandle(reinterpret_cast<HANDLE>(marker_));
    RemoveDirectoryW(ToWStr(path_).c_str());
    path_.clear();
    marker_ = -1;
}

void RemoveStaleRunFolders() {
    std::wstring temp = ToWStr(TempDirectory());
    int examined = 0;
    for (const Entry& e : Entries(temp, ToWStr(std::string(RunFolderPrefix) + "*"))) {
        if (!e.folder) continue;
        RemoveIfStale(temp + e.name + L"\\");
        if (++examined >= MaxFoldersExamined) break;
    }
}

bool FileInUse(const std::string& path) { return WideFileInUse(ToWStr(path)); }

void Pause(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace platform

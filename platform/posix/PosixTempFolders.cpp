// Run folders on Linux: the marker is a file held under an exclusive flock,
// and whether a file is open is told from the descriptors listed under /proc.
#include "platform/TempFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace platform {

const char* const RunFolderPrefix = "veltrum-open-";

namespace {

// The marker file inside a run folder; its owner holds an exclusive lock on it.
constexpr const char* MarkerName = "lock";
// How many folders one clean-up looks at, at most.
constexpr int MaxFoldersExamined = 64;
constexpr int MaxCreateAttempts = 100;

// The names in a folder, without "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
}

// True when fd still is the file at path (a clean-up may have removed the
// folder between our open and our lock).
bool SameFile(int fd, const std::string& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes a folder of an earlier run when its owner has ended and none of its
// files is open; otherwise leaves it as it is.
void RemoveIfStale(const std::string& folder) {
    std::string marker = folder + MarkerName;
    int fd = open(marker.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);  // the owner still runs
        return;
    }
    std::vector<std::string> names = Entries(folder);
    bool inUse = false;
    for (const std::string& name : names)
        if (name != MarkerName && FileInUse(folder + name)) inUse = true;
    if (!inUse) {
        for (const std::string& name : names)
            if (name != MarkerName) unlink((folder + name).c_str());
        unlink(marker.c_str());
        rmdir(folder.c_str());
    }
    if (fd >= 0) close(fd);
}

}  // namespace

RunFolder::~RunFolder() { Release(); }

bool RunFolder::Create() {
    Release();
    std::string base = TempDirectory() + RunFolderPrefix + std::to_string(ProcessId()) + "-";
    for (int n = 0; n < MaxCreateAttempts; ++n) {
        std::string folder = base + std::to_string(n);
        if (mkdir(folder.c_str(), 0700) != 0) continue;
        std::string marker = folder + "/" + MarkerName;
        // Not inherited: the reader we start must not keep our marker alive.
        int fd = open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, marker)) {
            close(fd);
            continue;
        }
        path_ = folder + "/";
        marker_ = fd;
        return true;
    }
    return false;
}

void RunFolder::Release() {
    if (path_.empty()) return;
    unlink((path_ + MarkerName).c_str());
    close(static_cast<int>(marker_));
    rmdir(path_.c_str());
    path_.clear();
    marker_ = -1;
}

void RemoveStaleRunFolders() {
    std::string temp = TempDirectory();
    std::string prefix = RunFolderPrefix;
    int examined = 0;
    for (const std::string& name : Entries(temp)) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st;
        std::string folder = temp + name;
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        RemoveIfStale(folder + "/");
        if (++examined >= MaxFoldersExamined) break;
    }
}

bool FileInUse(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return false;
    std::string target = resolved;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    char link[PATH_MAX];
    while (!found) {
        dirent* p = readdir(proc);
        if (!p) break;
        if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
        std::string fdFolder = std::string("/proc/") + p->d_name + "/fd/";
        // Processes of other users are not readable; they cannot hold our file.
        for (const std::string& fd : Entries(fdFolder)) {
            ssize_t n = readlink((fdFolder + fd).c_str(), link, sizeof link - 1);
            if (n > 0 && target.compare(0, std::string::npos, link, static_cast<std::size_t>(n)) == 0) {
                found = true;
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

void Pause(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace platform

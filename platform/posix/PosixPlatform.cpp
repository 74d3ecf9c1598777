// The operating-system services on Linux: message boxes and questions become
// lines on standard error, programs start by posix_spawn without a shell, and
// a file replaces another by a rename (or by swapping the two names).
#include "platform/Platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/CommandLine.h"
#include "platform/posix/HugePages.h"

extern char** environ;

namespace platform {

namespace {
int problems = 0;
std::vector<std::string>* arguments = nullptr;
}  // namespace

void PrepareHeap() {
    // The heap grows by at least this much at a time, and keeps what is freed
    // at its top; blocks up to the threshold come from it too (not from maps
    // of their own, which would be fresh pages at every size a buffer grows to).
    constexpr std::size_t Step = 8u << 20;
    mallopt(M_TOP_PAD, static_cast<int>(Step));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(8 * Step));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(8 * Step));
    // Grow it now, then let the untouched part be given in huge pages: one
    // fault per 2 MiB instead of one per 4 KiB. Where the system has no
    // huge pages, or does not want them asked for, this changes nothing.
    void* block = std::malloc(64u << 10);
    if (!block) return;
    const uintptr_t start = AlignUpToHugePage(reinterpret_cast<uintptr_t>(block) + (64u << 10));
    std::free(block);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(uintptr_t{HugePageSize} - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void SetArguments(int argc, char** argv) {
    static std::vector<std::string> args;
    args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    arguments = &args;
}

namespace {
MessageBoxObserver& Observer() {
    static MessageBoxObserver observer;
    return observer;
}
}  // namespace

void SetMessageBoxObserver(MessageBoxObserver observer) { Observer() = std::move(observer); }

namespace {
QuestionResponder& Responder() {
    static QuestionResponder responder;
    return responder;
}
}  // namespace

void SetQuestionResponder(QuestionResponder responder) { Responder() = std::move(responder); }

bool AskYesNo(const std::string& text, const std::string& caption, unsigned flags) {
    flags |= MbYesNo;
    if (Observer()) Observer()(text, caption, flags);
    bool yes = Responder() ? Responder()(text, caption, flags) : false;
    unsigned icon = flags & 0xF0;
    if (!yes && (icon == MbIconError || icon == MbIconWarning)) ++problems;
    std::cerr << caption << ": " << text << (yes ? " Yes" : " No") << std::endl;
    return yes;
}

void MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    if (Observer()) Observer()(text, caption, flags);
    unsigned icon = flags & 0xF0;
    if (icon == MbIconError || icon == MbIconWarning) ++problems;
    std::cerr << caption << ": " << text << std::endl;
}

void ShowException(const std::string& message, const std::string& caption) {
    std::string text = message;
    if (!text.empty() && text.back() != '.') text += '.';
    MessageBox(text, caption, MbIconError);
}

int ProblemsReported() { return problems; }

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string result = dir && *dir ? dir : "/tmp";
    if (result.back() != '/') result += '/';
    return result;
}

std::string ExecutablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<std::size_t>(n));
}

bool IsPathDelimiter(char c) { return c == '/'; }

std::string ExtractFilePath(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsPathDelimiter(path[i - 1])) return path.substr(0, i);
    return std::string();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool ReplaceFile(const std::string& source, const std::string& target, bool keepOrder) {
    // The source is a new file of this process. A file that is replaced hands its owner, group and permission bits on to
    // the new one, as far as this user may set them (owner first: a change of
    // owner clears the set-user-id bits).
    struct stat st;
    const bool replaces = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (replaces) {
        if (chown(source.c_str(), st.st_uid, st.st_gid) != 0 && chown(source.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Neither allowed: the new file keeps this user as its owner.
        }
        chmod(source.c_str(), st.st_mode & 07777);
    } else {
        // A new file: the permissions any new file of this user gets.
        mode_t mask = umask(0);
        umask(mask);
        chmod(source.c_str(), 0666 & ~mask);
    }
    if (replaces && !keepOrder && renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // The old file now has the source's name.
        unlink(source.c_str());
        return true;
    }
    return std::rename(source.c_str(), target.c_str()) == 0;
}

namespace {

// Whether some of the file's cached pages are not on disk yet. The kernel's
// count (cachestat, Linux 6.5) where it has one; otherwise a file changed
// within the kernel's limit for dirty data (30 s unless set otherwise) may
// have some.
bool MayHoldUnwrittenPages(int fd) {
#ifdef __linux__
    struct Range {
        uint64_t offset, length;
    } range = {0, 0};  // the whole file
    struct Counts {
        uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } counts = {};
    constexpr long cachestatCall = 451;  // the same number on every architecture
    if (syscall(cachestatCall, fd, &range, &counts, 0) == 0) return counts.dirty != 0 || counts.writeback != 0;
#endif
    static const long dirtyExpireSeconds = [] {
        long centiseconds = 3000;
        std::ifstream setting("/proc/sys/vm/dirty_expire_centisecs");
        if (!(setting >> centiseconds) || centiseconds < 0) centiseconds = 3000;
        return centiseconds / 100 + 1;
    }();
    struct stat info = {};
    return fstat(fd, &info) != 0 || time(nullptr) - info.st_mtime <= dirtyExpireSeconds;
}

}  // namespace

void ForgetCachedData(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    // Unwritten pages would be written out first, beside the copy, where
    // deleting the file drops them unwritten: those are left to the delete.
    if (!MayHoldUnwrittenPages(fd)) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

std::vector<std::string> CommandLineArguments() { return arguments ? *arguments : std::vector<std::string>(); }

void ProcessMessages() {}

bool StartProcessArgs(const std::vector<std::string>& args, Process& process) {
    if (args.empty() || args[0].empty()) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    process.handle = pid;
    process.thread = 0;
    return true;
}

bool StartProcess(const std::string& commandLine, Process& process) {
    return StartProcessArgs(SplitCommandLine(commandLine), process);
}

bool WaitTimedOut(const Process& process, unsigned timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        pid_t r = waitpid(static_cast<pid_t>(process.handle), &status, WNOHANG);
        if (r != 0) return false;  // ended, or the wait failed
        if (std::chrono::steady_clock::now() >= end) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CloseThreadHandle(Process& process) { process.thread = 0; }
void CloseProcessHandle(Process& process) { process.handle = 0; }

void ShellOpen(const std::string& path, intptr_t) {
    Process p;
    if (StartProcessArgs({"xdg-open", path}, p)) CloseProcessHandle(p);
}

std::string ProgramDescription(const std::string&) { return std::string(); }

std::size_t PathUnits(const std::string& text) { return text.size(); }

}  // namespace platform

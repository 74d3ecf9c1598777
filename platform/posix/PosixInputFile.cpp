#include "../MappedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// Views a SIGBUS may hit: a page of a mapped file that another program cut
// off faults instead of reading. The handler puts a page of zeros in its place
// and marks the view, so the run goes on and its output is refused later.
struct GuardedRange {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
constexpr int GuardSlots = 16;
GuardedRange guarded[GuardSlots];
struct sigaction previousBusAction;
std::atomic<bool> handlerInstalled{false};

void OnBusError(int signal, siginfo_t* info, void* context) {
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (GuardedRange& range : guarded) {
        if (address < range.begin.load() || address >= range.end.load()) continue;
        uintptr_t page = address & ~static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        range.faulted.store(true);
        return;
    }
    // Not ours: whoever handled the signal before, or the default action.
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        if (previousBusAction.sa_sigaction) {
            previousBusAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &fallback, nullptr);  // the access faults again and ends the process
}

void InstallHandler() {
    if (handlerInstalled.exchange(true)) return;
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousBusAction);
}

GuardedRange* Guard(const char* data, int64_t length) {
    InstallHandler();
    for (GuardedRange& range : guarded) {
        uintptr_t expected = 0;
        if (range.end.load() != 0) continue;
        range.faulted.store(false);
        range.begin.store(reinterpret_cast<uintptr_t>(data));
        if (range.end.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(length)))
            return &range;
    }
    return nullptr;  // more views than slots: a cut-off file then ends the process as before
}

// Forgets a view's range; true when a read in it found the file cut off.
bool Unguard(const char* data) {
    for (GuardedRange& range : guarded) {
        if (range.begin.load() != reinterpret_cast<uintptr_t>(data) || range.end.load() == 0) continue;
        bool faulted = range.faulted.load();
        range.begin.store(0);
        range.end.store(0);
        return faulted;
    }
    return false;
}

bool GuardFaulted(const char* data) {
    for (GuardedRange& range : guarded)
        if (range.begin.load() == reinterpret_cast<uintptr_t>(data) && range.end.load() != 0)
            return range.faulted.load();
    return false;
}

void Stamp(int fd, int64_t (&stamp)[3]) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    stamp[0] = st.st_size;
    stamp[1] = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp[2] = static_cast<int64_t>(st.st_mtim.tv_nsec);
}

}  // namespace

int64_t MappedFile::Granularity() { return sysconf(_SC_PAGESIZE); }

MappedFile::MappedFile(const std::string& path, int64_t viewSize) : path_(path) {
    stream_ = std::make_unique<FileStream>(path, FileStream::OpenRead);
    int fd = static_cast<int>(stream_->handle_);
    Stamp(fd, stamp_);
    size_ = stamp_[0];
    int64_t granularity = Granularity();
    viewSize_ = viewSize > 0 ? (viewSize + granularity - 1) / granularity * granularity : 0;
    if (size_ == 0) return;
    if (viewSize_ == 0 || viewSize_ >= size_) {
        // The scan walks the file from start to end once.
        if (MapView(views_[0], 0, size_)) {
            posix_madvise(const_cast<char*>(views_[0].data), static_cast<size_t>(size_), POSIX_MADV_SEQUENTIAL);
            whole_ = true;
            return;
        }
        if (viewSize_ == 0) viewSize_ = DefaultViewSize;
    }
}

MappedFile::~MappedFile() { Close(); }

bool MappedFile::MapView(View& view, int64_t offset, int64_t length) {
    void* data = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED | MAP_POPULATE, static_cast<int>(stream_->handle_),
                      static_cast<off_t>(offset));
    if (data == MAP_FAILED) return false;
    view.data = static_cast<const char*>(data);
    view.offset = offset;
    view.length = length;
    Guard(view.data, length);
    return true;
}

void MappedFile::UnmapView(View& view) {
    if (!view.data) return;
    if (Unguard(view.data)) changed_ = true;
    munmap(const_cast<char*>(view.data), static_cast<size_t>(view.length));
    view = View();
}

bool MappedFile::CopyInto(FileStream& out, const std::string& outPath, int64_t count) {
    (void)outPath;
    int in = static_cast<int>(stream_->handle_);
    int target = static_cast<int>(out.handle_);
    // The kernel copies (or, where the file system can, shares) the bytes.
    off_t from = 0;
    while (from < count) {
        ssize_t n = copy_file_range(in, &from, target, nullptr, static_cast<size_t>(count - from), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && from == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
             errno == EPERM || errno == ETXTBSY))
            break;  // refused: written from the mapping below
        if (n < 0) return false;
        if (n == 0) break;  // the file is shorter than it was: the mapping shows what is missing
    }
    // Whatever the kernel did not copy, from the mapping at the file's own offsets.
    if (lseek(target, from, SEEK_SET) < 0) return false;
    while (from < count) {
        int64_t length = 0;
        const char* data = At(from, length, 1);
        if (!data) return false;
        length = std::min<int64_t>(length, count - from);
        if (out.Write(data, length) != length) return false;
        from += length;
    }
    return true;
}

bool MappedFile::Changed() {
    if (changed_) return true;
    for (const View& view : views_)
        if (view.data && GuardFaulted(view.data)) return true;
    if (!stream_) return changed_;
    int64_t now[3] = {-1, -1, -1};
    Stamp(static_cast<int>(stream_->handle_), now);
    return now[0] != stamp_[0] || now[1] != stamp_[1] || now[2] != stamp_[2];
}

void MappedFile::Close() {
    bool wasChanged = stream_ && Changed();
    for (View& view : views_) UnmapView(view);
    whole_ = false;
    stream_.reset();
    changed_ = changed_ || wasChanged;
}

std::string FinalTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string link(PATH_MAX, '\0');
        ssize_t n = readlink(current.c_str(), link.data(), link.size());
        if (n <= 0) return current;
        link.resize(static_cast<std::size_t>(n));
        if (link[0] != '/') {
            std::string::size_type slash = current.rfind('/');
            if (slash != std::string::npos) link = current.substr(0, slash + 1) + link;
        }
        current = link;
    }
    return current;  // a loop of links: the rename will report it
}

}  // namespace platform

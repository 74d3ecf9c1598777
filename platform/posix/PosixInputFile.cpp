// The input file on Linux: pread into two growing buffers rather than a
// mapping, first reads at scattered places kept in the block cache; copies
// by copy_file_range, with the pieces a filter changes written from memory.
#include "platform/InputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/BlockCache.h"
#include "platform/posix/HugePages.h"
#include "platform/posix/ReadAhead.h"

namespace platform {

namespace {

// A read where the bytes asked for do not follow the slot's last read: most
// are an object's header and dictionary.
constexpr int64_t FirstRead = 1024;
// Reads grow up to this while each follows the last.
constexpr int64_t LongestRead = 1 << 20;
// A first read starts this far aligned before the position asked for, so that
// a step or two back is still in it.
constexpr int64_t ReadAlignment = 512;
// Fewer reads told ahead than this are each made when asked for: a ring's
// setup costs about as much as a few hundred reads.
constexpr std::size_t LeastReadAhead = 256;
// The piece a copy takes at a time (see InputFile::CopyInto): between two, it
// looks whether it is cancelled.
constexpr int64_t TransferSize = 1 << 20;

void Stamp(int fd, int64_t (&stamp)[3]) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    stamp[0] = st.st_size;
    stamp[1] = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp[2] = static_cast<int64_t>(st.st_mtim.tv_nsec);
}

// Reads count bytes at offset into data: the count read (short only at the
// file's end), or -1 on failure.
int64_t ReadFully(int fd, char* data, int64_t count, int64_t offset) {
    int64_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, data + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

// The memory a copy moves pieces through, on first use: in one huge page
// where the system offers them, as a fresh 4 KiB page costs a fault of its own.
class TransferBuffer {
public:
    TransferBuffer() = default;
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;
    ~TransferBuffer() {
        if (mapped_) munmap(mapped_, MappedSize);
    }
    char* Get() {
        if (!data_) {
            void* mapped = mmap(nullptr, MappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) return nullptr;
            mapped_ = mapped;
            data_ = reinterpret_cast<char*>(AlignUpToHugePage(reinterpret_cast<uintptr_t>(mapped)));
            madvise(data_, HugePageSize, MADV_HUGEPAGE);
        }
        return data_;
    }

private:
    static constexpr std::size_t MappedSize = 2 * HugePageSize;
    static_assert(TransferSize <= static_cast<int64_t>(HugePageSize));
    void* mapped_ = nullptr;
    char* data_ = nullptr;
};

}  // namespace

int64_t InputFile::Granularity() { return sysconf(_SC_PAGESIZE); }

InputFile::InputFile(const std::string& path, int64_t viewSize) : path_(path) {
    stream_ = std::make_unique<FileStream>(path, FileStream::OpenRead);
    Stamp(static_cast<int>(stream_->handle_), stamp_);
    size_ = stamp_[0];
    int64_t granularity = Granularity();
    viewSize_ = viewSize > 0 ? std::min((viewSize + granularity - 1) / granularity * granularity, DefaultViewSize) : 0;
}

InputFile::~InputFile() { Close(); }

const char* InputFile::At(int64_t position, int64_t& length, int slot) {
    View& view = views_[slot];
    if (view.data && position >= view.offset && position < view.offset + view.length) {
        length = view.offset + view.length - position;
        return view.data + (position - view.offset);
    }
    // Bytes that follow the last read of this slot are read in ever longer
    // pieces: a walk through a long stretch then costs few calls.
    int64_t offset = position - position % ReadAlignment;
    int64_t wanted = FirstRead;
    bool first = false;
    if (viewSize_ > 0) {
        offset = position / viewSize_ * viewSize_;
        wanted = viewSize_;
    } else if (view.data && position == view.offset + view.length) {
        offset = position;
        wanted = std::min(view.length * 2, LongestRead);
    } else {
        first = true;
    }
    wanted = std::min(wanted, size_ - offset);
    view.data = nullptr;
    ++loads_[slot];
    // A first read lands in the cache of such reads, where later passes over
    // the same objects find it; the view then points there.
    char* target = nullptr;
    if (first) {
        if (!blocks_) blocks_ = std::make_shared<BlockCache>(FirstRead);
        if (const char* kept = blocks_->Find(offset, wanted)) {
            view.data = kept;
            view.offset = offset;
            view.length = wanted;
            length = offset + wanted - position;
            return view.data + (position - offset);
        }
        target = blocks_->Room();
    }
    if (!target) {
        if (view.capacity < wanted) {
            // One buffer for all later reads of the slot, as long as the
            // longest: a growing read never moves into fresh memory (the
            // first write to a fresh page costs a fault), and pages never
            // read into cost nothing.
            const int64_t capacity = std::max(wanted, std::min(LongestRead, size_));
            view.buffer.reset();
            view.buffer.reset(new char[static_cast<std::size_t>(capacity)]);
            view.capacity = capacity;
        }
        target = view.buffer.get();
    }
    int64_t got = -1;
    if (first && readAhead_ && readAhead_->Take(offset, target, wanted))
        got = wanted;
    else if (stream_)
        got = ReadFully(static_cast<int>(stream_->handle_), target, wanted, offset);
    if (got < 0) {
        length = 0;
        return nullptr;
    }
    if (got < wanted) {
        // Cut off by another program: zeros stand for the missing bytes.
        std::memset(target + got, 0, static_cast<std::size_t>(wanted - got));
        changed_ = true;
    }
    // Kept as handed out (zeros of a cut-off file too): the view points there.
    if (first && target != view.buffer.get()) blocks_->Keep(offset, wanted);
    view.data = target;
    view.offset = offset;
    view.length = wanted;
    length = offset + wanted - position;
    return view.data + (position - offset);
}

void InputFile::WillRead(const std::vector<int64_t>& positions) {
    readAhead_.reset();
    if (!stream_ || viewSize_ > 0 || positions.size() < LeastReadAhead) return;
    // Each read At makes for such a position: from the aligned offset before it.
    std::vector<int64_t> offsets;
    offsets.reserve(positions.size());
    for (int64_t position : positions) offsets.push_back(position - position % ReadAlignment);
    auto ahead = std::make_shared<ReadAhead>(static_cast<int>(stream_->handle_), size_, std::move(offsets), FirstRead);
    if (ahead->Active()) readAhead_ = std::move(ahead);
}

bool InputFile::CopyInto(FileCopy& copy, bool helping) {
    const int in = static_cast<int>(stream_->handle_);
    const int target = static_cast<int>(copy.out.handle_);
    TransferBuffer buffer;
    // A piece read into memory, changed by the filter if given, written.
    auto transfer = [&](off_t from, int64_t length) {
        char* data = buffer.Get();
        if (!data) return false;
        int64_t got = ReadFully(in, data, length, from);
        if (got < 0) return false;
        if (got < length) {
            std::memset(data + got, 0, static_cast<std::size_t>(length - got));
            changed_ = true;
        }
        if (copy.filter) copy.filter->Change(from, data, length);
        return copy.out.WriteAt(from, data, length) == length;
    };
    // The kernel copies (or, where the file system can, shares) the bytes,
    // except the pieces the filter changes: one write of them from memory
    // costs less than a copy and small writes into it afterwards. Two threads
    // both read and write: the reads need no lock of the new file, so each
    // goes on beside the other's writes (the kernel's copy holds the lock
    // throughout).
    if (helping) {
        copy.helped = true;
    } else {
        // Blocks set aside for the whole copy at once: each write then finds
        // its blocks, where otherwise the file system reserves them write by
        // write (ext4: the copy takes about a third less time). The size stays;
        // a file system that cannot does without.
        fallocate(target, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(copy.count));
    }
    bool kernel = true;
    while (!copy.Stopped()) {
        off_t from = copy.next.fetch_add(TransferSize);
        if (from >= copy.count) break;
        const int64_t length = std::min(TransferSize, copy.count - from);
        const off_t end = from + length;
        if (kernel && !copy.helped && !(copy.filter && copy.filter->Wants(from, end))) {
            while (from < end) {
                off_t at = from;
                ssize_t n = copy_file_range(in, &from, target, &at, static_cast<size_t>(end - from), 0);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                              errno == EBADF || errno == EPERM || errno == ETXTBSY)) {
                    kernel = false;  // refused (another file system, say): the rest is written
                    break;
                }
                if (n < 0) {
                    copy.Fail(FileStream::LastErrorText());
                    return false;
                }
                if (n == 0) break;  // the file is shorter than it was: written as zeros
            }
        }
        if (from < end && !transfer(from, end - from)) {
            copy.Fail(FileStream::LastErrorText());
            return false;
        }
    }
    return !copy.Stopped();
}

bool InputFile::Read(int64_t from, char* data, int64_t count) {
    if (!stream_) return false;
    const int64_t got = ReadFully(static_cast<int>(stream_->handle_), data, count, from);
    if (got < 0) return false;
    if (got < count) {
        std::memset(data + got, 0, static_cast<std::size_t>(count - got));
        changed_ = true;
    }
    return true;
}

bool InputFile::CopyRange(FileStream& out, int64_t from, int64_t count, int64_t at, std::string& reason) {
    const int in = static_cast<int>(stream_->handle_);
    const int target = static_cast<int>(out.handle_);
    off_t source = static_cast<off_t>(from);
    off_t place = static_cast<off_t>(at);
    const off_t end = static_cast<off_t>(from + count);
    while (source < end) {
        ssize_t n = copy_file_range(in, &source, target, &place, static_cast<size_t>(end - source), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) continue;
        if (n < 0 && !(errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                       errno == EBADF || errno == EPERM || errno == ETXTBSY)) {
            reason = FileStream::LastErrorText();
            return false;
        }
        break;  // refused, or the file is shorter than it was: the rest through memory
    }
    if (source >= end) return true;
    const int64_t piece = std::min<int64_t>(TransferSize, end - source);
    std::unique_ptr<char[]> data(new char[static_cast<std::size_t>(piece)]);
    while (source < end) {
        const int64_t length = std::min<int64_t>(piece, end - source);
        int64_t got = ReadFully(in, data.get(), length, source);
        if (got < 0) {
            reason = FileStream::LastErrorText();
            return false;
        }
        if (got < length) {
            std::memset(data.get() + got, 0, static_cast<std::size_t>(length - got));
            changed_ = true;
        }
        if (out.WriteAt(place, data.get(), length) != length) {
            reason = FileStream::LastErrorText();
            return false;
        }
        source += length;
        place += length;
    }
    return true;
}

bool InputFile::IsFile(const std::string& path) {
    struct stat mine, other;
    return stream_ && fstat(static_cast<int>(stream_->handle_), &mine) == 0 && stat(path.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool InputFile::Changed() {
    if (changed_) return true;
    if (!stream_) return false;
    int64_t now[3] = {-1, -1, -1};
    Stamp(static_cast<int>(stream_->handle_), now);
    return now[0] != stamp_[0] || now[1] != stamp_[1] || now[2] != stamp_[2];
}

void InputFile::Close() {
    if (stream_ && Changed()) changed_ = true;
    for (View& view : views_) view = View();
    readAhead_.reset();
    stream_.reset();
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

#pragma once

// The input document's file, read without a copy of the whole, and the copy of
// its bytes into an output; implemented for each system in posix/ and win32/.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileStream.h"

namespace platform {

class ReadAhead;
class BlockCache;

// Changes a copy makes to bytes on their way (see InputFile::CopyInto). Called
// on the copying thread.
class CopyFilter {
public:
    virtual ~CopyFilter() = default;
    // Whether any of the bytes [from, to) are to change; may wait until that
    // is known.
    virtual bool Wants(int64_t from, int64_t to) = 0;
    // Changes the bytes of the file from offset from, length of them, in data.
    virtual void Change(int64_t from, char* data, int64_t length) = 0;
};

// One copy of a file's first count bytes into out, a new empty file at
// outPath, that several threads may share (see InputFile::CopyInto).
class FileCopy {
public:
    FileCopy(FileStream& out, std::string outPath, int64_t count, const std::atomic<bool>* cancel = nullptr,
             CopyFilter* filter = nullptr)
        : out(out), outPath(std::move(outPath)), count(count), cancel(cancel), filter(filter) {}

    FileStream& out;
    const std::string outPath;
    const int64_t count;
    const std::atomic<bool>* const cancel;  // stops the copy once true
    CopyFilter* const filter;

    // Where the next piece not taken by any thread starts.
    std::atomic<int64_t> next{0};
    // Whether a second thread helps.
    std::atomic<bool> helped{false};

    bool Stopped() const { return failed_.load() || (cancel && cancel->load()); }
    bool Failed() const { return failed_.load(); }
    // Records the first failure: the system's text.
    void Fail(const std::string& reason) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failed_.load()) reason_ = reason;
        failed_ = true;
    }
    std::string Reason() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reason_;
    }

private:
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::string reason_;
};

// A file opened for reading, its bytes handed out in contiguous runs without
// a copy of the whole file. Windows maps it into memory, whole where the
// address space allows, otherwise in views of bounded size. Linux reads the
// parts asked for into two small buffers (a first touch of a mapped page costs
// more there than reading the bytes again), growing the reads while they
// follow each other, and keeps the first read at each scattered place (up to
// 16 MiB of them): later passes over a document's objects make no call. Other programs are kept from changing the file where the
// system can (Windows); where it cannot (Linux), a change is noticed: Changed()
// turns true, and bytes of a part that was cut off read as zeros.
class InputFile {
public:
    // The largest view (Windows) or read (Linux) when none is given.
    static constexpr int64_t DefaultViewSize = 64 << 20;

    // viewSize above 0 fixes the size of every view or read, rounded up to
    // the system's granularity; 0 lets the system choose (a view of the whole
    // file first, on Windows). Open errors raise "Cannot open file "%s". %s"
    // as FileStream does.
    InputFile(const std::string& path, int64_t viewSize);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The length when opened.
    int64_t Size() const { return size_; }

    // The bytes from position (0 <= position < Size()) to the end of the view
    // or read that holds it: a pointer to the first, the count in length;
    // nullptr when the system fails (FileStream::LastErrorText). Each slot (0
    // or 1) holds one view or read: a pointer stays valid until the next call
    // with the same slot.
    const char* At(int64_t position, int64_t& length, int slot);

    // Tells where the reads At will make next start (positions asked for
    // that do not follow the slot's last read), in the order they will come:
    // Linux reads the bytes there ahead, many with one system call, where it
    // offers a ring for that (io_uring). Replaces the positions told before.
    // Nothing changes in what At hands out. Windows maps the file: no reads.
    void WillRead(const std::vector<int64_t>& positions);
    // How often At put other bytes into the slot's view or read: a pointer
    // from At stays valid while this stays the same.
    uint64_t Loads(int slot) const { return loads_[slot]; }

    // True when the whole file lies in one view (At never maps or reads again).
    bool Whole() const { return whole_; }

    // Puts the first copy.count bytes of the file at the start of copy.out, by
    // the system's own copy where it has one, otherwise by writes. May run on
    // another thread than the calls of At. With a filter, the pieces it wants
    // to change go through memory. Linux copies piece by piece: another thread
    // may help (helping true), taking pieces no thread has taken, and
    // returns when none is left. Windows lets the system copy the whole and
    // changes nothing on the way; a helper returns at once. False when the
    // copy failed (copy.Reason()) or was cancelled.
    bool CopyInto(FileCopy& copy, bool helping = false);

    // The same, on one thread.
    bool CopyInto(FileStream& out, const std::string& outPath, int64_t count, std::string& reason,
                  const std::atomic<bool>* cancel = nullptr) {
        FileCopy copy(out, outPath, count, cancel);
        const bool copied = CopyInto(copy);
        if (copy.Failed()) reason = copy.Reason();
        return copied;
    }

    // Puts the file's bytes [from, from + count) into out at position at: by
    // the system's own copy where it has one (Linux copy_file_range, which
    // lets the file system share the blocks), otherwise through memory
    // (Windows writes from a view of the file). For an output assembled from
    // ranges of the input, on the thread that calls At. Bytes the file no
    // longer has are written as zeros and make Changed() true. False when the
    // system failed (reason: its text).
    bool CopyRange(FileStream& out, int64_t from, int64_t count, int64_t at, std::string& reason);

    // Puts the file's bytes [from, from + count) into data, with one read
    // (Linux) or from a view (Windows), on the thread that calls At: for a
    // long run of bytes that is wanted whole. Bytes the file no longer has
    // read as zeros and make Changed() true. False when the system failed
    // (FileStream::LastErrorText).
    bool Read(int64_t from, char* data, int64_t count);

    // Whether path names this very file (while it is open).
    bool IsFile(const std::string& path);

    // True when the file is not what it was when opened: another length or
    // modification time, or a read that found part of it cut off.
    bool Changed();

    // Releases the views or reads and closes the file (before it is replaced,
    // which Windows refuses while it is open).
    void Close();

    // The smallest view size and alignment the system allows.
    static int64_t Granularity();

private:
    struct View {
        const char* data = nullptr;
        int64_t offset = 0;
        int64_t length = 0;
        // Linux: the buffer the bytes are read into and its size.
        std::unique_ptr<char[]> buffer;
        int64_t capacity = 0;
    };
    bool MapView(View& view, int64_t offset, int64_t length);
    void UnmapView(View& view);

    std::string path_;
    std::unique_ptr<FileStream> stream_;
    intptr_t mapping_ = 0;  // Windows: the file mapping object
    int64_t size_ = 0;
    int64_t viewSize_ = 0;
    bool whole_ = false;
    std::atomic<bool> changed_{false};
    int64_t stamp_[3] = {0, 0, 0};  // length and modification time when opened
    View views_[2];
    uint64_t loads_[2] = {0, 0};
    std::shared_ptr<ReadAhead> readAhead_;  // Linux: see WillRead
    std::shared_ptr<BlockCache> blocks_;    // Linux: the first reads of scattered places
};

// The file a path finally names: a symbolic link is followed (also when it
// leads to a file that does not exist yet); any other path is returned as is.
std::string FinalTarget(const std::string& path);

}  // namespace platform

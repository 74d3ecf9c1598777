#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "FileStream.h"

namespace platform {

// A file opened for reading, its bytes handed out in contiguous runs without
// a copy of the whole file. Windows maps it into memory, whole where the
// address space allows, otherwise in views of bounded size. Linux reads the
// parts asked for into two small buffers (a first touch of a mapped page costs
// more there than reading the bytes again), growing the reads while they
// follow each other. Other programs are kept from changing the file where the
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

    // How often At put other bytes into the slot's view or read: a pointer
    // from At stays valid while this stays the same.
    uint64_t Loads(int slot) const { return loads_[slot]; }

    // True when the whole file lies in one view (At never maps or reads again).
    bool Whole() const { return whole_; }

    // Puts the first count bytes of the file at the start of out, a new empty
    // file at outPath, by the system's own copy where it has one, otherwise by
    // writes. False on failure (reason: the system's text) or once cancel
    // turns true. May run on another thread than the calls of At.
    bool CopyInto(FileStream& out, const std::string& outPath, int64_t count, std::string& reason,
                  const std::atomic<bool>* cancel = nullptr);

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
};

// The file a path finally names: a symbolic link is followed (also when it
// leads to a file that does not exist yet); any other path is returned as is.
std::string FinalTarget(const std::string& path);

}  // namespace platform

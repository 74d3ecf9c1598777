#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FileStream.h"

namespace platform {

// A file opened for reading and mapped into memory, whole where the address
// space allows, otherwise in views of bounded size. Other programs are kept
// from changing it where the system can (Windows); where it cannot (Linux),
// a change is noticed: Changed() turns true, and bytes read from a part that
// was cut off read as zeros instead of ending the process.
class MappedFile {
public:
    // A view of the whole file is tried first unless viewSize is above 0;
    // viewSize is rounded up to the system's mapping granularity.
    static constexpr int64_t DefaultViewSize = 64 << 20;

    // Open errors raise "Cannot open file "%s". %s" as FileStream does.
    MappedFile(const std::string& path, int64_t viewSize);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The length when opened.
    int64_t Size() const { return size_; }

    // The bytes from position (0 <= position < Size()) to the end of the view
    // that holds it: a pointer to the first, the count in length. Views are
    // kept per slot: a pointer stays valid until the next call with the same
    // slot for a position outside its view (slot 0 or 1).
    const char* At(int64_t position, int64_t& length, int slot);

    // True when the whole file lies in one view (At never remaps).
    bool Whole() const { return whole_; }

    // Puts the first count bytes of the file at the start of out, a new empty
    // file at outPath, by the system's own copy where it has one, otherwise by
    // writes from the mapping. False on failure (FileStream::LastErrorText).
    bool CopyInto(FileStream& out, const std::string& outPath, int64_t count);

    // True when the file is not what it was when opened: another length or
    // modification time, or a read that found part of it cut off.
    bool Changed();

    // Unmaps and closes the file (before it is replaced, which Windows
    // refuses while it is open).
    void Close();

    // The smallest view size and alignment the system allows.
    static int64_t Granularity();

private:
    struct View {
        const char* data = nullptr;
        int64_t offset = 0;
        int64_t length = 0;
    };
    bool MapView(View& view, int64_t offset, int64_t length);
    void UnmapView(View& view);

    std::string path_;
    std::unique_ptr<FileStream> stream_;
    intptr_t mapping_ = 0;  // Windows: the file mapping object
    int64_t size_ = 0;
    int64_t viewSize_ = 0;
    bool whole_ = false;
    bool changed_ = false;
    int64_t stamp_[3] = {0, 0, 0};  // length and modification time when opened
    View views_[2];
};

// The file a path finally names: a symbolic link is followed (also when it
// leads to a file that does not exist yet); any other path is returned as is.
std::string FinalTarget(const std::string& path);

}  // namespace platform

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../platform/MappedFile.h"

// Whole-document, byte-indexed access. The engine reaches the document only
// through these operations.
class FileAccess {
public:
    virtual ~FileAccess() {}
    virtual void Load(const std::string& fileName) = 0;
    virtual void Save(const std::string& fileName) = 0;
    // Bounds-checked: raises "IndexOutOfBounds" unless 0 <= position < Size().
    virtual char ByteAt(int32_t position) = 0;
    // Bytes [from, to); callers keep 0 <= from <= to <= Size().
    virtual std::string Substring(int32_t from, int32_t to) = 0;
    // Unchecked byte read; callers keep 0 <= position < Size().
    virtual char PeekByte(int32_t position) = 0;
    virtual int32_t Size() = 0;
    // Replaces bytes in place; each position is checked as in ByteAt.
    virtual void Overwrite(int32_t position, const std::string& text) = 0;
    virtual void Append(const std::string& text) = 0;
    // A run of contiguous bytes that starts at position (which must lie inside
    // the document): the pointer to its first byte, its length in length. It
    // may end before the document does (where the stored bytes change place),
    // never before position + 1. Lets the scanners walk the bytes without a
    // call per byte.
    virtual const char* Run(int32_t position, int32_t& length) = 0;
};

// The loaded document is the input file mapped into memory, not copied: the
// engine's in-place patches are kept apart as a short list of small blocks and
// what it appends in a second, growing block. Save lets the system copy the
// input's bytes into the output and writes the patches and the appended bytes
// after them. A document that cannot be mapped in one view (a large file in a
// 32-bit process) is read through views of bounded size; Run then ends at a
// view's edge, and its pointer stays valid until the next Run.
class FullyBufferedFileAccess : public FileAccess {
public:
    // Bytes moved per write call where the system cannot copy on its own.
    static constexpr int32_t TransferBlockSize = 1 << 20;

    // Maps the document whole where the address space allows. Tests may force
    // views of a given size (environment variable VELTRUM_VIEW_SIZE, bytes).
    FullyBufferedFileAccess();
    // Maps the document in views of viewSize bytes (rounded up to the system's
    // granularity); 0 maps it whole where it can.
    explicit FullyBufferedFileAccess(int64_t viewSize);
    ~FullyBufferedFileAccess() override;

    // Save hands the input back to the system before the output replaces the
    // target, so the buffer is empty afterwards.
    void Load(const std::string& fileName) override;
    void Save(const std::string& fileName) override;
    char ByteAt(int32_t position) override;
    std::string Substring(int32_t from, int32_t to) override;
    char PeekByte(int32_t position) override;
    int32_t Size() override;
    void Overwrite(int32_t position, const std::string& text) override;
    void Append(const std::string& text) override;
    const char* Run(int32_t position, int32_t& length) override;

    // The largest document held: offsets are 32-bit signed.
    static constexpr int64_t MaxSize = 0x7FFFFFFF;

private:
    // The byte at position as it reads now (patches included).
    char At(int32_t position);
    // The bytes from position to the end of a contiguous run, slot as in
    // platform::MappedFile::At.
    const char* Contiguous(int32_t position, int32_t& length, int slot);
    // The same for the input's own bytes, without the patches.
    const char* Mapped(int32_t position, int32_t& length, int slot);
    void Patch(int32_t position, const char* bytes, int32_t count);
    void Release();

    int64_t viewSize_ = 0;
    std::string inputPath_;
    std::unique_ptr<platform::MappedFile> file_;
    const char* whole_ = nullptr;  // the document, when it is mapped in one view
    int32_t size_ = 0;
    int32_t base_ = 0;  // bytes of the input
    // In-place changes of the input's bytes: first position -> bytes; no two
    // overlap or touch.
    std::map<int32_t, std::string> patches_;
    std::vector<char> tail_;
};

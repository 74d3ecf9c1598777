#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    // The longest run of contiguous bytes that starts at position (which must
    // lie inside the document): the pointer to its first byte, its length in
    // length. Lets the scanners walk the bytes without a call per byte.
    virtual const char* Run(int32_t position, int32_t& length) = 0;
};

// Keeps every byte of the file in memory: the loaded document in one block of
// exactly its size, and what the engine appends in a second, growing block, so
// appending never moves the document and memory stays close to the file's size.
class FullyBufferedFileAccess : public FileAccess {
public:
    // Bytes moved per read or write call of Load and Save.
    static constexpr int32_t TransferBlockSize = 1 << 20;

    FullyBufferedFileAccess() = default;
    ~FullyBufferedFileAccess() override;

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
    char& At(int32_t position) {
        return position < base_ ? doc_[position] : tail_[static_cast<std::size_t>(position - base_)];
    }

    int32_t size_ = 0;
    int32_t base_ = 0;  // bytes in doc_
    char* doc_ = nullptr;
    int64_t capacity_ = 0;  // bytes allocated for doc_
    std::vector<char> tail_;
};

#pragma once

// Batched reads of small blocks for the Linux input file (PosixInputFile.cpp).
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Small blocks of a file at offsets known in advance, read ahead in batches:
// one system call reads a batch (io_uring) where a read of each block would
// cost a call of its own, and a call costs more than reading a small block.
// Where the system offers no ring, nothing is read ahead (Take says so).
class ReadAhead {
public:
    // The file fd (kept open meanwhile) of size bytes; blocks of blockSize
    // bytes (fewer at the file's end) at offsets, in any order.
    ReadAhead(int fd, int64_t size, std::vector<int64_t> offsets, int64_t blockSize);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Whether blocks are read ahead at all.
    bool Active() const { return ring_ != nullptr; }

    // Copies the first count bytes of the block at offset into data and
    // returns true, when the block is in the batch at hand or the batch that
    // starts with it can be read now. False (nothing copied) for an offset
    // that is not one of the blocks or lies behind the batch at hand, and for
    // a block whose read failed or came short: the caller reads it itself.
    bool Take(int64_t offset, char* data, int64_t count);

    // Blocks per batch.
    static constexpr unsigned BatchSize = 64;

private:
    bool Fetch(std::size_t first);

    struct Ring;
    int fd_;
    int64_t size_;
    std::vector<int64_t> offsets_;
    int64_t blockSize_;
    std::unique_ptr<Ring> ring_;
    std::unique_ptr<char[]> buffer_;  // BatchSize blocks
    std::size_t first_ = 0;           // the batch at hand: offsets_[first_, first_ + filled_)
    std::size_t filled_ = 0;
    int64_t lengths_[BatchSize];      // each block's bytes read, or -1
};

}  // namespace platform

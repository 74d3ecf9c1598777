#pragma once

// The Linux input file's cache of its first reads at scattered places
// (PosixInputFile.cpp).
#include <sys/mman.h>

#include <cstdint>
#include <unordered_map>

#include "platform/posix/HugePages.h"

namespace platform {

// The small reads made at scattered places of a file (most are an object's
// header and dictionary), kept: each pass over a document's objects after the
// first finds them here instead of reading them again with a call each. The
// blocks are read straight into the cache's memory, in huge pages where the
// system offers them, and stay where they are until the cache goes: a pointer
// to one stays valid. Bounded: once MostBlocks are kept, later blocks are not.
class BlockCache {
public:
    // 16 MiB of blocks of 1 KiB.
    static constexpr std::size_t MostBlocks = 16384;

    explicit BlockCache(int64_t blockSize) : blockSize_(blockSize) { index_.reserve(1024); }
    ~BlockCache() {
        if (mapped_) munmap(mapped_, MappedSize());
    }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // The block read at offset, when it was kept with at least count bytes.
    const char* Find(int64_t offset, int64_t count) const {
        auto found = index_.find(offset);
        if (found == index_.end() || found->second.count < count) return nullptr;
        return Block(found->second.index);
    }

    // Room for the next block (blockSize bytes), nullptr when the cache is
    // full. The block counts once Keep is called for it.
    char* Room() {
        if (index_.size() >= MostBlocks) return nullptr;
        if (!data_) {
            void* mapped = mmap(nullptr, MappedSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) return nullptr;
            mapped_ = mapped;
            data_ = reinterpret_cast<char*>(AlignUpToHugePage(reinterpret_cast<uintptr_t>(mapped)));
            madvise(data_, Capacity(), MADV_HUGEPAGE);
        }
        return Block(index_.size());
    }

    // Keeps the block just read into Room(): count bytes read at offset.
    void Keep(int64_t offset, int64_t count) {
        if (data_ && index_.size() < MostBlocks) index_.emplace(offset, Entry{index_.size(), count});
    }

private:
    struct Entry {
        std::size_t index;
        int64_t count;
    };
    std::size_t Capacity() const { return MostBlocks * static_cast<std::size_t>(blockSize_); }
    std::size_t MappedSize() const { return Capacity() + HugePageSize; }
    char* Block(std::size_t index) const { return data_ + index * static_cast<std::size_t>(blockSize_); }

    int64_t blockSize_;
    void* mapped_ = nullptr;
    char* data_ = nullptr;
    std::unordered_map<int64_t, Entry> index_;
};

}  // namespace platform

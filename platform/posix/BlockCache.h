#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

// The small reads made at scattered places of a file (most are an object's
// header and dictionary), kept: each pass over a document's objects after the
// first finds them here instead of reading them again with a call each.
// Bounded: once MostBlocks are kept, later blocks are not.
class BlockCache {
public:
    // 16 MiB of blocks of 1 KiB.
    static constexpr std::size_t MostBlocks = 16384;

    explicit BlockCache(int64_t blockSize) : blockSize_(blockSize) {}

    // Copies the block read at offset (count bytes of it) into data; false
    // when it was not kept.
    bool Find(int64_t offset, char* data, int64_t count) const {
        auto found = index_.find(offset);
        if (found == index_.end() || found->second.count < count) return false;
        std::memcpy(data, Block(found->second.index), static_cast<std::size_t>(count));
        return true;
    }

    // Keeps count bytes (at most a block) read at offset.
    void Keep(int64_t offset, const char* data, int64_t count) {
        if (count > blockSize_ || index_.size() >= MostBlocks || index_.count(offset)) return;
        const std::size_t index = index_.size();
        if (index % ChunkBlocks == 0)
            chunks_.emplace_back(new char[static_cast<std::size_t>(blockSize_) * ChunkBlocks]);
        std::memcpy(Block(index), data, static_cast<std::size_t>(count));
        index_.emplace(offset, Entry{index, count});
    }

private:
    static constexpr std::size_t ChunkBlocks = 256;
    struct Entry {
        std::size_t index;
        int64_t count;
    };
    char* Block(std::size_t index) const {
        return chunks_[index / ChunkBlocks].get() + (index % ChunkBlocks) * static_cast<std::size_t>(blockSize_);
    }

    int64_t blockSize_;
    std::unordered_map<int64_t, Entry> index_;
    std::vector<std::unique_ptr<char[]>> chunks_;
};

}  // namespace platform

// Reading ahead on Linux: blocks handed out in the order told, blocks cut off
// by the file's end left to the caller; skipped where the system has no rings.
#include "platform/posix/ReadAhead.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace {

using platform::ReadAhead;

// Bytes that differ from block to block, so a block from the wrong place shows.
std::string Numbered(int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((i * 13 + i / 1000) & 0xFF);
    return bytes;
}

class ReadAheadTest : public ::testing::Test {
protected:
    static constexpr int64_t Block = 1024;
    void SetUp() override {
        bytes_ = Numbered(Size);
        fd_ = open(dir_.Write("in.pdf", bytes_).c_str(), O_RDONLY);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) close(fd_);
    }
    // Takes the block at offset, count bytes: whether it was handed out, and
    // then its bytes are checked.
    bool Take(ReadAhead& ahead, int64_t offset, int64_t count) {
        std::string data(static_cast<std::size_t>(count), '\x55');
        if (!ahead.Take(offset, data.data(), count)) return false;
        EXPECT_EQ(data, bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))) << offset;
        return true;
    }
    static constexpr int Size = 3000 * 100 + 500;
    TempFolder dir_;
    std::string bytes_;
    int fd_ = -1;
};

// A block every 3,000 bytes, told out of order and some twice; the last one
// is cut short by the file's end.
std::vector<int64_t> Offsets() {
    std::vector<int64_t> offsets;
    for (int64_t i = 100; i >= 0; --i) offsets.push_back(i * 3000);
    offsets.push_back(6000);
    offsets.push_back(-5);     // outside the file: never read
    offsets.push_back(400000);
    return offsets;
}

TEST_F(ReadAheadTest, HandsOutTheBlocksAskedForInTheirOrder) {
    ReadAhead ahead(fd_, Size, Offsets(), Block);
    if (!ahead.Active()) GTEST_SKIP() << "the system offers no io_uring here";
    const int64_t last = 100 * 3000;  // 500 bytes before the end
    struct Step {
        const char* what;
        int64_t offset, count;
        bool taken;
    };
    const Step steps[] = {
        {"the first block", 0, Block, true},
        {"a part of it", 0, 10, true},
        {"the next", 3000, Block, true},
        {"not a block's offset", 3001, Block, false},
        {"a block further on in the batch", 30000, Block, true},
        {"one behind it in the same batch", 9000, Block, true},
        {"a block of a later batch", 80 * 3000, Block, true},
        {"a block behind the batch at hand", 3000, Block, false},
        {"the last block, whole", last, 500, true},
        {"more than the file has there", last, Block, false},
        {"past every block", 400000, Block, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Take(ahead, step.offset, step.count), step.taken);
    }
}

// Blocks read ahead before the file was cut short are the file as it was
// then; those read after it come short and are left to the caller, which sees
// the cut.
TEST_F(ReadAheadTest, BlocksCutOffAreLeftToTheCaller) {
    ReadAhead ahead(fd_, Size, Offsets(), Block);
    if (!ahead.Active()) GTEST_SKIP() << "the system offers no io_uring here";
    ASSERT_TRUE(Take(ahead, 0, Block));
    ASSERT_EQ(truncate(dir_.Path("in.pdf").c_str(), 150000), 0);
    EXPECT_TRUE(Take(ahead, 60 * 3000, Block)) << "in the batch read before";
    static_assert(ReadAhead::BatchSize <= 70);
    EXPECT_FALSE(Take(ahead, 70 * 3000, Block)) << "in a later batch, past the new end";
    EXPECT_FALSE(Take(ahead, 71 * 3000, Block));
}

}  // namespace

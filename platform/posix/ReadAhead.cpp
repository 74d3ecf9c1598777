// Reading ahead through the kernel's rings (io_uring) where the build has
// their library (VELTRUM_HAVE_URING); without it, or where the kernel refuses
// a ring, nothing is read ahead.
#include "platform/posix/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef VELTRUM_HAVE_URING
#include <liburing.h>
#endif

namespace platform {

#ifdef VELTRUM_HAVE_URING
struct ReadAhead::Ring {
    io_uring ring;
};
#else
struct ReadAhead::Ring {};
#endif

ReadAhead::ReadAhead(int fd, int64_t size, std::vector<int64_t> offsets, int64_t blockSize)
    : fd_(fd), size_(size), offsets_(std::move(offsets)), blockSize_(std::max<int64_t>(blockSize, 1)) {
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    offsets_.erase(std::remove_if(offsets_.begin(), offsets_.end(),
                                  [this](int64_t offset) { return offset < 0 || offset >= size_; }),
                   offsets_.end());
#ifdef VELTRUM_HAVE_URING
    if (offsets_.empty()) return;
    auto ring = std::make_unique<Ring>();
    // Refused where the kernel has no rings or they are switched off: the
    // caller reads each block itself.
    if (io_uring_queue_init(BatchSize, &ring->ring, 0) != 0) return;
    ring_ = std::move(ring);
    buffer_.reset(new char[static_cast<std::size_t>(BatchSize * blockSize_)]);
#endif
}

ReadAhead::~ReadAhead() {
#ifdef VELTRUM_HAVE_URING
    if (ring_) io_uring_queue_exit(&ring_->ring);
#endif
}

bool ReadAhead::Take(int64_t offset, char* data, int64_t count) {
    if (!ring_) return false;
    const auto batch = offsets_.begin() + static_cast<std::ptrdiff_t>(first_);
    const auto batchEnd = batch + static_cast<std::ptrdiff_t>(filled_);
    auto found = std::lower_bound(batch, batchEnd, offset);
    if (found == batchEnd || *found != offset) {
        // Only a block past the batch at hand starts a new one: the blocks
        // are asked for in their order, mostly, and one asked for again out
        // of it is read by the caller.
        if (filled_ > 0 && offset < *(batchEnd - 1)) return false;
        found = std::lower_bound(batchEnd, offsets_.end(), offset);
        if (found == offsets_.end() || *found != offset) return false;
        if (!Fetch(static_cast<std::size_t>(found - offsets_.begin()))) return false;
    }
    const std::size_t index = static_cast<std::size_t>(found - offsets_.begin()) - first_;
    if (count > lengths_[index]) return false;
    std::memcpy(data, buffer_.get() + static_cast<int64_t>(index) * blockSize_, static_cast<std::size_t>(count));
    return true;
}

bool ReadAhead::Fetch(std::size_t first) {
#ifdef VELTRUM_HAVE_URING
    io_uring* ring = &ring_->ring;
    first_ = first;
    filled_ = std::min<std::size_t>(BatchSize, offsets_.size() - first);
    unsigned queued = 0;
    for (std::size_t j = 0; j < filled_; ++j) {
        lengths_[j] = -1;
        io_uring_sqe* sqe = io_uring_get_sqe(ring);
        if (!sqe) continue;  // the ring holds a batch: not expected
        const int64_t offset = offsets_[first + j];
        const int64_t length = std::min(blockSize_, size_ - offset);
        io_uring_prep_read(sqe, fd_, buffer_.get() + static_cast<int64_t>(j) * blockSize_,
                           static_cast<unsigned>(length), static_cast<uint64_t>(offset));
        sqe->user_data = j;
        ++queued;
    }
    int submitted = io_uring_submit_and_wait(ring, queued);
    if (submitted < 0) submitted = 0;  // nothing was read: the blocks read as failed
    for (int reaped = 0; reaped < submitted;) {
        io_uring_cqe* cqe = nullptr;
        const int waited = io_uring_wait_cqe(ring, &cqe);
        if (waited == -EINTR) continue;
        if (waited < 0) {
            // Reads may still be under way into the buffer: it stays
            // allocated, the ring is not used again.
            buffer_.release();
            io_uring_queue_exit(ring);
            ring_.reset();
            filled_ = 0;
            return false;
        }
        if (cqe->user_data < filled_) lengths_[cqe->user_data] = cqe->res;  // below 0: failed
        io_uring_cqe_seen(ring, cqe);
        ++reaped;
    }
    if (static_cast<unsigned>(submitted) < queued) {
        // The rest stayed queued, to be read with a later batch into its
        // place: no later batch.
        io_uring_queue_exit(ring);
        ring_.reset();
    }
    return true;
#else
    (void)first;
    return false;
#endif
}

}  // namespace platform

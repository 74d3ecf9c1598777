#pragma once

// Huge-page size and alignment for the Linux code that asks the kernel for
// transparent huge pages (the heap, the input file's buffers).
#include <cstddef>
#include <cstdint>

namespace platform {

// A transparent huge page: memory the kernel may give in one fault instead
// of one fault per 4 KiB page (where it offers them, asked with madvise).
constexpr std::size_t HugePageSize = 2u << 20;

inline uintptr_t AlignUpToHugePage(uintptr_t address) {
    return (address + HugePageSize - 1) & ~(uintptr_t{HugePageSize} - 1);
}

}  // namespace platform

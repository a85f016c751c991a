// Memory for rules: zero-filled buffers, huge pages for large ones, and the
// check that a rule fits before its pages are touched.
#include <kavlor/kavlor.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kavlor {
namespace {

std::size_t RoundUp(std::size_t value, std::size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

void require_memory(std::uint64_t bytes) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0 &&
        bytes / static_cast<std::uint64_t>(page_size) >= static_cast<std::uint64_t>(pages))
        throw std::bad_alloc();
}

// Buffers of 2 MiB and more are mapped on their own, aligned to 2 MiB and
// advised as transparent huge pages: the kernel then faults them in 2 MiB at
// a time instead of 4 KiB, which is most of the cost of a large fresh buffer.
constexpr std::size_t HugePage = std::size_t(2) << 20;

void* AllocateBuffer(std::size_t bytes) {
    if (bytes < HugePage) {
        void* block = std::calloc(bytes, 1);
        if (block == nullptr && bytes > 0)
            throw std::bad_alloc();
        return block;
    }
    const std::size_t length = RoundUp(bytes, HugePage);
    const std::size_t mapped = length + HugePage;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<char*>(region);
    auto* aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), HugePage));
    if (aligned > start)
        munmap(start, static_cast<std::size_t>(aligned - start));
    if (start + mapped > aligned + length)
        munmap(aligned + length, static_cast<std::size_t>(start + mapped - (aligned + length)));
    madvise(aligned, length, MADV_HUGEPAGE);
    return aligned;
}

void FreeBuffer(void* buffer, std::size_t bytes) noexcept {
    if (bytes < HugePage)
        std::free(buffer);
    else
        munmap(buffer, RoundUp(bytes, HugePage));
}

} // namespace kavlor

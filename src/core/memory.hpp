// The library's memory internals: the check that a rule fits, the buffers
// behind Buffer, and what the check reads, apart from the public API so that
// the bindings reach them through the build tree and native tests can run the
// check on a made-up file tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace kavlor {

// What require_memory throws: a std::bad_alloc, for every caller that catches
// those, whose what() says how much the rule needs and how much this process
// can get. The bindings pass what() on as the MemoryError's message.
class MemoryShortage : public std::bad_alloc {
  public:
    MemoryShortage(std::uint64_t bytes, std::uint64_t margin, std::uint64_t available);
    const char* what() const noexcept override;

  private:
    // A runtime_error holds the message because copying it cannot throw.
    std::runtime_error message_;
};

// Throws MemoryShortage when a call that holds `bytes` at its peak cannot fit,
// with a margin, in the memory this process can get. On Linux that is the
// system's available memory or the room under its cgroups' limits, whichever
// is less: Linux overcommits, so such an allocation would not fail but get the
// process killed once the pages are touched. On macOS it is the physical
// memory (sysctl hw.memsize), on Windows the physical memory still free
// (GlobalMemoryStatusEx).
void require_memory(std::uint64_t bytes);

// Zero-filled memory, backed by transparent huge pages from 2 MiB up.
void* AllocateBuffer(std::size_t bytes);
void FreeBuffer(void* buffer, std::size_t bytes) noexcept;

// Bytes this process can still fill before it meets a limit: the system's
// MemAvailable, or less if one of its memory cgroups (v1 or v2, every level up
// to the root of the hierarchy) has less room left under its limit. Files are
// read under `root`, which is "" for this machine. The largest std::uint64_t when
// none of them can be read.
std::uint64_t AvailableMemory(const std::string& root);

} // namespace kavlor

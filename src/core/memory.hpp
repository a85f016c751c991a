// What the memory check reads, apart from the public API so that native tests
// can run it on a made-up file tree.
#pragma once

#include <cstdint>
#include <string>

namespace kavlor {

// Bytes this process can still fill before it meets a limit: the system's
// MemAvailable, or less if one of its memory cgroups (v1 or v2, every level up
// to the root of the hierarchy) has less room left under its limit. Files are
// read under `root`, which is "" for this machine. The largest std::uint64_t when
// none of them can be read.
std::uint64_t AvailableMemory(const std::string& root);

} // namespace kavlor

// Memory for rules: zero-filled buffers, huge pages for large ones, and the
// check that a rule fits before its pages are touched.
#include "memory.hpp"

#include <kavlor/kavlor.hpp>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string>

namespace kavlor {
namespace {

std::size_t RoundUp(std::size_t value, std::size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

constexpr std::uint64_t Unknown = std::numeric_limits<std::uint64_t>::max();

// The number a file starts with; Unknown when it cannot be read or holds a
// word instead, like "max", cgroup v2's "no limit".
std::uint64_t ReadNumber(const std::string& path) {
    std::ifstream file(path);
    std::uint64_t value;
    return file >> value ? value : Unknown;
}

// The number after `key` in a file of "key number ..." lines, such as
// memory.stat or /proc/meminfo.
std::uint64_t ReadField(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    std::string name;
    std::uint64_t value;
    while (file >> name >> value) {
        if (name == key)
            return value;
        file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return Unknown;
}

bool ListHas(const std::string& comma_separated, const std::string& item) {
    return ("," + comma_separated + ",").find("," + item + ",") != std::string::npos;
}

// The files of one cgroup of either version: the limit, what is charged to it,
// and the key in memory.stat of its inactive page cache, counted over the
// cgroups below as the other two are.
struct CgroupFiles {
    const char* limit;
    const char* usage;
    const char* inactive_file;
};
constexpr CgroupFiles V1 = {"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};
constexpr CgroupFiles V2 = {"memory.max", "memory.current", "inactive_file"};

// Room left under one cgroup's limit. The inactive page cache is charged to the
// cgroup, but the kernel drops it before it enforces the limit, so it is room.
std::uint64_t Headroom(const std::string& directory, const CgroupFiles& files) {
    const std::uint64_t limit = ReadNumber(directory + "/" + files.limit);
    const std::uint64_t usage = ReadNumber(directory + "/" + files.usage);
    if (limit == Unknown || usage == Unknown)
        return Unknown;
    const std::uint64_t inactive = ReadField(directory + "/memory.stat", files.inactive_file);
    const std::uint64_t used = inactive < usage ? usage - inactive : usage;
    return limit > used ? limit - used : 0;
}

// Every cgroup from this process's own up to the mount point holds it to its
// limit, so the room is the least of theirs. `below` is the own cgroup's path
// under the mount point: "" or "/a/b".
std::uint64_t TightestHeadroom(const std::string& mount_point, std::string below, const CgroupFiles& files) {
    std::uint64_t tightest = Headroom(mount_point + below, files);
    while (!below.empty()) {
        below.erase(below.rfind('/'));
        tightest = std::min(tightest, Headroom(mount_point + below, files));
    }
    return tightest;
}

// A cgroup path from /proc/self/cgroup as seen under a mount of the hierarchy
// whose root is the cgroup `mount_root` (not "/" when a container is given its
// own subtree); nothing when the mount does not reach the cgroup.
std::optional<std::string> PathUnderMount(const std::string& path, const std::string& mount_root) {
    if (mount_root == "/")
        return path == "/" ? "" : path;
    if (path == mount_root)
        return "";
    if (path.compare(0, mount_root.size() + 1, mount_root + "/") == 0)
        return path.substr(mount_root.size());
    return std::nullopt;
}

} // namespace

std::uint64_t AvailableMemory(const std::string& root) {
    const std::uint64_t available_kib = ReadField(root + "/proc/meminfo", "MemAvailable:");
    std::uint64_t available = available_kib == Unknown ? Unknown : available_kib * 1024;

    // Lines "id:controllers:path": the v1 memory hierarchy lists "memory" among
    // its controllers; the v2 hierarchy is "0::path".
    std::optional<std::string> v1_path, v2_path;
    std::ifstream cgroups(root + "/proc/self/cgroup");
    for (std::string line; std::getline(cgroups, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            v2_path = line.substr(second + 1);
        else if (ListHas(controllers, "memory"))
            v1_path = line.substr(second + 1);
    }

    // Lines "id parent device root mount-point options [optional...] - type source super-options".
    std::ifstream mounts(root + "/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, mount_root, mount_point, field, type, source, options;
        fields >> id >> parent >> device >> mount_root >> mount_point;
        while (fields >> field && field != "-") {
        }
        fields >> type >> source >> options;
        const bool v1 = type == "cgroup" && ListHas(options, "memory");
        const std::optional<std::string>& path = v1 ? v1_path : v2_path;
        if (!(v1 || type == "cgroup2") || !path)
            continue;
        if (const auto below = PathUnderMount(*path, mount_root))
            available = std::min(available, TightestHeadroom(root + mount_point, *below, v1 ? V1 : V2));
    }
    return available;
}

namespace {

// Bytes this process can get before the system refuses, pages out or ends it,
// by the platform's own account, capped by the physical memory; the largest
// std::uint64_t where there is no account.
std::uint64_t MemoryThisProcessCanGet() {
#if defined(__linux__)
    // Linux overcommits: what counts is MemAvailable and the cgroups' room.
    std::uint64_t available = AvailableMemory("");
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0)
        available =
            std::min(available, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size));
    return available;
#elif defined(__APPLE__)
    // The physical memory only: macOS compresses and swaps what does not fit, so
    // its counts of free pages say little of what a process can still get.
    std::uint64_t physical = 0;
    std::size_t size = sizeof physical;
    if (sysctlbyname("hw.memsize", &physical, &size, nullptr, 0) == 0 && size == sizeof physical)
        return physical;
    return Unknown;
#elif defined(_WIN32)
    // Windows commits memory when it is allocated; the physical memory still
    // free is what a rule can fill without paging.
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        return status.ullAvailPhys;
    return Unknown;
#else
    return Unknown;
#endif
}

// Calls below this size are not checked. Reading the files takes about 80 us,
// far more than a small rule (2 us at n = 100), and a process this close to its
// limit is lost anyway: it grows by as much in its ordinary work. It is also the
// fixed part of the margin, for what the process allocates beside the rule while
// it runs: the threads' stacks, the arrays' headers, the interpreter's objects.
constexpr std::uint64_t Slack = std::uint64_t(64) << 20;

} // namespace

MemoryShortage::MemoryShortage(std::uint64_t bytes, std::uint64_t margin, std::uint64_t available)
    : message_("the rule needs " + std::to_string(bytes) + " bytes of memory, " +
               std::to_string(bytes + margin) +
               " with the margin kept for the rest of the process, but this process can get " +
               std::to_string(available)) {}

const char* MemoryShortage::what() const noexcept { return message_.what(); }

void require_memory(std::uint64_t bytes) {
    if (bytes < Slack)
        return;
    const std::uint64_t available = MemoryThisProcessCanGet();
    // The rest of the margin, bytes / 16, grows with the rule: page tables (8
    // bytes per 4 KiB page, 1/512), buffers rounded up to 2 MiB, and the slack
    // MemAvailable needs, being an estimate of what the kernel could reclaim.
    const std::uint64_t margin = bytes / 16 + Slack;
    if (bytes > available || available - bytes < margin)
        throw MemoryShortage(bytes, margin, available);
}

namespace {

// Buffers of 2 MiB and more are mapped on their own, aligned to 2 MiB and
// advised as transparent huge pages where the system has them: the kernel then
// faults them in 2 MiB at a time instead of 4 KiB, which is most of the cost of
// a large fresh buffer.
constexpr std::size_t HugePage = std::size_t(2) << 20;

// Fresh zero pages for `length` bytes, a multiple of HugePage, faulted in as
// they are first touched.
void* MapZeroed(std::size_t length) {
#if defined(_WIN32)
    void* region = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (region == nullptr)
        throw std::bad_alloc();
    return region;
#else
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
#if defined(MADV_HUGEPAGE)
    madvise(aligned, length, MADV_HUGEPAGE);
#endif
    return aligned;
#endif
}

void Unmap(void* region, std::size_t length) noexcept {
#if defined(_WIN32)
    static_cast<void>(length);
    VirtualFree(region, 0, MEM_RELEASE);
#else
    munmap(region, length);
#endif
}

} // namespace

void* AllocateBuffer(std::size_t bytes) {
    if (bytes < HugePage) {
        void* block = std::calloc(bytes, 1);
        if (block == nullptr && bytes > 0)
            throw std::bad_alloc();
        return block;
    }
    return MapZeroed(RoundUp(bytes, HugePage));
}

void FreeBuffer(void* buffer, std::size_t bytes) noexcept {
    if (bytes < HugePage)
        std::free(buffer);
    else
        Unmap(buffer, RoundUp(bytes, HugePage));
}

template <class T> T* detail::BufferAllocator<T>::allocate(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(T))
        throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBuffer(count * sizeof(T)));
}

template <class T> void detail::BufferAllocator<T>::deallocate(T* p, std::size_t count) noexcept {
    FreeBuffer(p, count * sizeof(T));
}

template struct detail::BufferAllocator<double>;

} // namespace kavlor

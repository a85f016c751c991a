// The memory check's view of /proc and of the cgroup trees, on made-up file
// trees: cgroup v1 and v2, limits at several levels, a container's own subtree
// mounted as the root, and files that are missing.
#include "memory.hpp"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
// The result expected when no source gives a bound. With the largest 64-bit value standing for
// "unlimited", a plain minimum over all the bounds gives the right answer without a special case.
constexpr std::uint64_t Nothing = std::numeric_limits<std::uint64_t>::max();

// One file to create under a test's temporary root. Paths must stay relative, as in
// "proc/meminfo": joining a path that starts with a slash would discard the root and point at the
// real file system.
struct FakeFile {
    std::string path;
    std::string text;
};

// The files are the whole tree a case can see, so a file left out is itself part of the scenario.
// The wanted value is in bytes.
struct Case {
    const char* what;
    std::vector<FakeFile> files;
    std::uint64_t want;
};

std::string Bytes(std::uint64_t mib) { return std::to_string(mib * MiB) + "\n"; }

// The three memory figures differ, so taking the total or the free amount instead of MemAvailable
// fails the check. 8388608 kB / 1024 = 8192 MiB, which must match the constant below.
const FakeFile Meminfo = {"proc/meminfo", "MemTotal:       16777216 kB\n"
                                          "MemFree:         1048576 kB\n"
                                          "MemAvailable:    8388608 kB\n"
                                          "HugePages_Total:       0\n"};
constexpr std::uint64_t MemAvailable = 8192 * MiB;

// A hybrid machine: memory under v1, an unrelated v1 hierarchy, and v2 without
// the memory controller.
const FakeFile HybridMounts = {
    "proc/self/mountinfo",
    "23 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:15 - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime shared:20 - cgroup2 cgroup2 rw\n"};
// Under v1 each hierarchy has its own path, here /job/step for memory and / for cpu, so the path
// must come from the memory line. The line starting with 0:: belongs to v2.
const FakeFile JobStep = {"proc/self/cgroup", "4:memory:/job/step\n1:cpu:/\n0::/\n"};
const std::string V1 = "sys/fs/cgroup/memory";
// This is 2^63 - 4096, the largest signed 64-bit value rounded down to a 4 KiB page, which v1
// shows when no limit is set. Less any usage it is still huge, so it never wins the minimum.
const std::string V1NoLimit = "9223372036854771712\n";

// The first line has no optional field before the lone dash and the second has one (shared:4), so
// the file system type is found by the dash, not by a fixed column.
const FakeFile V2Mounts = {
    "proc/self/mountinfo",
    "23 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n"};
const FakeFile UserApp = {"proc/self/cgroup", "0::/user/app\n"};
const std::string V2 = "sys/fs/cgroup";

// Builds the files in a fresh directory, runs the function under test with that directory as its
// root, and deletes the tree. Nothing carries over from one case to the next.
std::uint64_t AvailableIn(const std::vector<FakeFile>& files) {
    std::string pattern = (fs::temp_directory_path() / "kavlor-memory-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string.
    const fs::path root = mkdtemp(pattern.data());
    for (const FakeFile& file : files) {
        fs::create_directories((root / file.path).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything reads the file.
        std::ofstream(root / file.path) << file.text;
    }
    const std::uint64_t available = kavlor::AvailableMemory(root.string());
    fs::remove_all(root);
    return available;
}

} // namespace

void CheckAvailableMemory(void (*check)(bool ok, const char* what)) {
    // Room at one level is limit - (usage - inactive cache), and the smallest room or MemAvailable
    // wins. First v1 case: 2048 - (600 - 100) = 1548 MiB; the plain inactive_file of 1 byte is
    // there to catch use of the wrong key. Tighter parent: 1024 - 900 = 124 beats 2048 - 600 =
    // 1448. Usage of 120 over a limit of 100 must give 0, not wrap around. A mount of /jobs must
    // not match the cgroup /job, though the text is a prefix-like neighbour.
    const std::vector<Case> cases = {
        {"nothing readable: no bound", {}, Nothing},
        {"no cgroups: MemAvailable", {Meminfo}, MemAvailable},
        {"v1: the limit less the usage, inactive page cache counted as room",
         {Meminfo,
          HybridMounts,
          JobStep,
          {V1 + "/job/step/memory.limit_in_bytes", Bytes(2048)},
          {V1 + "/job/step/memory.usage_in_bytes", Bytes(600)},
          {V1 + "/job/step/memory.stat", "inactive_file 1\ntotal_cache 0\ntotal_inactive_file " + Bytes(100)},
          {V1 + "/job/memory.limit_in_bytes", V1NoLimit},
          {V1 + "/job/memory.usage_in_bytes", Bytes(700)},
          {V1 + "/memory.limit_in_bytes", V1NoLimit},
          {V1 + "/memory.usage_in_bytes", Bytes(5000)}},
         1548 * MiB},
        {"v1: a parent's tighter limit holds",
         {Meminfo,
          HybridMounts,
          JobStep,
          {V1 + "/job/step/memory.limit_in_bytes", Bytes(2048)},
          {V1 + "/job/step/memory.usage_in_bytes", Bytes(600)},
          {V1 + "/job/memory.limit_in_bytes", Bytes(1024)},
          {V1 + "/job/memory.usage_in_bytes", Bytes(900)}},
         124 * MiB},
        {"v1: memory mounted with another controller",
         {Meminfo,
          {"proc/self/mountinfo",
           "40 32 0:35 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n"},
          {"proc/self/cgroup", "5:cpu,memory:/job\n"},
          {"sys/fs/cgroup/cpu,memory/job/memory.limit_in_bytes", Bytes(512)},
          {"sys/fs/cgroup/cpu,memory/job/memory.usage_in_bytes", Bytes(12)}},
         500 * MiB},
        {"v1 in a container: its own cgroup mounted as the root",
         {Meminfo,
          {"proc/self/mountinfo",
           "36 32 0:33 /job/step /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
          JobStep,
          {V1 + "/memory.limit_in_bytes", Bytes(256)},
          {V1 + "/memory.usage_in_bytes", Bytes(56)}},
         200 * MiB},
        {"v1: a mount of another subtree is not read",
         {Meminfo,
          {"proc/self/mountinfo", "36 32 0:33 /jobs /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
          {"proc/self/cgroup", "4:memory:/job\n"},
          {V1 + "/memory.limit_in_bytes", Bytes(256)},
          {V1 + "/memory.usage_in_bytes", Bytes(56)}},
         MemAvailable},
        {"v2: no limit of its own, the parent's limit less the usage and inactive cache",
         {Meminfo,
          V2Mounts,
          UserApp,
          {V2 + "/user/app/memory.max", "max\n"},
          {V2 + "/user/app/memory.current", Bytes(300)},
          {V2 + "/user/memory.max", Bytes(1024)},
          {V2 + "/user/memory.current", Bytes(400)},
          {V2 + "/user/memory.stat", "anon 1\nfile 2\ninactive_file " + Bytes(100)},
          {V2 + "/memory.current", Bytes(5000)}},
         724 * MiB},
        {"v2: usage over the limit leaves no room",
         {Meminfo,
          V2Mounts,
          UserApp,
          {V2 + "/user/app/memory.max", Bytes(100)},
          {V2 + "/user/app/memory.current", Bytes(120)}},
         0},
        {"v2: MemAvailable below the cgroup's room",
         {Meminfo,
          V2Mounts,
          UserApp,
          {V2 + "/user/app/memory.max", Bytes(65536)},
          {V2 + "/user/app/memory.current", Bytes(1)}},
         MemAvailable},
        {"v2 in a namespace: the cgroup is the mount's root",
         {V2Mounts,
          {"proc/self/cgroup", "0::/\n"},
          {V2 + "/memory.max", Bytes(64)},
          {V2 + "/memory.current", "0\n"}},
         64 * MiB},
        {"both versions: the tighter one",
         {Meminfo,
          HybridMounts,
          {"proc/self/cgroup", "4:memory:/job\n0::/job\n"},
          {V1 + "/job/memory.limit_in_bytes", Bytes(900)},
          {V1 + "/job/memory.usage_in_bytes", Bytes(100)},
          {"sys/fs/cgroup/unified/job/memory.max", Bytes(600)},
          {"sys/fs/cgroup/unified/job/memory.current", Bytes(100)}},
         500 * MiB},
    };
    for (const Case& c : cases) {
        const std::uint64_t got = AvailableIn(c.files);
        check(got == c.want, c.what);
        // A failure prints both byte counts and the loop goes on, so one run shows every failing
        // case.
        if (got != c.want)
            std::printf("  got %llu, want %llu\n", static_cast<unsigned long long>(got),
                        static_cast<unsigned long long>(c.want));
    }
}

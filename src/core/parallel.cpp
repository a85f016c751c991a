// The runners of parallel.hpp: a pool of worker threads, and OpenMP teams.
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE // sched_getaffinity and the CPU_*_S macros of <sched.h>
#endif
#include "parallel.hpp"

#if defined(_OPENMP)
#include <omp.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kavlor::detail {
namespace {

// The CPUs this process may run on: its affinity mask where the system keeps
// one for it (taskset, a container's cpuset), else the hardware's threads; at
// least 1. macOS has no affinity masks.
int AvailableCpus() {
#if defined(__linux__)
    // The kernel refuses (EINVAL) a set smaller than its own: glibc's cpu_set_t
    // has room for 1024 CPUs, and a larger machine needs a larger set.
    for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int error = errno;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read)
            return std::max(count, 1);
        if (error != EINVAL)
            break;
    }
#elif defined(_WIN32)
    // Zero masks: the process has threads in several processor groups, which
    // one mask cannot describe.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

#if !defined(_OPENMP)
// OMP_NUM_THREADS as an OpenMP runtime reads it: a comma-separated list of
// positive integers, whose first entry sizes the outermost parallel region (the
// others size nested ones, which this library never opens). 0 when the
// variable is unset or not such a list.
int RequestedThreads(const char* list) {
    if (list == nullptr)
        return 0;
    const auto skipBlanks = [](const char* p) {
        while (*p == ' ' || *p == '\t' || *p == '\n')
            ++p;
        return p;
    };
    int first = 0;
    for (const char* p = list;;) {
        p = skipBlanks(p);
        if (*p < '0' || *p > '9')
            return 0;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(p, &end, 10);
        if (value == 0)
            return 0;
        if (first == 0)
            first = static_cast<int>(std::min<unsigned long long>(value, INT_MAX));
        p = skipBlanks(end);
        if (*p == '\0')
            return first;
        if (*p++ != ',')
            return 0;
    }
}
#endif

// Threads a loop may use, the calling thread included, read again for every
// loop: where OpenMP is linked, its own limit (OMP_NUM_THREADS, or
// omp_set_num_threads, as threadpoolctl calls it); without OpenMP,
// OMP_NUM_THREADS as a runtime would read it when the process starts; and
// otherwise every CPU this process may run on. Never more than those CPUs: more
// threads than cores only take turns, and each one costs a stack and a start.
int ThreadLimit() {
#if defined(_OPENMP)
    const int requested = omp_get_max_threads();
#else
    static const int requested = RequestedThreads(std::getenv("OMP_NUM_THREADS"));
#endif
    const int cpus = AvailableCpus();
    return requested > 0 ? std::min(requested, cpus) : cpus;
}

// A hint to the processor that this thread spins, so that the other hardware
// thread of its core runs faster meanwhile.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How long an idle worker, and a caller waiting for the workers' last ranges,
// spin before they sleep: long enough that back-to-back calls find the workers
// awake, short enough to cost a busy machine little.
constexpr auto SpinTime = std::chrono::microseconds(100);

template <class Done> bool SpinUntil(const Done& done) {
    const auto until = std::chrono::steady_clock::now() + SpinTime;
    for (int i = 1;; ++i) {
        if (done())
            return true;
        SpinPause();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
            return false;
    }
}

// Worker threads that take ranges of a loop alongside its calling thread.
//
// A loop is cut into `chunks` ranges. The ticket, one 64-bit atomic, holds the
// loop's generation (high half) and the number of ranges not yet claimed (low
// half); a thread claims the next range by decrementing it, with the
// generation unchanged, so that a worker that wakes late, after its loop has
// ended, claims nothing of the next one. The caller claims ranges too and
// then waits only for ranges already claimed, whose threads are running: a
// worker that never got a core holds nothing up. A range that says stop takes
// every range left at once, so that no thread begins another. One loop at a
// time: a caller that finds the pool busy runs its loop alone.
//
// Workers are started as loops need them, up to the loop's thread limit: a
// limit raised later (omp_set_num_threads), or a thread that could not start
// before (a pids cgroup at its limit), gets its workers at the next loop. They
// are never stopped, and the pool is never destroyed, so that no worker can
// outlive it at exit.
class Pool {
  public:
    // Runs the loop with up to `helpers` workers, starting those that do not
    // exist yet; false, with nothing run, when another loop holds the pool or
    // no worker can start.
    bool TryRun(std::int64_t count, int helpers, RangeFunction function, const void* body) {
        std::unique_lock<std::mutex> owner(callers_, std::try_to_lock);
        if (!owner.owns_lock())
            return false;
        Grow(helpers);
        helpers = std::min(helpers, workers_);
        if (helpers == 0)
            return false;
        // Up to 8 ranges per thread, for balance, and at least 8 units in each
        // (8 blocks of a rule: some 5 us), so that claiming one costs little next
        // to its work; a whole number of ranges per thread, so that on an idle
        // machine no thread has a range more than the others to finish.
        const std::int64_t threads = std::int64_t{helpers} + 1;
        std::int64_t chunks = std::clamp<std::int64_t>(count / 8, 1, 8 * threads);
        if (chunks > threads)
            chunks -= chunks % threads;
        count_ = count;
        chunks_ = chunks;
        function_ = function;
        body_ = body;
        helpers_.store(helpers, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        const std::uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
        ticket_.store(std::uint64_t{generation} << 32 | static_cast<std::uint64_t>(chunks),
                      std::memory_order_release);
        {
            // Under the lock, so that a worker going to sleep cannot miss it.
            std::lock_guard<std::mutex> lock(mutex_);
            generation_.store(generation, std::memory_order_release);
        }
        wake_.notify_all();
        RunClaimed(generation);
        if (!SpinUntil([this] { return done_.load(std::memory_order_acquire) == chunks_; })) {
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [this] { return done_.load(std::memory_order_acquire) == chunks_; });
        }
        return true;
    }

  private:
    // Starts workers until there are `wanted`. When one cannot start (a pids
    // limit reached, say), the pool works with those it has, and the next loop
    // tries again. Called by the owner of the pool between loops.
    void Grow(int wanted) {
        for (; workers_ < wanted; ++workers_) {
            // A worker started now waits for the next loop's generation.
            const std::uint32_t current = generation_.load(std::memory_order_relaxed);
            try {
                std::thread(&Pool::Work, this, workers_, current).detach();
            } catch (const std::system_error&) {
                return;
            }
        }
    }

    // Claims range `chunk` of loop `generation`, if one is left.
    bool Claim(std::uint32_t generation, std::int64_t& chunk) {
        std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
        for (;;) {
            const std::uint64_t left = ticket & 0xffffffffu;
            if (ticket >> 32 != generation || left == 0)
                return false;
            if (ticket_.compare_exchange_weak(ticket, ticket - 1, std::memory_order_acq_rel)) {
                chunk = static_cast<std::int64_t>(left - 1);
                return true;
            }
        }
    }

    // Claims every range of loop `generation` still left, so that none begins;
    // returns how many.
    std::int64_t ClaimTheRest(std::uint32_t generation) {
        std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
        for (;;) {
            const std::uint64_t left = ticket & 0xffffffffu;
            if (ticket >> 32 != generation || left == 0)
                return 0;
            if (ticket_.compare_exchange_weak(ticket, ticket - left, std::memory_order_acq_rel))
                return static_cast<std::int64_t>(left);
        }
    }

    // Runs ranges of the loop until none is left. The loop's fields stay valid
    // while a claimed range runs: the caller waits for it.
    void RunClaimed(std::uint32_t generation) {
        std::int64_t chunk;
        while (Claim(generation, chunk)) {
            const std::int64_t chunks = chunks_;
            const bool goOn = function_(body_, count_ * chunk / chunks, count_ * (chunk + 1) / chunks);
            // The ranges a stop takes count as done, with this one.
            const std::int64_t ended = goOn ? 1 : 1 + ClaimTheRest(generation);
            if (done_.fetch_add(ended, std::memory_order_acq_rel) + ended == chunks) {
                std::lock_guard<std::mutex> lock(mutex_);
                finished_.notify_all();
            }
        }
    }

    void Work(int index, std::uint32_t seen) {
        for (;;) {
            const auto fresh = [&] { return generation_.load(std::memory_order_acquire) != seen; };
            if (!SpinUntil(fresh)) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, fresh);
            }
            seen = generation_.load(std::memory_order_acquire);
            if (index < helpers_.load(std::memory_order_relaxed))
                RunClaimed(seen);
        }
    }

    int workers_ = 0; // changed by the owner of `callers_` only
    std::mutex callers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    // Each on a cache line of its own: the ticket and the count of ranges done
    // change with every range, the generation once per loop.
    alignas(64) std::atomic<std::uint32_t> generation_{0};
    alignas(64) std::atomic<std::uint64_t> ticket_{0};
    alignas(64) std::atomic<std::int64_t> done_{0};
    alignas(64) std::atomic<int> helpers_{0};
    std::int64_t count_ = 0;
    std::int64_t chunks_ = 0;
    RangeFunction function_ = nullptr;
    const void* body_ = nullptr;
};

// The process's pool, made on first use. A forked child has only the thread
// that forked: it drops the parent's pool, leaked and never touched, and
// makes its own.
std::atomic<Pool*> pool{nullptr};

#if !defined(_WIN32)
// libgomp keeps its thread pool in its bookkeeping across fork() but not the
// threads, so a child's first parallel region would wait forever for them
// once the parent had opened one. Such a child runs every OpenMP loop on its
// calling thread instead: the same bits, since no element depends on the
// split. A child of a process that never opened a team (a forkserver's, say)
// keeps its threads. Only our own regions are tracked: another user of the
// same libgomp in the parent goes unseen.
std::atomic<bool> teamOpened{false};
std::atomic<bool> inForkedChild{false};
const int forkHandlerRegistered = pthread_atfork(nullptr, nullptr, [] {
    inForkedChild = inForkedChild || teamOpened;
    pool.store(nullptr);
});
#else
std::atomic<bool> teamOpened{false};
std::atomic<bool> inForkedChild{false};
#endif

Pool* ThePool() {
    Pool* existing = pool.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    // A pool starts without workers: two threads may make one each, and the
    // one that loses drops its own.
    auto* made = new Pool;
    if (pool.compare_exchange_strong(existing, made, std::memory_order_acq_rel))
        return made;
    delete made;
    return existing;
}

void RunOnPool(std::int64_t count, RangeFunction function, const void* body) {
    const int limit = ThreadLimit();
    Pool* workers = limit > 1 && count > 1 ? ThePool() : nullptr;
    if (workers == nullptr || !workers->TryRun(count, limit - 1, function, body))
        function(body, 0, count);
}

#if defined(_OPENMP)
// libgomp ends the process ("Thread creation failed", status 1) when it cannot
// start a team's threads, as in a cgroup whose pids.max is reached. Before the
// first team of a size larger than any before, this process starts that many
// threads less one itself, each ending at once; if one cannot start, the loop
// runs on the calling thread. libgomp keeps a team's threads for the next
// region, so a team no larger than one that ran needs no new thread.
std::atomic<int> largestTeamProbed{1};

bool TeamCanStart(int size) {
    if (size <= largestTeamProbed.load(std::memory_order_relaxed))
        return true;
    std::vector<std::thread> threads;
    bool started = true;
    try {
        for (int t = 1; t < size; ++t)
            threads.emplace_back([] {});
    } catch (const std::system_error&) {
        started = false;
    }
    for (std::thread& thread : threads)
        thread.join();
    if (started)
        largestTeamProbed.store(size, std::memory_order_relaxed);
    return started;
}

// Contiguous parts of count iterations as a static schedule splits them: in
// thread order, the first count % threads of them one longer.
void RunOnTeam(std::int64_t count, RangeFunction function, const void* body) {
    const int size = ThreadLimit();
    if (inForkedChild.load(std::memory_order_relaxed) || !TeamCanStart(size)) {
        function(body, 0, count);
        return;
    }
    teamOpened.store(true, std::memory_order_relaxed);
#pragma omp parallel num_threads(size)
    {
        const std::int64_t threads = omp_get_num_threads(), thread = omp_get_thread_num();
        const std::int64_t size = count / threads, extra = count % threads;
        const std::int64_t first = thread * size + std::min(thread, extra);
        function(body, first, first + size + (thread < extra ? 1 : 0));
    }
}
#endif

} // namespace

void RunRanges(Runner runner, std::int64_t count, bool small, RangeFunction function, const void* body) {
    if (count <= 0)
        return;
    if (small) {
        function(body, 0, count);
        return;
    }
#if defined(_OPENMP)
    if (runner == Runner::OpenMP) {
        RunOnTeam(count, function, body);
        return;
    }
#else
    static_cast<void>(runner);
#endif
    RunOnPool(count, function, body);
}

} // namespace kavlor::detail

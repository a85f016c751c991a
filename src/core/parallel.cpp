// The runners of parallel.hpp: a pool of worker threads, and OpenMP teams.
#include "parallel.hpp"

#if defined(_OPENMP)
#include <omp.h>
#endif
#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kavlor::detail {
namespace {

// Threads a loop may use, the calling thread included: OMP_NUM_THREADS (or
// omp_set_num_threads) limits it; one without OpenMP.
int ThreadLimit() {
#if defined(_OPENMP)
    return std::max(omp_get_max_threads(), 1);
#else
    return 1;
#endif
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
// worker that never got a core holds nothing up. One loop at a time: a caller
// that finds the pool busy runs its loop alone.
//
// The pool is never destroyed, so that no worker can outlive it at exit.
class Pool {
  public:
    explicit Pool(int workers) {
        for (int index = 0; index < workers; ++index) {
            try {
                std::thread(&Pool::Work, this, index).detach();
                ++workers_;
            } catch (const std::system_error&) {
                // No more threads can start (a pids limit, say): the pool works
                // with those it has, and with none the callers run alone.
                break;
            }
        }
    }

    int Workers() const { return workers_; }

    // Runs the loop with up to `helpers` workers; false, with nothing run, when
    // another loop holds the pool.
    bool TryRun(std::int64_t count, int helpers, RangeFunction function, const void* body) {
        std::unique_lock<std::mutex> owner(callers_, std::try_to_lock);
        if (!owner.owns_lock())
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

    // Runs ranges of the loop until none is left. The loop's fields stay valid
    // while a claimed range runs: the caller waits for it.
    void RunClaimed(std::uint32_t generation) {
        std::int64_t chunk;
        while (Claim(generation, chunk)) {
            const std::int64_t chunks = chunks_;
            function_(body_, count_ * chunk / chunks, count_ * (chunk + 1) / chunks);
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                std::lock_guard<std::mutex> lock(mutex_);
                finished_.notify_all();
            }
        }
    }

    void Work(int index) {
        std::uint32_t seen = 0;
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

    int workers_ = 0;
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
std::atomic<bool> building{false};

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
    building.store(false);
});
#else
std::atomic<bool> teamOpened{false};
std::atomic<bool> inForkedChild{false};
#endif

Pool* ThePool() {
    Pool* existing = pool.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    // One thread builds it; another meanwhile runs its loop alone.
    if (building.exchange(true, std::memory_order_acq_rel))
        return nullptr;
    auto* made = new Pool(ThreadLimit() - 1);
    pool.store(made, std::memory_order_release);
    return made;
}

void RunOnPool(std::int64_t count, RangeFunction function, const void* body) {
    const int limit = ThreadLimit();
    Pool* workers = limit > 1 && count > 1 ? ThePool() : nullptr;
    if (workers == nullptr || workers->Workers() == 0 ||
        !workers->TryRun(count, std::min(limit - 1, workers->Workers()), function, body))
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
    if (inForkedChild.load(std::memory_order_relaxed) || !TeamCanStart(ThreadLimit())) {
        function(body, 0, count);
        return;
    }
    teamOpened.store(true, std::memory_order_relaxed);
#pragma omp parallel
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

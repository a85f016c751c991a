// The parallel loops of every rule: ranges of a loop run by a pool of threads
// or by an OpenMP team, the small-rule policy, and cancellation. Internal to
// the core.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>

namespace kavlor::detail {

// Who runs a loop's ranges besides the calling thread.
//   Pool: the library's own workers (parallel.cpp), std::threads, with or
//     without OpenMP. The calling thread takes part and waits only for ranges
//     that a worker has begun, so that a call on a busy machine never waits
//     for a thread that did not get a core.
//   OpenMP: one team per loop, with static shares: _kavlor's behaviour.
// Either way, and on the calling thread alone, every element gets the same bits.
enum class Runner { Pool, OpenMP };

// Below these amounts of work a parallel loop costs more than it saves. On an
// idle machine a team woken from sleep first beats the calling thread alone at
// about 1000 elements of a rule (some 20 us) and at about 2000 Newton steps
// (roots times n, some 8 us). Measured with `bench_native --small`.
constexpr std::int64_t SerialRuleElements = 1024;
constexpr std::int64_t SerialNewtonWork = 2048;

// A range's work; false when the loop is to stop.
using RangeFunction = bool (*)(const void* body, std::int64_t first, std::int64_t last);

// function(body, first, last) over disjoint ranges covering [0, count): on the
// calling thread alone when `small`, in a forked child of a process whose
// OpenMP team ran, or when no thread can be started; otherwise by the runner.
// Once a range has returned false the pool's threads claim no other range, and
// RunRanges returns when the ranges already begun have ended. An OpenMP team
// gives each thread one range from the start: there is nothing left to skip.
void RunRanges(Runner runner, std::int64_t count, bool small, RangeFunction function, const void* body);

// body(first, last) over the ranges of RunRanges: a body returning bool may
// stop the loop, one returning nothing runs to the end.
template <class Body> void ForEachRange(Runner runner, std::int64_t count, bool small, const Body& body) {
    RunRanges(
        runner, count, small,
        [](const void* b, std::int64_t first, std::int64_t last) {
            const Body& run = *static_cast<const Body*>(b);
            if constexpr (std::is_void_v<decltype(run(first, last))>) {
                run(first, last);
                return true;
            } else {
                return static_cast<bool>(run(first, last));
            }
        },
        &body);
}

// Asks the caller's keep_going, from the calling thread only and after about
// PollSteps steps of the recurrence, whether to go on; once it has answered no,
// every thread sees it at its next poll, however few steps it made since its last.
// A thread polls after every CheckSteps steps at most: on one core a step of
// eight roots takes some 6 ns, so a worker sees a stop within half a millisecond
// of its time and the caller asks every 6 ms or so.
class StopPoll {
  public:
    static constexpr std::int64_t PollSteps = std::int64_t(1) << 20;
    static constexpr std::int64_t CheckSteps = std::int64_t(1) << 16;

    StopPoll(bool (*keepGoing)(void*), void* context)
        : keepGoing_(keepGoing), context_(context), caller_(std::this_thread::get_id()) {}

    // Whether to stop, after `steps` more steps on this thread; `due` counts a
    // thread's steps since its last poll.
    bool Stop(std::int64_t steps, std::int64_t& due) {
        if (keepGoing_ == nullptr)
            return false;
        if (Stopped())
            return true;
        if ((due += steps) < PollSteps || std::this_thread::get_id() != caller_)
            return false;
        due = 0;
        if (keepGoing_(context_))
            return false;
        stopped_.store(true, std::memory_order_relaxed);
        return true;
    }

    bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

  private:
    bool (*keepGoing_)(void*);
    void* context_;
    std::thread::id caller_;
    std::atomic<bool> stopped_{false};
};

} // namespace kavlor::detail

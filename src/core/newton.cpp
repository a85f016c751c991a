// The reference rule by Newton iteration on the three-term recurrence, O(n^2).
#include <kavlor/kavlor.hpp>

#include "newton.hpp"
#include "numerics.hpp"
#include "simd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavlor::detail {
namespace {

// Newton iteration for the roots first <= i < first + count (count <=
// NewtonLanes) of P_n, the (i+1)-th largest each. The roots share every pass of
// the recurrence, so that their independent dependency chains fill the
// pipeline; each keeps its own arithmetic and its own stopping test, and a
// converged root only waits: its bits do not depend on its companions.
// Returns false, with nothing written, when `poll` says to stop.
bool NewtonRoots(std::int32_t n, std::int64_t first, int count, double* x, double* w, StopPoll& poll,
                 std::int64_t& due) {
    void (*steps)(std::int64_t, std::int64_t, const double*, double*, double*) = nullptr;
    Dispatch([&](auto version) { steps = NewtonSteps<decltype(version)>; });
    const double order = n;
    double z[NewtonLanes], p[NewtonLanes], previous[NewtonLanes], root[NewtonLanes], derivative[NewtonLanes];
    bool active[NewtonLanes];
    for (int l = 0; l < NewtonLanes; ++l) {
        active[l] = l < count;
        z[l] = active[l] ? std::cos(((static_cast<double>(first + l) + 0.75) * Pi) / (0.5 + order)) : 0.0;
    }
    for (int remaining = count; remaining > 0;) {
        // At the end of the pass p is P_n and previous P_{n-1}.
        for (int l = 0; l < NewtonLanes; ++l) {
            p[l] = 1.0;
            previous[l] = 0.0;
        }
        for (std::int64_t segment = 1; segment <= n; segment += StopPoll::CheckSteps) {
            const std::int64_t last = std::min<std::int64_t>(n, segment + StopPoll::CheckSteps - 1);
            steps(segment, last, z, p, previous);
            if (poll.Stop(last - segment + 1, due))
                return false;
        }
        for (int l = 0; l < NewtonLanes; ++l) {
            if (!active[l])
                continue;
            const double d = ((z[l] * p[l] - previous[l]) * order) / (z[l] * z[l] - 1.0);
            const double next = z[l] - p[l] / d;
            // Absolute tolerance; a NaN difference also ends the iteration.
            if (std::fabs(next - z[l]) > 1e-15) {
                z[l] = next;
            } else {
                active[l] = false;
                --remaining;
                root[l] = next;
                derivative[l] = d;
            }
        }
    }
    for (int l = 0; l < count; ++l) {
        const std::int64_t i = first + l;
        const double weight = 2.0 / (((1.0 - root[l] * root[l]) * derivative[l]) * derivative[l]);
        w[i] = weight;
        w[n - 1 - i] = weight;
        // The middle root of an odd order is 0 by symmetry; the iteration ends
        // within its tolerance of it (near 1e-32), and the weight, computed at
        // that point, is the same to the last bit as at 0.
        const double r = 2 * i + 1 == n ? 0.0 : root[l];
        x[i] = -r;
        x[n - 1 - i] = r;
    }
    return true;
}

} // namespace

bool roots_legendre_brute_range(Runner runner, std::int32_t n, std::int64_t begin, std::int64_t end,
                                double* x, double* w, bool (*keep_going)(void*), void* context) {
    const std::int64_t count = end > begin ? end - begin : 0;
    // Each pass of the recurrence costs n steps for each root.
    const bool small = count * std::max<std::int64_t>(n, 1) < SerialNewtonWork;
    StopPoll poll(keep_going, context);
    // A range that finds the loop stopped ends it: no thread begins another.
    ForEachRange(runner, count, small, [&](std::int64_t first, std::int64_t last) {
        std::int64_t due = 0;
        for (std::int64_t i = begin + first; i < begin + last; i += NewtonLanes) {
            const int lanes = static_cast<int>(std::min<std::int64_t>(NewtonLanes, begin + last - i));
            if (poll.Stopped() || !NewtonRoots(n, i, lanes, x, w, poll, due))
                return false;
        }
        return true;
    });
    return !poll.Stopped();
}

} // namespace kavlor::detail

namespace kavlor {

void roots_legendre_brute(std::int32_t n, double* x, double* w) {
    roots_legendre_brute_range(n, 0, (static_cast<std::int64_t>(n) + 1) / 2, x, w);
}

bool roots_legendre_brute_range(std::int32_t n, std::int64_t begin, std::int64_t end, double* x, double* w,
                                bool (*keep_going)(void* context), void* context) {
    return detail::roots_legendre_brute_range(detail::Runner::Pool, n, begin, end, x, w, keep_going, context);
}

} // namespace kavlor

// What Python cannot see of the core: NaN pairs outside the domain, the
// capacity of the rule's vectors, the largest orders, and how the memory check
// reads cgroup limits (test_memory.cpp).
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <kavlor/kavlor.hpp>

void CheckAvailableMemory(void (*check)(bool ok, const char* what));

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what);
    }
}

bool IsNaNPair(const kavlor::QuadPair& p) { return std::isnan(p.theta) && std::isnan(p.weight); }

} // namespace

int main() {
    const std::uint32_t Largest = 4294967295u;
    Check(IsNaNPair(kavlor::GLPair(0, 0)), "GLPair(0, 0) is NaN");
    Check(IsNaNPair(kavlor::GLPair(0, 1)), "GLPair(0, 1) is NaN");
    Check(IsNaNPair(kavlor::GLPair(5, 0)), "GLPair(5, 0) is NaN");
    Check(IsNaNPair(kavlor::GLPair(5, 6)), "GLPair(5, 6) is NaN");
    Check(IsNaNPair(kavlor::GLPair(101, 102)), "GLPair(101, 102) is NaN");
    Check(IsNaNPair(kavlor::GLPair(Largest - 1, Largest)), "GLPair(2^32 - 2, 2^32 - 1) is NaN");

    // The middle node of the largest order sits at pi/2 within an ulp; its
    // neighbours mirror each other.
    const kavlor::QuadPair middle = kavlor::GLPair(Largest, 2147483648u);
    Check(std::fabs(middle.theta - 1.5707963267948966) <= 2.3e-16, "middle of order 2^32 - 1");
    const kavlor::QuadPair first = kavlor::GLPair(Largest, 1);
    const kavlor::QuadPair last = kavlor::GLPair(Largest, Largest);
    Check(first.theta > 0 && first.weight > 0, "first node of order 2^32 - 1");
    Check(last.theta == 3.141592653589793 - first.theta && last.weight == first.weight,
          "last node of order 2^32 - 1 mirrors the first");

    for (std::uint32_t n : {0u, 1u, 7u, 100u, 101u, 1000u}) {
        const kavlor::LegendreRule rule = kavlor::roots_legendre(n);
        Check(rule.first.size() == n && rule.second.size() == n, "rule size is n");
        Check(rule.first.capacity() == n && rule.second.capacity() == n, "rule capacity is n");
    }

    CheckAvailableMemory(Check);

    std::printf("native: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

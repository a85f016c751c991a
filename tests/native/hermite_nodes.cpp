// Prints Gauss-Hermite nodes for tests/native/test_hermite_accuracy.py: for each
// line "n k" read from standard input, one line of eight 16-digit hexadecimal
// bit patterns, x, w, the scaled weight and ln w of GaussHermiteNode(n, k) of
// the physicists' rule, then of the probabilists'.
#include <kavlor/kavlor.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

int main() {
    std::uint32_t n = 0, k = 0;
    while (std::scanf("%" SCNu32 " %" SCNu32, &n, &k) == 2) {
        for (const bool probabilists : {false, true}) {
            const kavlor::WeightedNode node = kavlor::GaussHermiteNode(n, k, probabilists);
            for (const double value : {node.x, node.weight, node.scaled_weight, node.log_weight})
                std::printf(" %016" PRIx64, Bits(value));
        }
        std::printf("\n");
    }
    return 0;
}

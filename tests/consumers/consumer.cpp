// Answers requests read from stdin, one a line, through kavlor's C++ interface:
//   glpair N K        theta, weight and x of node K of the N-point rule
//   rule N            the whole rule: x, then w
//   slice N BEGIN END elements BEGIN..END-1 of the rule: x, then w, then theta
//   brute N           the Newton rule: x, then w
// Each answer is one line of hex floats, which keep every bit.
#include <kavlor/kavlor.h>
#include <kavlor/kavlor.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Print(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        std::printf(" %a", values[i]);
}

// x() must be callable on a const pair. The C interface gives the same pair,
// which also shows that kavlor.h links from C++.
void AnswerPair(std::uint32_t n, std::uint32_t k) {
    const kavlor::QuadPair& pair = kavlor::GLPair(n, k);
    double theta, weight;
    if (kavlor_glpair(n, k, &theta, &weight) != KAVLOR_OK ||
        std::memcmp(&theta, &pair.theta, sizeof theta) != 0 ||
        std::memcmp(&weight, &pair.weight, sizeof weight) != 0) {
        std::printf("kavlor_glpair differs from GLPair");
        return;
    }
    const double values[] = {pair.theta, pair.weight, pair.x()};
    Print(values, 3);
}

} // namespace

int main() {
    char kind[16];
    std::uint64_t n, first, second;
    while (std::scanf("%15s %" SCNu64, kind, &n) == 2) {
        const std::string request = kind;
        std::printf("%s", kind);
        if (request == "glpair" && std::scanf("%" SCNu64, &first) == 1) {
            AnswerPair(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(first));
        } else if (request == "rule") {
            const kavlor::LegendreRule rule = kavlor::roots_legendre(static_cast<std::uint32_t>(n));
            Print(rule.first.data(), rule.first.size());
            Print(rule.second.data(), rule.second.size());
        } else if (request == "slice" && std::scanf("%" SCNu64 " %" SCNu64, &first, &second) == 2) {
            std::vector<double> x(second - first), w(second - first), theta(second - first);
            kavlor::roots_legendre_slice(static_cast<std::uint32_t>(n), first, second, x.data(), w.data(),
                                         theta.data());
            Print(x.data(), x.size());
            Print(w.data(), w.size());
            Print(theta.data(), theta.size());
        } else if (request == "brute") {
            std::vector<double> x(n), w(n);
            kavlor::roots_legendre_brute(static_cast<std::int32_t>(n), x.data(), w.data());
            Print(x.data(), x.size());
            Print(w.data(), w.size());
        } else {
            std::printf(" unknown request");
        }
        std::printf("\n");
    }
}

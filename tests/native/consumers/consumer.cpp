// Answers requests read from stdin, one a line, through kavlor's C++ interface:
//   glpair N K             theta, weight and x of node K of the N-point rule
//   rule N                 the whole rule: x, then w
//   slice N BEGIN END      elements BEGIN..END-1 of the rule: x, then w, then theta
//   faithful N K           theta, weight and x of node K by the faithful evaluation
//   gauss N                the faithful rule: x, then w
//   gauss_slice N BEGIN END  elements BEGIN..END-1 of it: x, then w, then theta
//   brute N                the Newton rule: x, then w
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

using Slice = void (*)(std::uint32_t, std::uint64_t, std::uint64_t, double*, double*, double*);

void Print(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        std::printf(" %a", values[i]);
}

bool SameBits(const double* a, const double* b, std::size_t count) {
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}

// x() must be callable on a const pair. The C interface gives the same pairs,
// which also shows that kavlor.h links from C++.
void AnswerPair(std::uint32_t n, std::uint32_t k) {
    const kavlor::QuadPair& pair = kavlor::GLPair(n, k);
    const double values[] = {pair.theta, pair.weight, pair.x()};
    double from_c[2];
    if (kavlor_glpair(n, k, &from_c[0], &from_c[1]) != KAVLOR_OK || !SameBits(values, from_c, 2))
        std::printf(" kavlor_glpair differs from GLPair");
    Print(values, 3);
}

void AnswerFaithfulPair(std::uint32_t n, std::uint32_t k) {
    const kavlor::FaithfulPair pair = kavlor::GLPairFaithful(n, k);
    const double values[] = {pair.theta, pair.weight, pair.x};
    double from_c[3];
    if (kavlor_glpair_faithful(n, k, &from_c[0], &from_c[1], &from_c[2]) != KAVLOR_OK ||
        !SameBits(values, from_c, 3))
        std::printf(" kavlor_glpair_faithful differs from GLPairFaithful");
    Print(values, 3);
}

// Elements begin..end-1 with their angles, or without them when `angles` is
// false; the whole faithful rule is such a slice.
void AnswerSlice(Slice slice, std::uint32_t n, std::uint64_t begin, std::uint64_t end, bool angles) {
    std::vector<double> x(end - begin), w(end - begin), theta(end - begin);
    slice(n, begin, end, x.data(), w.data(), angles ? theta.data() : nullptr);
    Print(x.data(), x.size());
    Print(w.data(), w.size());
    if (angles)
        Print(theta.data(), theta.size());
}

} // namespace

int main() {
    char kind[16];
    std::uint64_t n, first, second;
    while (std::scanf("%15s %" SCNu64, kind, &n) == 2) {
        const std::string request = kind;
        const auto order = static_cast<std::uint32_t>(n);
        std::printf("%s", kind);
        if (request == "glpair" && std::scanf("%" SCNu64, &first) == 1) {
            AnswerPair(order, static_cast<std::uint32_t>(first));
        } else if (request == "faithful" && std::scanf("%" SCNu64, &first) == 1) {
            AnswerFaithfulPair(order, static_cast<std::uint32_t>(first));
        } else if (request == "rule") {
            const kavlor::LegendreRule rule = kavlor::roots_legendre(order);
            Print(rule.first.data(), rule.first.size());
            Print(rule.second.data(), rule.second.size());
        } else if (request == "gauss") {
            AnswerSlice(kavlor::gauss_legendre_slice, order, 0, order, false);
        } else if ((request == "slice" || request == "gauss_slice") &&
                   std::scanf("%" SCNu64 " %" SCNu64, &first, &second) == 2) {
            AnswerSlice(request == "slice" ? kavlor::roots_legendre_slice : kavlor::gauss_legendre_slice,
                        order, first, second, true);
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

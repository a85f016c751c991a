// Asymptotic series of the Bessel data for nodes past the tabulated ones, and
// the node numbers of a batch, shared by both evaluations. Definitions only: included inside an anonymous
// namespace.
#pragma once

// McMahon-type series for the k-th zero of J0 in r2 = 1/(pi (k - 1/4))^2, highest power first.
constexpr std::array<double, 9> ZeroSeries = {50922546.24022268,   -849353.5802991488,   18690.476528232066,
                                              -567.6444121351834,  25.336414797343906,   -1.824438767206101,
                                              0.24602864583333334, -0.08072916666666667, 0.125};
// J1(j_k)^2 - 2/(pi^2 a) over a^5, a = k - 1/4, in s2 = 1/a^2, highest power first.
constexpr std::array<double, 8> J1Series = {
    0.18539539820634562,   -0.026683739370232377,   0.0049610142326888314, -0.001236323497271754,
    0.0004337107191307463, -0.00022896990277211166, 0.0001989243642459693, -0.00030338042971129027};
// The double nearest 2/pi^2, the leading term of J1(j_k)^2 in 1/a.
constexpr double TwoOverPiSquared = 0.20264236728467555;

// Node numbers of the elements begin <= i < begin + Lanes of a rule of order n
// above the tables, into k: below the middle (i < n / 2) node i + 1, to be
// mirrored, from the middle on node n - i. Returns how many lanes lie below the
// middle. Node and element numbers below 2^32 are exact as doubles, and the
// loops hold no choices, so that the batch loops after them vectorise.
template <int Lanes> inline int BatchNodeNumbers(std::uint32_t n, std::int64_t begin, double* k) {
    const int below = static_cast<int>(std::clamp<std::int64_t>(n / 2 - begin, 0, Lanes));
    const double first = static_cast<double>(begin);
    for (int l = 0; l < Lanes; ++l)
        k[l] = n - (first + l);
    for (int l = 0; l < below; ++l)
        k[l] = (first + l) + 1.0;
    return below;
}

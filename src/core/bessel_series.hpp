// Asymptotic series of the Bessel data for nodes past the tabulated ones,
// shared by both evaluations: the classic one sums them in double, the
// faithful one adds them to a double-double leading term. Internal to the core.
#pragma once

#include <array>

namespace kavlor::detail {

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

} // namespace kavlor::detail

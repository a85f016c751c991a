// The faithful evaluation's per-element work, for the parallel loop of the
// core. Internal to the core.
#pragma once

#include <cstdint>

namespace kavlor::faithful {

// Elements first <= i < last of the n-point rule (element i being node n - i,
// 0 <= first <= last <= n) into w[i - first] and, unless they are null,
// x[i - first] and theta[i - first].
void FillElements(std::uint32_t n, std::int64_t first, std::int64_t last, double* x, double* w,
                  double* theta);

} // namespace kavlor::faithful

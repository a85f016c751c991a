// The significant elements of a Gauss-Hermite or Gauss-Laguerre rule: the
// nodes whose plain weight exceeds a threshold, found from a bounded number of
// single nodes, whatever the order.
//
// The plain weights of both families are unimodal in the element number (they
// rise to one peak and fall), so the elements kept are one run [begin, end).
// Each end of the run is estimated from the asymptotic distribution of the
// nodes and the shape of ln w (Hermite: ln w = -c x^2 + ln of the scaled
// weight; Laguerre: ln w = alpha ln x - x + ln of the scaled weight), refined
// twice from the nodes at the estimates, and settled by a search that starts at
// the estimate and doubles its steps: about 2 log2(d) + 4 nodes when the
// estimate is d elements off (Laguerre first finds the peak the same way, two
// nodes a step), at most 2 log2(n) + 4 a search for any order below 2^32,
// and a few dozen in all where the asymptotics hold (large n, alpha small
// beside n). The run is
// decided by the plain weights alone (w > threshold), so the estimates, which
// call libm, only change how many nodes are looked at, never the result.
#pragma once

#include <kavlor/kavlor.hpp>

#include <cstdint>
#include <functional>

namespace kavlor::detail {

// Element i (from 0, by increasing x) of the rule being cut.
using ElementNode = std::function<WeightedNode(std::uint64_t)>;

// The run of elements with weight > minWeight of the n-point Gauss-Hermite
// rule (probabilists' or physicists') and of the generalised Gauss-Laguerre
// rule, from the nodes `node` gives; {0, 0} when no weight exceeds minWeight.
// The public functions pass the library's nodes; tests pass nodes that count.
ElementRange HermiteSignificantRange(std::uint32_t n, bool probabilists, double minWeight,
                                     const ElementNode& node);
ElementRange LaguerreSignificantRange(std::uint32_t n, double alpha, double minWeight,
                                      const ElementNode& node);

} // namespace kavlor::detail

/* Kavlor: Gauss–Legendre, Gauss–Lobatto, Gauss–Radau, Gauss–Hermite and Gauss–Laguerre quadrature
 * rules, the C interface (C99, and C++).
 *
 * Nodes of an n-point rule on [-1, 1] are numbered k = 1..n by increasing angle theta, so
 * node 1 has x = cos(theta) nearest +1. Whole rules and slices list the nodes
 * by increasing x: element i is node n - i. Arrays belong to the caller.
 *
 * Two evaluations: kavlor_glpair and kavlor_roots_legendre*, within a few ulps
 * (x = cos(theta) carries the angle's error), and the faithful one,
 * kavlor_glpair_faithful and kavlor_gauss_legendre*, each of theta, weight and
 * x within a little over half an ulp.
 *
 * Every function returns KAVLOR_OK or one of the error codes below, and writes
 * nothing when it fails; outputs of one call that share memory are refused with
 * KAVLOR_EOVERLAP. The values are bit for bit those of the C++ API
 * (kavlor.hpp), computed inside the library whatever the caller's compiler
 * flags. */
#ifndef KAVLOR_KAVLOR_H
#define KAVLOR_KAVLOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KAVLOR_OK 0
/* An order, a node number or a range outside the rule. */
#define KAVLOR_EDOMAIN 1
/* A pointer to a result or an array to be written is null. */
#define KAVLOR_ENULL 2
/* The memory the call needs cannot be had. */
#define KAVLOR_ENOMEM 3
/* Any other failure inside the library. */
#define KAVLOR_EINTERNAL 4
/* Two outputs of one call share memory (x == w, or arrays that partly
 * overlap): the threads filling them would write the same bytes. */
#define KAVLOR_EOVERLAP 5

/* A constant English sentence for an error code, for messages. */
const char* kavlor_strerror(int code);

/* Angle and weight of node k of the n-point rule, in O(1) for every order up
 * to 2^32 - 1; KAVLOR_EDOMAIN unless 1 <= k <= n. Its node x, as the library's
 * cos gives it, is element n - k of kavlor_roots_legendre_slice. */
int kavlor_glpair(uint32_t n, uint32_t k, double* theta, double* weight);

/* The whole n-point rule into x[0..n-1] and w[0..n-1], computed in parallel;
 * nothing to write for n = 0. */
int kavlor_roots_legendre(uint32_t n, double* x, double* w);

/* Elements begin <= i < end of that rule into x[i - begin] and w[i - begin],
 * and their angles into theta[i - begin] unless theta is null; the same bits
 * as the whole rule, however it is split. KAVLOR_EDOMAIN unless
 * begin <= end <= n. */
int kavlor_roots_legendre_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                                double* theta);

/* The faithful evaluation: angle, weight and node x of node k of the n-point
 * rule, each within a little over half an ulp, in O(1); KAVLOR_EDOMAIN unless
 * 1 <= k <= n. */
int kavlor_glpair_faithful(uint32_t n, uint32_t k, double* theta, double* weight, double* x);

/* The whole n-point rule by the faithful evaluation into x[0..n-1] and
 * w[0..n-1], nodes in increasing order, computed in parallel; nothing to write
 * for n = 0. */
int kavlor_gauss_legendre(uint32_t n, double* x, double* w);

/* Elements begin <= i < end of that rule into x[i - begin] and w[i - begin],
 * and their angles into theta[i - begin] unless theta is null; element i is
 * kavlor_glpair_faithful(n, n - i). KAVLOR_EDOMAIN unless begin <= end <= n. */
int kavlor_gauss_legendre_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                                double* theta);

/* Gauss-Lobatto (n >= 2) and Gauss-Radau (n >= 1) rules by the faithful
 * evaluation, numbered as above; the fixed ends are exactly -1 and +1. Radau
 * rules fix x = -1 when `fixed_end` is KAVLOR_RADAU_MINUS and x = +1 (the
 * mirror image) when it is KAVLOR_RADAU_PLUS; any other value is
 * KAVLOR_EDOMAIN. Single nodes: KAVLOR_EDOMAIN unless the order is valid and
 * 1 <= k <= n. Slices: KAVLOR_EDOMAIN unless the order is valid and
 * begin <= end <= n; element i is node n - i. */
#define KAVLOR_RADAU_MINUS 0
#define KAVLOR_RADAU_PLUS 1
int kavlor_gauss_lobatto_node(uint32_t n, uint32_t k, double* theta, double* weight, double* x);
int kavlor_gauss_lobatto(uint32_t n, double* x, double* w);
int kavlor_gauss_lobatto_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w, double* theta);
int kavlor_gauss_radau_node(uint32_t n, uint32_t k, int fixed_end, double* theta, double* weight, double* x);
int kavlor_gauss_radau(uint32_t n, int fixed_end, double* x, double* w);
int kavlor_gauss_radau_slice(uint32_t n, int fixed_end, uint64_t begin, uint64_t end, double* x, double* w,
                             double* theta);

/* Barycentric weights of elements begin <= i < end of the faithful rules into
 * lambda[i - begin], for interpolation at their nodes: each proportional to
 * 1 / prod_{j != i} (x_i - x_j), with the common scale of kavlor.hpp
 * ((-1)^i sin(theta_i) sqrt(w_i) for Gauss-Legendre, (-1)^i sqrt(w_i) for
 * Gauss-Lobatto, (-1)^i sqrt((1 -+ x_i) w_i) for Gauss-Radau with -1 or +1
 * fixed), so that element 0 is positive; each within 1 ulp of that value.
 * KAVLOR_EDOMAIN unless the order is valid for the family (and fixed_end one
 * of the two ends) and begin <= end <= n; KAVLOR_ENULL for a null lambda with
 * something to write. */
int kavlor_gauss_legendre_barycentric(uint32_t n, uint64_t begin, uint64_t end, double* lambda);
int kavlor_gauss_lobatto_barycentric(uint32_t n, uint64_t begin, uint64_t end, double* lambda);
int kavlor_gauss_radau_barycentric(uint32_t n, int fixed_end, uint64_t begin, uint64_t end, double* lambda);

/* Gauss-Hermite (physicists', weight e^(-x^2) on R, or probabilists',
 * e^(-x^2/2), when `probabilists` is nonzero) and generalised Gauss-Laguerre
 * (weight x^alpha e^(-x) on [0, inf), alpha > -1) rules by the faithful
 * evaluation. Their nodes are numbered k = 1..n by increasing x, and element i
 * of a whole rule or slice is node i + 1. Each weight comes three ways: w
 * (subnormal or 0 only where the exact weight rounds so), the scaled weight
 * w / W(x) and ln w, the last two never underflowing; slices and whole rules
 * write the form `weights` names. Single nodes: KAVLOR_EDOMAIN unless
 * 1 <= k <= n (and alpha > -1, finite). Slices: KAVLOR_EDOMAIN unless
 * 1 <= n, begin <= end <= n, alpha > -1 (finite) and `weights` is one of the
 * three. */
typedef struct kavlor_weighted_node {
    double x;
    double w;
    double w_scaled;
    double log_w;
} kavlor_weighted_node;
#define KAVLOR_WEIGHTS_PLAIN 0
#define KAVLOR_WEIGHTS_SCALED 1
#define KAVLOR_WEIGHTS_LOG 2
int kavlor_gauss_hermite_node(uint32_t n, uint32_t k, int probabilists, kavlor_weighted_node* node);
int kavlor_gauss_hermite(uint32_t n, int probabilists, int weights, double* x, double* w);
int kavlor_gauss_hermite_slice(uint32_t n, uint64_t begin, uint64_t end, int probabilists, int weights,
                               double* x, double* w);
int kavlor_gauss_laguerre_node(uint32_t n, uint32_t k, double alpha, kavlor_weighted_node* node);
int kavlor_gauss_laguerre(uint32_t n, double alpha, int weights, double* x, double* w);
int kavlor_gauss_laguerre_slice(uint32_t n, uint64_t begin, uint64_t end, double alpha, int weights,
                                double* x, double* w);
/* The largest Gauss-Laguerre order at alpha: 4294967295 up to alpha = 200,
 * 10000 above (every node from the recurrence, O(n) a node); larger orders
 * give KAVLOR_EDOMAIN. 0 for alpha <= -1 or not finite. */
uint32_t kavlor_gauss_laguerre_largest_order(double alpha);

/* The elements begin <= i < end of the whole rule whose plain weight w[i] is
 * above min_weight (0: the weights that do not underflow to 0), one run since
 * the weights rise to one peak and fall; begin = end = 0 when there are none.
 * Found from a bounded number of single nodes whatever n is (kavlor.hpp's
 * gauss_hermite_range). KAVLOR_EDOMAIN for n < 1, min_weight < 0 or not
 * finite, alpha <= -1 or not finite, or an order the rule is not computed
 * for; KAVLOR_ENULL for a null begin or end; KAVLOR_EOVERLAP when they are
 * the same. */
int kavlor_gauss_hermite_range(uint32_t n, int probabilists, double min_weight, uint64_t* begin,
                               uint64_t* end);
int kavlor_gauss_laguerre_range(uint32_t n, double alpha, double min_weight, uint64_t* begin, uint64_t* end);

/* Reference rule by Newton iteration on the three-term recurrence, O(n^2),
 * into x[0..n-1] and w[0..n-1]; nothing to write for n = 0, KAVLOR_EDOMAIN for
 * n < 0. */
int kavlor_roots_legendre_brute(int32_t n, double* x, double* w);

#ifdef __cplusplus
}
#endif

#endif

/* The requests of consumer.cpp, answered through kavlor's C interface; a call
 * that fails answers "error CODE MESSAGE". The x of a pair of kavlor_glpair
 * comes from a slice of one element, so that it is the library's cos, not this
 * program's. Two more requests give the codes of refused calls: "nulls N"
 * with null pointers, "overlaps N" with outputs that share memory. */
#include <kavlor/kavlor.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*rule_function)(uint32_t n, double* x, double* w);
typedef int (*slice_function)(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w, double* theta);

static void print(const double* values, uint64_t count) {
    uint64_t i;
    for (i = 0; i < count; ++i)
        printf(" %a", values[i]);
}

static int answer_pair(uint32_t n, uint32_t k) {
    double values[3], w;
    int status = kavlor_glpair(n, k, &values[0], &values[1]);
    if (status == KAVLOR_OK)
        status = kavlor_roots_legendre_slice(n, n - k, n - k + 1, &values[2], &w, NULL);
    if (status == KAVLOR_OK)
        print(values, 3);
    return status;
}

static int answer_faithful_pair(uint32_t n, uint32_t k) {
    double values[3];
    int status = kavlor_glpair_faithful(n, k, &values[0], &values[1], &values[2]);
    if (status == KAVLOR_OK)
        print(values, 3);
    return status;
}

static int answer_slice(slice_function slice, uint32_t n, uint64_t begin, uint64_t end) {
    /* A range that is refused must be refused before anything is read or
     * written, so a reversed one gets no arrays at all. */
    const uint64_t count = end > begin ? end - begin : 0;
    double* values = count > 0 ? malloc(3 * count * sizeof *values) : NULL;
    int status = slice(n, begin, end, values, values + count, values + 2 * count);
    if (status == KAVLOR_OK)
        print(values, 3 * count);
    free(values);
    return status;
}

static int answer_rule(rule_function rule, uint64_t n) {
    double* values = n > 0 ? malloc(2 * n * sizeof *values) : NULL;
    int status = rule((uint32_t)n, values, values + n);
    if (status == KAVLOR_OK)
        print(values, 2 * n);
    free(values);
    return status;
}

static int brute(uint32_t n, double* x, double* w) { return kavlor_roots_legendre_brute((int32_t)n, x, w); }

/* The codes of every function given a null array or result where order n has
 * something to write there. */
static void answer_nulls(uint32_t n) {
    double value = 0.0;
    printf(" %d %d %d %d", kavlor_glpair(n, 1, NULL, &value), kavlor_roots_legendre(n, NULL, &value),
           kavlor_roots_legendre_slice(n, 0, n, &value, NULL, NULL),
           kavlor_roots_legendre_brute((int32_t)n, NULL, NULL));
    printf(" %d %d %d", kavlor_glpair_faithful(n, 1, &value, &value, NULL),
           kavlor_gauss_legendre(n, NULL, &value), kavlor_gauss_legendre_slice(n, 0, n, &value, NULL, NULL));
}

/* The codes of every function with several outputs given outputs that share
 * memory: the same array twice, arrays that partly overlap, theta over x or w;
 * then adjacent arrays, which share nothing and are accepted. */
static void answer_overlaps(uint32_t n) {
    double a = 0.0, b = 0.0;
    double* values = malloc((3 * (size_t)n + 1) * sizeof *values);
    if (values == NULL)
        return;
    printf(" %d %d", kavlor_glpair(n, 1, &a, &a), kavlor_glpair_faithful(n, 1, &a, &b, &a));
    printf(" %d %d %d", kavlor_roots_legendre(n, values, values),
           kavlor_roots_legendre(n, values, values + 1), kavlor_gauss_legendre(n, values + 1, values));
    printf(" %d %d %d", kavlor_roots_legendre_slice(n, 0, n, values, values + n - 1, NULL),
           kavlor_roots_legendre_slice(n, 0, n, values, values + n, values + n - 1),
           kavlor_gauss_legendre_slice(n, 0, n, values, values + n, values + 1));
    printf(" %d", kavlor_roots_legendre_brute((int32_t)n, values, values + n - 1));
    printf(" %d %d %d", kavlor_roots_legendre_slice(n, 0, n, values, values + n, values + 2 * n),
           kavlor_gauss_legendre_slice(n, 0, n, values + 2 * n, values + n, values),
           kavlor_roots_legendre_brute((int32_t)n, values + n, values));
    free(values);
}

int main(void) {
    char kind[16];
    int64_t n;
    uint64_t first, second;
    while (scanf("%15s %" SCNd64, kind, &n) == 2) {
        int status = KAVLOR_OK;
        const int pair = (strcmp(kind, "glpair") == 0 || strcmp(kind, "faithful") == 0);
        const int slice = (strcmp(kind, "slice") == 0 || strcmp(kind, "gauss_slice") == 0);
        printf("%s", kind);
        if (pair && scanf("%" SCNu64, &first) == 1)
            status = kind[0] == 'g' ? answer_pair((uint32_t)n, (uint32_t)first)
                                    : answer_faithful_pair((uint32_t)n, (uint32_t)first);
        else if (slice && scanf("%" SCNu64 " %" SCNu64, &first, &second) == 2)
            status = answer_slice(kind[0] == 's' ? kavlor_roots_legendre_slice : kavlor_gauss_legendre_slice,
                                  (uint32_t)n, first, second);
        else if (strcmp(kind, "rule") == 0)
            status = answer_rule(kavlor_roots_legendre, (uint64_t)n);
        else if (strcmp(kind, "gauss") == 0)
            status = answer_rule(kavlor_gauss_legendre, (uint64_t)n);
        else if (strcmp(kind, "brute") == 0)
            status =
                n < 0 ? kavlor_roots_legendre_brute((int32_t)n, NULL, NULL) : answer_rule(brute, (uint64_t)n);
        else if (strcmp(kind, "nulls") == 0)
            answer_nulls((uint32_t)n);
        else if (strcmp(kind, "overlaps") == 0)
            answer_overlaps((uint32_t)n);
        else
            printf(" unknown request");
        if (status != KAVLOR_OK)
            printf(" error %d %s", status, kavlor_strerror(status));
        printf("\n");
    }
    return 0;
}

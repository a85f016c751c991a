// Whole Gauss-Lobatto and Gauss-Radau rules of the faithful evaluation beside
// the faithful Gauss-Legendre rule of the same n, and against Newton's method
// on the three-term recurrence (O(n^2), written here as the usual codes do it).
//
//   bench_fixed_ends [--runs R]      best of R rounds (default 5)
//
// Every figure is the best of R rounds, each round timing every column once,
// all with the library's threads (OpenMP for Newton's loop over the nodes).
//
// Newton's method, in double: x = cos(theta) from the start
//   Lobatto  theta_k = pi (k - 3/4) / (n - 1/2),  k = 2..n-1, on g = P'_{n-1};
//   Radau    theta_k = pi (k - 1/4) / n,          k = 1..n-1, on q = P_{n-1} + P_n,
// (the leading term of the expansion from either end), P_j by the recurrence,
// derivatives by P'_m = m (P_{m-1} - x P_m) / (1 - x^2) and Legendre's equation,
// until the step is below 1e-15 (at most 12 steps); then the weights
// 2 / (n (n - 1) P_{n-1}^2) and (1 - x) / (n^2 P_{n-1}^2).
#include <kavlor/kavlor.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.141592653589793;

// P_m(x) and P_{m-1}(x) by the recurrence.
void Legendre(int m, double x, double& p, double& previous) {
    double p0 = 1.0, p1 = x;
    if (m == 0) {
        p = 1.0, previous = 0.0;
        return;
    }
    for (int j = 2; j <= m; ++j) {
        const double next = ((2.0 * j - 1.0) * x * p1 - (j - 1.0) * p0) / j;
        p0 = p1;
        p1 = next;
    }
    p = p1, previous = p0;
}

// Nodes by increasing x, as kavlor's rules.
void NewtonLobatto(int n, double* x, double* w) {
    const int m = n - 1;
    x[0] = -1.0, x[n - 1] = 1.0;
    w[0] = w[n - 1] = 2.0 / (double(n) * (n - 1));
#pragma omp parallel for schedule(dynamic, 16)
    for (int k = 2; k <= n - 1; ++k) {
        double z = std::cos(Pi * (k - 0.75) / (n - 0.5)), p = 0, q = 0;
        for (int step = 0; step < 12; ++step) {
            Legendre(m, z, p, q);
            const double d1 = m * (q - z * p) / (1.0 - z * z);                    // P'_m
            const double d2 = (2.0 * z * d1 - m * (m + 1.0) * p) / (1.0 - z * z); // P''_m
            const double dz = d1 / d2;
            z -= dz;
            if (std::fabs(dz) < 1e-15)
                break;
        }
        Legendre(m, z, p, q);
        x[n - k] = z;
        w[n - k] = 2.0 / (double(n) * (n - 1) * p * p);
    }
}

void NewtonRadau(int n, double* x, double* w) {
    x[0] = -1.0;
    w[0] = 2.0 / (double(n) * n);
#pragma omp parallel for schedule(dynamic, 16)
    for (int k = 1; k <= n - 1; ++k) {
        double z = std::cos(Pi * (k - 0.25) / n), pn = 0, pm = 0;
        for (int step = 0; step < 12; ++step) {
            double pmm = 0;
            Legendre(n, z, pn, pm);      // P_n, P_{n-1}
            Legendre(n - 1, z, pm, pmm); // P_{n-1}, P_{n-2}
            const double dn = n * (pm - z * pn) / (1.0 - z * z);
            const double dm = (n - 1) * (pmm - z * pm) / (1.0 - z * z);
            const double dz = (pn + pm) / (dn + dm);
            z -= dz;
            if (std::fabs(dz) < 1e-15)
                break;
        }
        Legendre(n, z, pn, pm);
        x[n - k] = z;
        w[n - k] = (1.0 - z) / (double(n) * n * pm * pm);
    }
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F> void Best(double& best, const F& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, Seconds(start));
}

// Newton on the recurrence against the faithful rule at order n: the best times
// (s) and Newton's largest |dx| and relative |dw|.
struct NewtonRow {
    double newton = 1e9;
    double faithful = 1e9;
    double dx = 0;
    double dw = 0;
};

template <class Faithful>
NewtonRow AgainstNewton(int n, int rounds, void (*newton)(int, double*, double*), const Faithful& faithful) {
    std::vector<double> x(n), w(n);
    NewtonRow row;
    for (int r = 0; r < rounds; ++r) {
        Best(row.newton, [&] { newton(n, x.data(), w.data()); });
        Best(row.faithful, [&] { faithful(n); });
    }
    const kavlor::LegendreRule rule = faithful(n);
    for (int i = 0; i < n; ++i)
        row.dx = std::max(row.dx, std::fabs(x[i] - rule.first[i])),
        row.dw = std::max(row.dw, std::fabs(w[i] / rule.second[i] - 1));
    return row;
}

void PrintRow(const char* rule, const NewtonRow& row) {
    std::printf("| %s | %.1f | %.3f | %.0fx | %.1e, %.1e |\n", rule, row.newton * 1e3, row.faithful * 1e3,
                row.newton / row.faithful, row.dx, row.dw);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = std::stoi(argv[2]);
    std::printf("Whole rules, best of %d rounds (ms); ratio to the faithful Gauss-Legendre rule.\n", runs);
    std::printf("| n | Gauss-Legendre | Gauss-Lobatto | Gauss-Radau (-1) | Gauss-Radau (+1) "
                "|\n|---|---|---|---|---|\n");
    for (const std::uint32_t n : {1000000u, 10000000u}) {
        double legendre = 1e9, lobatto = 1e9, radau = 1e9, mirrored = 1e9;
        for (int r = 0; r < runs; ++r) {
            Best(legendre, [&] { kavlor::gauss_legendre(n); });
            Best(lobatto, [&] { kavlor::gauss_lobatto(n); });
            Best(radau, [&] { kavlor::gauss_radau(n); });
            Best(mirrored, [&] { kavlor::gauss_radau(n, kavlor::RadauEnd::Plus); });
        }
        std::printf("| %.0e | %.2f | %.2f (%.2fx) | %.2f (%.2fx) | %.2f (%.2fx) |\n", double(n),
                    legendre * 1e3, lobatto * 1e3, lobatto / legendre, radau * 1e3, radau / legendre,
                    mirrored * 1e3, mirrored / legendre);
    }

    const int n = 10000;
    const int rounds = std::max(1, runs / 2);
    const NewtonRow lobatto = AgainstNewton(n, rounds, NewtonLobatto,
                                            [](std::uint32_t order) { return kavlor::gauss_lobatto(order); });
    const NewtonRow radau =
        AgainstNewton(n, rounds, NewtonRadau, [](std::uint32_t order) { return kavlor::gauss_radau(order); });
    std::printf("\nn = %d: Newton on the recurrence against the faithful rule (ms)\n", n);
    std::printf(
        "| rule | Newton | faithful | speed-up | Newton's max |dx|, max rel dw |\n|---|---|---|---|---|\n");
    PrintRow("Gauss-Lobatto", lobatto);
    PrintRow("Gauss-Radau", radau);
}

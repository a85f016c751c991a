// Prints a 64-bit digest of the bits of whole faithful rules, one line per
// order given on the command line and rule family (Gauss-Legendre, Gauss-Lobatto,
// Gauss-Radau with either end fixed, Gauss-Hermite of either weight function),
// so that builds, instruction-set versions, thread counts and libm variants can
// be compared.
#include <kavlor/kavlor.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// FNV-1a over the bytes of the doubles.
std::uint64_t Digest(const std::vector<double>& values, std::uint64_t hash) {
    for (double value : values) {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (unsigned char byte : bytes)
            hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

using Slice = void (*)(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                       double* theta);

void RadauMinus(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                double* theta) {
    kavlor::gauss_radau_slice(n, kavlor::RadauEnd::Minus, begin, end, x, w, theta);
}
void RadauPlus(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w, double* theta) {
    kavlor::gauss_radau_slice(n, kavlor::RadauEnd::Plus, begin, end, x, w, theta);
}

// Hermite's rules have no angle: x and w, and ln w in its place; the
// physicists' rule with its plain weight, the probabilists' with the scaled one.
void Hermite(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w, double* theta) {
    kavlor::gauss_hermite_slice(n, begin, end, x, w, false, kavlor::WeightForm::Plain);
    kavlor::gauss_hermite_slice(n, begin, end, nullptr, theta, false, kavlor::WeightForm::Log);
}
void HermiteProbabilists(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                         double* theta) {
    kavlor::gauss_hermite_slice(n, begin, end, x, w, true, kavlor::WeightForm::Scaled);
    kavlor::gauss_hermite_slice(n, begin, end, nullptr, theta, true, kavlor::WeightForm::Log);
}

} // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        const auto n = static_cast<std::uint32_t>(std::strtoull(argv[a], nullptr, 10));
        const std::pair<const char*, Slice> families[] = {{"legendre", kavlor::gauss_legendre_slice},
                                                          {"lobatto", kavlor::gauss_lobatto_slice},
                                                          {"radau-a", RadauMinus},
                                                          {"radau-b", RadauPlus},
                                                          {"hermite", Hermite},
                                                          {"hermite-probabilists", HermiteProbabilists}};
        for (const auto& [name, slice] : families) {
            std::vector<double> x(n), w(n), theta(n);
            slice(n, 0, n, x.data(), w.data(), theta.data());
            std::uint64_t hash = 14695981039346656037ull;
            hash = Digest(theta, Digest(w, Digest(x, hash)));
            std::printf("%u %s %016llx\n", n, name, static_cast<unsigned long long>(hash));
        }
    }
    return 0;
}

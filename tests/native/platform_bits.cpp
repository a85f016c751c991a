// Digests of the bits of a fixed set of rules, slices and pairs, by the
// faithful evaluation (Gauss-Legendre; Gauss-Hermite and Gauss-Laguerre as
// "faithful-hermite" and "faithful-laguerre")
// and by the classic one, through the public API only: one
// line "evaluation group digest" per group and evaluation, then one "all"
// line per evaluation. scripts/platforms runs it on every target and thread
// count; the faithful digests must agree everywhere, the classic ones follow
// the platform's libm (sin and cos), which is not the same everywhere.
//
// With a directory argument the values themselves are also written there, one
// file of raw doubles (little-endian on every target) per evaluation and group, so that a
// differing classic digest can be traced to its values.
#include <kavlor/kavlor.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// FNV-1a, 64 bits, over the bytes of the doubles' bit patterns, low byte
// first whatever the machine's byte order.
class Digest {
  public:
    void Add(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 8; ++byte)
            hash_ = (hash_ ^ ((bits >> (8 * byte)) & 0xff)) * 1099511628211ull;
    }
    std::uint64_t Value() const { return hash_; }

  private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// The values of one group, in the order they are made.
struct Group {
    std::string name;
    std::vector<double> values;
};

// Elements [begin, end) of the n-point rule, x then w then theta (or another
// third value), by an evaluation's slice function.
using Slice = void (*)(std::uint32_t, std::uint64_t, std::uint64_t, double*, double*, double*);

void AppendSlice(Slice slice, std::uint32_t n, std::uint64_t begin, std::uint64_t end,
                 std::vector<double>& out) {
    const std::size_t count = static_cast<std::size_t>(end - begin);
    std::vector<double> x(count), w(count), theta(count);
    slice(n, begin, end, x.data(), w.data(), theta.data());
    out.insert(out.end(), x.begin(), x.end());
    out.insert(out.end(), w.begin(), w.end());
    out.insert(out.end(), theta.begin(), theta.end());
}

// Orders up to the end of the tables, every order of the expansion's first
// stretch at a step that meets odd and even orders, and one large rule whose
// parallel loop every thread shares.
std::vector<std::uint32_t> Orders(std::uint32_t first, std::uint32_t last, std::uint32_t step) {
    std::vector<std::uint32_t> orders;
    for (std::uint32_t n = first; n <= last; n += step)
        orders.push_back(n);
    return orders;
}

// Windows of 4096 elements, wide enough for the parallel loop, at the start,
// across the middle and at the end of the largest rules: orders about 2^31,
// where n / 2 crosses 2^30 and the node numbers 2^31, and about 2^32 - 1, the
// largest order there is.
constexpr std::uint64_t Window = 4096;
const std::uint32_t NearTwoTo31[] = {2147483646u, 2147483647u, 2147483648u, 2147483649u};
const std::uint32_t NearTwoTo32[] = {4294967293u, 4294967294u, 4294967295u};

template <std::size_t N>
void AppendWindows(Slice slice, const std::uint32_t (&orders)[N], std::vector<double>& out) {
    for (const std::uint32_t n : orders) {
        AppendSlice(slice, n, 0, Window, out);
        AppendSlice(slice, n, n / 2 - Window / 2, n / 2 + Window / 2, out);
        AppendSlice(slice, n, n - Window, n, out);
    }
}

// Pairs (n, k) spread over the whole domain by a fixed linear congruential
// sequence, with the first, middle and last node of each order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Pairs() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::uint64_t state = 1;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 32);
    };
    for (int i = 0; i < 2000; ++i) {
        // Orders of every size: a draw shifted right by a random amount.
        const std::uint32_t shift = next() % 32;
        const std::uint32_t n = std::max<std::uint32_t>(1, next() >> shift);
        const std::uint32_t k = 1 + next() % n;
        pairs.insert(pairs.end(), {{n, k}, {n, 1}, {n, n / 2 + 1}, {n, n}});
    }
    return pairs;
}

// The groups of one evaluation: its slice function and its single pair as
// {x, weight, theta}.
template <class PairValues> std::vector<Group> Groups(Slice slice, PairValues pair_values) {
    std::vector<Group> groups = {{"whole-1-100", {}}, {"whole-101-3000", {}}, {"whole-1000000", {}},
                                 {"slices-2^31", {}}, {"slices-2^32", {}},    {"pairs", {}}};
    for (const std::uint32_t n : Orders(1, 100, 1))
        AppendSlice(slice, n, 0, n, groups[0].values);
    for (const std::uint32_t n : Orders(101, 3000, 37))
        AppendSlice(slice, n, 0, n, groups[1].values);
    AppendSlice(slice, 1000000, 0, 1000000, groups[2].values);
    AppendWindows(slice, NearTwoTo31, groups[3].values);
    AppendWindows(slice, NearTwoTo32, groups[4].values);
    for (const auto& [n, k] : Pairs()) {
        const std::array<double, 3> values = pair_values(n, k);
        groups[5].values.insert(groups[5].values.end(), values.begin(), values.end());
    }
    return groups;
}

std::vector<Group> Faithful() {
    return Groups(kavlor::gauss_legendre_slice, [](std::uint32_t n, std::uint32_t k) {
        const kavlor::FaithfulPair pair = kavlor::GLPairFaithful(n, k);
        return std::array<double, 3>{pair.x, pair.weight, pair.theta};
    });
}

// Gauss-Hermite has no angle: x, w and ln w in its place; its pairs x, w and ln w.
void HermiteSlice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                  double* logW) {
    kavlor::gauss_hermite_slice(n, begin, end, x, w, false, kavlor::WeightForm::Plain);
    kavlor::gauss_hermite_slice(n, begin, end, nullptr, logW, false, kavlor::WeightForm::Log);
}

std::vector<Group> FaithfulHermite() {
    return Groups(HermiteSlice, [](std::uint32_t n, std::uint32_t k) {
        const kavlor::WeightedNode node = kavlor::GaussHermiteNode(n, k, false);
        return std::array<double, 3>{node.x, node.weight, node.log_weight};
    });
}

// Gauss-Laguerre at alpha = 5/2 (the Bessel zeros of a run-time alpha among
// its smallest nodes), laid out as Gauss-Hermite's.
constexpr double LaguerreAlpha = 2.5;

void LaguerreSlice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                   double* logW) {
    kavlor::gauss_laguerre_slice(n, begin, end, x, w, LaguerreAlpha, kavlor::WeightForm::Plain);
    kavlor::gauss_laguerre_slice(n, begin, end, nullptr, logW, LaguerreAlpha, kavlor::WeightForm::Log);
}

std::vector<Group> FaithfulLaguerre() {
    return Groups(LaguerreSlice, [](std::uint32_t n, std::uint32_t k) {
        const kavlor::WeightedNode node = kavlor::GaussLaguerreNode(n, k, LaguerreAlpha);
        return std::array<double, 3>{node.x, node.weight, node.log_weight};
    });
}

std::vector<Group> Classic() {
    return Groups(kavlor::roots_legendre_slice, [](std::uint32_t n, std::uint32_t k) {
        const kavlor::QuadPair pair = kavlor::GLPair(n, k);
        return std::array<double, 3>{pair.x(), pair.weight, pair.theta};
    });
}

bool Report(const char* evaluation, const std::vector<Group>& groups, const char* directory) {
    Digest all;
    for (const Group& group : groups) {
        Digest digest;
        for (const double value : group.values) {
            digest.Add(value);
            all.Add(value);
        }
        std::printf("%s %s %016llx\n", evaluation, group.name.c_str(),
                    static_cast<unsigned long long>(digest.Value()));
        if (directory == nullptr)
            continue;
        const std::string path = std::string(directory) + "/" + evaluation + "-" + group.name + ".f64";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr ||
            std::fwrite(group.values.data(), sizeof(double), group.values.size(), file) !=
                group.values.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    std::printf("%s all %016llx\n", evaluation, static_cast<unsigned long long>(all.Value()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* directory = argc > 1 ? argv[1] : nullptr;
    const bool written = Report("faithful", Faithful(), directory) &&
                         Report("faithful-hermite", FaithfulHermite(), directory) &&
                         Report("faithful-laguerre", FaithfulLaguerre(), directory) &&
                         Report("classic", Classic(), directory);
    return written ? 0 : 1;
}

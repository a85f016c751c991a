// The Python module _kavlor: argument conversion, result objects and errors
// around the native core. It holds no numerics of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <kavlor/kavlor.hpp>

#include "classic.hpp"
#include "memory.hpp"
#include "newton.hpp"

namespace py = pybind11;

namespace {

constexpr const char* ModuleDoc = "Python bindings for Kavlor (Gauss-Legendre utilities)";

constexpr const char* QuadPairDoc = "\n"
                                    "A single Gauss–Legendre node/weight pair.\n"
                                    "\n"
                                    "Attributes\n"
                                    "----------\n"
                                    "theta : float   – angle in radians  (0 <= theta <= pi)\n"
                                    "weight: float   – quadrature weight\n";

constexpr const char* GLPairDoc = "\n"
                                  "Return the *k*-th Gauss–Legendre node/weight pair for *n* points.\n"
                                  "\n"
                                  "Parameters\n"
                                  "----------\n"
                                  "n : int\n"
                                  "    Quadrature order (number of nodes).\n"
                                  "k : int\n"
                                  "    1-based index of the desired node (1 ≤ k ≤ n).\n"
                                  "\n"
                                  "Returns\n"
                                  "-------\n"
                                  "QuadPair\n";

// "1‑D" and "zero‑copy" carry U+2011 non-breaking hyphens.
constexpr const char* RootsLegendreDoc = "\n"
                                         "Return all Gauss–Legendre nodes and weights for order *n*.\n"
                                         "\n"
                                         "Returns\n"
                                         "-------\n"
                                         "(theta, weight) : tuple(ndarray, ndarray)\n"
                                         "    Two 1‑D NumPy arrays of length *n* (zero‑copy).\n";

constexpr const char* RootsLegendreBruteDoc =
    "Return (x, w) as NumPy arrays for Gauss–Legendre rule of order n.";

// printf's "%f": fixed point, six decimals, every integer digit of a large value.
std::string FixedPoint(double value) {
    const int length = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

kavlor::QuadPair CheckedGLPair(std::uint32_t n, std::uint32_t k) {
    if (n == 0 || k == 0 || k > n)
        throw py::value_error("GLPair(n, k) needs n ≥ 1 and 1 ≤ k ≤ n; got n=" + std::to_string(n) +
                              ", k=" + std::to_string(k));
    return kavlor::GLPair(n, k);
}

// This module's loops run in OpenMP teams, as they always have; the package's
// run on the core's own pool of threads.
constexpr kavlor::detail::Runner Runner = kavlor::detail::Runner::OpenMP;

// Both arrays view the rule in place; the capsule owns it and frees it with
// the last array (or view) that holds it.
py::tuple RootsLegendre(std::uint32_t n) {
    auto rule = std::make_unique<kavlor::LegendreRule>(kavlor::detail::roots_legendre(Runner, n));
    py::capsule owner(rule.get(), [](void* p) { delete static_cast<kavlor::LegendreRule*>(p); });
    kavlor::LegendreRule& held = *rule.release();
    auto view = [&owner](kavlor::Buffer& v) {
        return py::array_t<double>({v.size()}, {sizeof(double)}, v.data(), owner);
    };
    return py::make_tuple(view(held.first), view(held.second));
}

// A new NumPy array with a copy of `values`, copied here: NumPy lets the
// interpreter lock go while it copies a large array, and no call of this module
// may let it go (PYBIND11_MODULE says why).
py::array_t<double> CopyToArray(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

py::tuple RootsLegendreBrute(std::int32_t n) {
    // A negative n wraps to a count beyond any vector's limit.
    const auto count = static_cast<std::size_t>(n);
    if (count > std::vector<double>().max_size())
        throw std::length_error("cannot create std::vector larger than max_size()");
    // Peak: two buffers and the two NumPy copies.
    kavlor::require_memory(4 * static_cast<std::uint64_t>(count) * sizeof(double));
    std::vector<double> x(count);
    std::vector<double> w(count);
    kavlor::detail::roots_legendre_brute_range(Runner, n, 0, (static_cast<std::int64_t>(n) + 1) / 2, x.data(),
                                               w.data(), nullptr, nullptr);
    return py::make_tuple(CopyToArray(x), CopyToArray(w));
}

} // namespace

PYBIND11_MODULE(_kavlor, m) {
    m.doc() = ModuleDoc;
    // This module's calls keep the interpreter lock throughout. A thread that
    // let it go could find the interpreter finalizing when it asks for it back
    // (a daemon thread at exit): CPython 3.12 and 3.13 end such a thread with
    // pthread_exit, whose unwinding through this module's frames aborts the
    // process or frees Python objects without the lock. pybind11 lets the lock
    // go while it looks NumPy's C API up, at its first use: here, at import.
    py::dtype::of<double>();

    py::class_<kavlor::QuadPair>(m, "QuadPair", QuadPairDoc)
        .def(py::init<double, double>(), py::arg("theta"), py::arg("weight"),
             "Create a QuadPair from (theta, weight).")
        .def(py::init<>())
        .def_readonly("theta", &kavlor::QuadPair::theta, "Angle theta of the node (radians).")
        .def_readonly("weight", &kavlor::QuadPair::weight, "Quadrature weight for this node.")
        .def("x", &kavlor::QuadPair::x, "Return cos(theta): the node mapped to x-space.")
        .def("__repr__", [](const kavlor::QuadPair& p) {
            return "<QuadPair theta=" + FixedPoint(p.theta) + ", weight=" + FixedPoint(p.weight) + ">";
        });

    m.def("GLPair", &CheckedGLPair, py::arg("n"), py::arg("k"), GLPairDoc);
    m.def("roots_legendre", &RootsLegendre, py::arg("n"), RootsLegendreDoc);
    m.def("roots_legendre_brute", &RootsLegendreBrute, py::arg("n"), RootsLegendreBruteDoc);
}

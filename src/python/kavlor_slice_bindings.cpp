// The module kavlor._slice: any contiguous slice of a rule, written into new or
// caller-given NumPy arrays with the interpreter lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>

#include <kavlor/kavlor.hpp>

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style>;

// This is 2^32 - 1, the largest std::uint32_t, so an n that passes the check against it survives
// the narrowing cast in the call below unchanged.
constexpr std::uint64_t LargestOrder = 4294967295u;

// The caller's array when given, checked to hold `length` writeable doubles; a new one otherwise.
Array Output(std::optional<Array> given, std::uint64_t length, const char* name) {
    if (!given)
        return Array(static_cast<py::ssize_t>(length));
    // Copying the handle shares the caller's buffer rather than its elements, so what is written
    // through it lands in the caller's own array.
    Array array = *given;
    if (array.ndim() != 1 || static_cast<std::uint64_t>(array.shape(0)) != length)
        throw py::value_error(std::string(name) + " must be a 1-D float64 array of length stop - start = " +
                              std::to_string(length));
    if (!array.writeable())
        throw py::value_error(std::string(name) + " must be writeable");
    return array;
}

py::tuple RootsLegendreSlice(std::int64_t n, std::int64_t start, std::int64_t stop, bool angles,
                             std::optional<Array> x, std::optional<Array> w, std::optional<Array> theta) {
    if (n < 1 || static_cast<std::uint64_t>(n) > LargestOrder)
        throw py::value_error("n must satisfy 1 ≤ n ≤ 4294967295; got n=" + std::to_string(n));
    // Once this holds, stop - start cannot be negative; start == stop passes and gives empty
    // arrays.
    if (start < 0 || start > stop || stop > n)
        throw py::value_error(
            "the slice must satisfy 0 ≤ start ≤ stop ≤ n; got start=" + std::to_string(start) +
            ", stop=" + std::to_string(stop) + ", n=" + std::to_string(n));
    // Giving a theta array asks for the angles even with angles=False, so from here on `angles`
    // alone decides.
    angles = angles || theta.has_value();
    const auto length = static_cast<std::uint64_t>(stop - start);
    // Refuse, as MemoryError, new arrays that cannot fit: with overcommitted memory
    // they would be granted and the process killed while the loop fills them.
    const std::uint64_t created = !x + !w + (angles && !theta);
    // For start=2, stop=5 with x given and angles=True, w and theta are new: 2 * 3 * 8 = 48 bytes.
    // The product cannot overflow, as it stays below 2^37.
    kavlor::require_memory(created * length * sizeof(double));
    Array nodes = Output(x, length, "x");
    Array weights = Output(w, length, "w");
    std::optional<Array> thetas;
    if (angles)
        thetas = Output(theta, length, "theta");
    if (nodes.data() == weights.data() ||
        (thetas && (thetas->data() == nodes.data() || thetas->data() == weights.data())))
        throw py::value_error("x, w and theta must be distinct arrays");

    // Take the raw pointers while the lock is still held, since the loop must not touch Python
    // objects; the local handles keep the buffers alive meanwhile.
    double* xp = nodes.mutable_data();
    double* wp = weights.mutable_data();
    double* tp = thetas ? thetas->mutable_data() : nullptr;
    {
        // The lock is taken back at the end of this block, also when the call throws, so the
        // tuples below and the translation of exceptions run with it held.
        py::gil_scoped_release release;
        kavlor::roots_legendre_slice(static_cast<std::uint32_t>(n), static_cast<std::uint64_t>(start),
                                     static_cast<std::uint64_t>(stop), xp, wp, tp);
    }
    if (thetas)
        return py::make_tuple(nodes, weights, *thetas);
    return py::make_tuple(nodes, weights);
}

} // namespace

PYBIND11_MODULE(_slice, m) {
    m.doc() = "Slices of Gauss–Legendre rules, computed in parallel without the interpreter lock.";
    // Without noconvert, a list or a float32 array would be converted to a temporary, and the
    // results would go there instead of into the caller's array.
    m.def("roots_legendre_slice", &RootsLegendreSlice, py::arg("n"), py::arg("start"), py::arg("stop"),
          py::kw_only(), py::arg("angles") = false, py::arg("x").noconvert() = py::none(),
          py::arg("w").noconvert() = py::none(), py::arg("theta").noconvert() = py::none(),
          "Elements start <= i < stop of the n-point rule, exactly as roots_legendre(n) gives them:\n"
          "(x, w), or (x, w, theta) with angles=True or a theta array. Each output is a new float64\n"
          "array, or the caller's writeable C-contiguous float64 array of length stop - start.");
}

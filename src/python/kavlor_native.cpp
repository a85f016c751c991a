// The module kavlor._native: the core's pairs, whole rules and slices of rules
// for the package kavlor, on CPython's stable ABI. It translates between Python
// and the core and holds no numerics of its own.
//
// Work on more than a few nodes runs with the interpreter lock released, in
// blocks short enough that the calling thread, which takes the lock back between
// blocks to check for signals, answers Ctrl-C within a few hundredths of a second.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#if !defined(_WIN32)
#include <pthread.h>
#include <setjmp.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <kavlor/kavlor.hpp>

#include "memory.hpp"

namespace nb = nanobind;
using namespace nb::literals;

namespace {

constexpr std::int64_t LargestOrder = 4294967295;
// The Newton rule counts in signed 32-bit integers.
constexpr std::int64_t LargestNewtonOrder = 2147483647;

// Below these sizes a call keeps the interpreter lock: its work takes some
// microseconds, which other threads can wait, and the frequent small calls skip
// the hand-over of the lock.
constexpr std::int64_t LockedNodes = 1024;
constexpr std::int64_t LockedNewtonOrder = 64;
// Nodes of the expansion per block: a few milliseconds on two threads, so the
// release of the lock and the start of the parallel loop stay below 1% of a block.
constexpr std::int64_t ExpansionBlock = std::int64_t(1) << 18;
std::string TypeName(nb::handle value) { return nb::type_name(value.type()).c_str(); }

// The value of an integer argument: an int, or anything with __index__. TypeError
// names the argument when it is not an integer; ValueError names it, its value and
// the valid range, which `range()` words, when it lies outside low..high.
template <class Range>
std::int64_t Integer(nb::handle value, const char* name, std::int64_t low, std::int64_t high, Range range) {
    // An int is read as it is, without a new reference: this is every call's path.
    nb::handle index = value;
    nb::object converted;
    if (!PyLong_Check(value.ptr())) {
        if (!PyIndex_Check(value.ptr()))
            throw nb::type_error((std::string(name) + " must be an integer; got " + TypeName(value)).c_str());
        converted = nb::steal(PyNumber_Index(value.ptr()));
        if (!converted.is_valid())
            throw nb::python_error();
        index = converted;
    }
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (result == -1 && PyErr_Occurred())
        throw nb::python_error();
    if (overflow != 0 || result < low || result > high)
        throw nb::value_error(
            (std::string(name) + " must satisfy " + range() + "; got " + name + "=" + nb::str(index).c_str())
                .c_str());
    return result;
}

std::string OrderRange() { return "1 ≤ n ≤ " + std::to_string(LargestOrder); }

// A yes-or-no argument: True or False, or NumPy's np.True_ or np.False_. TypeError
// naming the argument for anything else, whose truth is no answer (the string "no"
// is true). The words of kavlor's Python checks.
bool Flag(nb::handle value, const char* name) {
    if (PyBool_Check(value.ptr()))
        return value.ptr() == Py_True;
    // NumPy is imported only here, off the path of a plain bool.
    const nb::object numpy_bool = nb::module_::import_("numpy").attr("bool_");
    const int numpy_flag = PyObject_IsInstance(value.ptr(), numpy_bool.ptr());
    if (numpy_flag < 0)
        throw nb::python_error();
    if (numpy_flag == 0)
        throw nb::type_error((std::string(name) + " must be True or False; got " + TypeName(value)).c_str());
    const int truth = PyObject_IsTrue(value.ptr());
    if (truth < 0)
        throw nb::python_error();
    return truth == 1;
}

// A string argument that names one of `choices`: the index of that choice. TypeError
// unless it is a str, ValueError naming it and the choices otherwise, in the words of
// kavlor's Python checks. The string is compared as it is, not converted to UTF-8,
// which a lone surrogate (U+D800 to U+DFFF) cannot be.
std::size_t Choice(nb::handle value, const char* name, std::initializer_list<const char*> choices) {
    if (PyUnicode_Check(value.ptr())) {
        std::size_t index = 0;
        for (const char* choice : choices) {
            if (PyUnicode_CompareWithASCIIString(value.ptr(), choice) == 0)
                return index;
            ++index;
        }
    }
    std::string words;
    std::size_t index = 0;
    for (const char* choice : choices) {
        const char* separator = index == 0 ? "" : index + 1 == choices.size() ? " or " : ", ";
        words += std::string(separator) + "'" + choice + "'";
        ++index;
    }
    const std::string must = std::string(name) + " must be " + words + "; got ";
    if (!PyUnicode_Check(value.ptr()))
        throw nb::type_error((must + TypeName(value)).c_str());
    throw nb::value_error((must + name + "=" + nb::repr(value).c_str()).c_str());
}

// Python's repr of a float: the shortest decimal that reads back as the same
// double, fixed-point for decimal exponents -4 to 15 and scientific otherwise.
std::string FloatRepr(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    // Such as "-1.25e-05": at least two exponent digits, as Python writes them.
    const std::string scientific(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = scientific.find('e');
    const int exponent = std::stoi(scientific.substr(e + 1));
    if (exponent < -4 || exponent > 15)
        return scientific;
    const bool negative = std::signbit(value);
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    std::string text = negative ? "-" : "";
    if (exponent < 0)
        return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto integral = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integral)
        return text + digits + std::string(integral - digits.size(), '0') + ".0";
    return text + digits.substr(0, integral) + "." + digits.substr(integral);
}

// Whether a buffer's format is a double in the machine's byte order: NumPy
// writes "d", or "=d" for an array whose data is not aligned.
bool NativeFloat64(const char* format) {
    if (format == nullptr)
        return false;
    if (*format == '@' || *format == '=')
        ++format;
    return std::strcmp(format, "d") == 0;
}

// A buffer exported by a Python object, released when this goes out of scope:
// also when the constructor of an object holding it throws, since the members
// built so far are destroyed then, while that object's own destructor is not run.
class HeldBuffer {
  public:
    HeldBuffer() = default;
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    ~HeldBuffer() {
        if (held_)
            PyBuffer_Release(&view_);
    }

    // Whether `object` exported a buffer of the kind `flags` asks for; its
    // error is cleared when it did not.
    bool Hold(nb::handle object, int flags) {
        held_ = PyObject_GetBuffer(object.ptr(), &view_, flags) == 0;
        if (!held_)
            PyErr_Clear();
        return held_;
    }
    const Py_buffer& view() const { return view_; }

  private:
    Py_buffer view_{};
    bool held_ = false;
};

// A float64 NumPy array that a call writes into, held until the call ends so
// that its memory stays where the fill writes. The reference keeps the array
// alive and the buffer export keeps an np.memmap's mapping open (its close()
// refuses while a buffer is exported). NumPy's resize looks at neither: with
// refcheck=False it frees the memory of an array that other code still
// exports. It does refuse an array that has a weak reference, so a caller's
// array is also held by one: `x.resize(...)` from another thread during the
// fill raises ValueError instead of freeing memory that is being written.
class Output {
  public:
    // A new array of `length` elements when `given` is None; otherwise the
    // caller's array, refused unless it can take `length` doubles in place.
    // A refusal releases everything taken so far.
    Output(nb::handle given, const char* name, std::int64_t length) {
        nb::module_ numpy = nb::module_::import_("numpy");
        array_ = given.is_none() ? numpy.attr("empty")(length) : nb::borrow(given);
        if (!nb::isinstance(array_, numpy.attr("ndarray")))
            Refuse(nb::type_error, name, "must be a NumPy array of float64 or None; got " + TypeName(array_));
        if (!given.is_none())
            resizeGuard_ = nb::weakref(array_);
        if (!buffer_.Hold(array_, PyBUF_RECORDS_RO))
            Refuse(nb::type_error, name, "must have dtype float64; got " + Text(array_.attr("dtype")));
        const Py_buffer& view = buffer_.view();
        if (!NativeFloat64(view.format) || view.itemsize != sizeof(double))
            Refuse(nb::type_error, name,
                   "must have dtype float64 in the machine's byte order; got " + Text(array_.attr("dtype")));
        if (view.ndim != 1 || view.shape[0] != length)
            Refuse(nb::value_error, name,
                   "must be 1-D of length stop - start = " + std::to_string(length) + "; got shape " +
                       Text(array_.attr("shape")));
        if (length > 1 && view.strides[0] != static_cast<Py_ssize_t>(sizeof(double)))
            Refuse(nb::value_error, name,
                   "must be contiguous; got a stride of " + std::to_string(view.strides[0]) + " bytes");
        const auto address = reinterpret_cast<std::uintptr_t>(view.buf);
        if (address % alignof(double) != 0)
            Refuse(nb::value_error, name,
                   "must be aligned to " + std::to_string(alignof(double)) + " bytes; its address is " +
                       std::to_string(address % alignof(double)) + " mod " + std::to_string(alignof(double)));
        if (view.readonly)
            Refuse(nb::value_error, name, "must be writeable");
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    double* data() const { return static_cast<double*>(buffer_.view().buf); }
    const nb::object& array() const { return array_; }

    // Whether the two outputs, `length` doubles each, share any byte.
    bool Overlaps(const Output& other, std::int64_t length) const {
        const auto bytes = static_cast<std::uintptr_t>(length) * sizeof(double);
        const auto a = reinterpret_cast<std::uintptr_t>(data());
        const auto b = reinterpret_cast<std::uintptr_t>(other.data());
        return length > 0 && a < b + bytes && b < a + bytes;
    }

  private:
    using Error = decltype(&nb::value_error);
    [[noreturn]] static void Refuse(Error error, const char* name, const std::string& reason) {
        throw error((std::string(name) + " " + reason).c_str());
    }
    static std::string Text(nb::handle value) { return nb::str(value).c_str(); }

    // Destroyed in the reverse order: the buffer is released first, then the
    // weak reference, then the array.
    nb::object array_;
    nb::object resizeGuard_;
    HeldBuffer buffer_;
};

#if defined(__GLIBC__)
extern "C" {
// What glibc's pthread_cleanup_push and pthread_cleanup_pop call in C: they
// register a jump buffer that the unwinding of pthread_exit jumps back to.
void __pthread_register_cancel(__pthread_unwind_buf_t* buffer);
void __pthread_unregister_cancel(__pthread_unwind_buf_t* buffer);
}
#endif

[[noreturn]] void SleepUntilTheProcessEnds() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}

// Takes the interpreter lock back on a thread that released it.
//
// A daemon thread may ask for it while the interpreter finalizes at exit.
// CPython 3.12 and 3.13 then end the thread with pthread_exit (3.14 lets it
// hang), and on glibc pthread_exit unwinds the stack as an exception would:
// through this module's frames it would call std::terminate at a noexcept one
// (such as a destructor that takes the lock back), run destructors that free
// Python objects without the lock, or, where the module carries an unwinder of
// its own (LLVM's libunwind, linked by zig), crash in it. Such a thread is
// therefore caught before any frame of this module unwinds, and sleeps until
// the process ends: the call's arrays and the pool's loop stay as they are.
void TakeLockBack(PyThreadState* state) {
#if defined(__GLIBC__)
    // pthread_cleanup_push as glibc expands it in C; in C++ it expands to a
    // destructor, which only the unwinding would reach. The unwinding consults
    // glibc before each frame, and glibc jumps back here when it reaches this one.
    __pthread_unwind_buf_t exiting;
    if (__sigsetjmp(reinterpret_cast<__jmp_buf_tag*>(exiting.__cancel_jmp_buf), 0) != 0)
        SleepUntilTheProcessEnds();
    __pthread_register_cancel(&exiting);
    PyEval_RestoreThread(state);
    __pthread_unregister_cancel(&exiting);
#elif !defined(_WIN32)
    // Elsewhere pthread_exit calls the cleanup handlers without unwinding.
    pthread_cleanup_push([](void*) { SleepUntilTheProcessEnds(); }, nullptr);
    PyEval_RestoreThread(state);
    pthread_cleanup_pop(0);
#else
    PyEval_RestoreThread(state);
#endif
}

// The interpreter lock, released while this object lives, around work that
// touches no Python object; the core's worker threads never touch one either.
class LockReleased {
  public:
    LockReleased() : state_(PyEval_SaveThread()) {}
    ~LockReleased() { TakeLockBack(state_); }
    LockReleased(const LockReleased&) = delete;
    LockReleased& operator=(const LockReleased&) = delete;

    // Whether no signal handler has raised (Ctrl-C's KeyboardInterrupt above
    // all), asked with the lock held for the moment. For the core's keep_going
    // on the calling thread.
    static bool NoSignalPending(void* released) {
        auto& self = *static_cast<LockReleased*>(released);
        TakeLockBack(self.state_);
        const bool none = PyErr_CheckSignals() == 0;
        self.state_ = PyEval_SaveThread();
        return none;
    }

  private:
    PyThreadState* state_;
};

// Runs fill(first, last) over begin..end in blocks of `block`, with the
// interpreter lock released unless `locked`. Between blocks the lock is taken
// back and signals are checked: Ctrl-C raises KeyboardInterrupt there, and the
// call's new arrays are dropped with the exception.
template <class Fill>
void InBlocks(std::int64_t begin, std::int64_t end, std::int64_t block, bool locked, Fill fill) {
    if (locked) {
        fill(begin, end);
        return;
    }
    for (std::int64_t first = begin; first < end; first += block) {
        const std::int64_t last = std::min(end, first + block);
        {
            const LockReleased unlocked;
            fill(first, last);
        }
        if (PyErr_CheckSignals() != 0)
            throw nb::python_error();
    }
}

// The core's slice functions of the classic evaluation.
using CoreSlice = void (*)(std::uint32_t, std::uint64_t, std::uint64_t, double*, double*, double*);

// Elements start..stop of the rule of order n, bit for bit those of the whole rule:
// slice(n, first, last, x, w, theta) as the core's slice functions take them.
template <class Slice>
void FillSlice(Slice slice, std::int64_t n, std::int64_t start, std::int64_t stop, double* x, double* w,
               double* theta) {
    InBlocks(start, stop, ExpansionBlock, stop - start < LockedNodes,
             [&](std::int64_t first, std::int64_t last) {
                 const std::int64_t offset = first - start;
                 slice(static_cast<std::uint32_t>(n), static_cast<std::uint64_t>(first),
                       static_cast<std::uint64_t>(last), x != nullptr ? x + offset : nullptr, w + offset,
                       theta != nullptr ? theta + offset : nullptr);
             });
}

// Elements start..stop, as FillSlice, of a rule whose element j below the
// middle (j < n/2) is element n - 1 - j mirrored: -x, the same weight, bit for
// bit. The core mirrors within one call, but the blocks of FillSlice are calls
// of their own, so here the elements at or above the middle are filled first,
// then each one below whose mirror image is among them copied, and the rest
// filled by the core.
template <class Slice>
void FillMirroredSlice(Slice slice, std::int64_t n, std::int64_t start, std::int64_t stop, double* x,
                       double* w) {
    const auto fill = [&](std::int64_t first, std::int64_t last) {
        if (first < last)
            FillSlice(slice, n, first, last, x != nullptr ? x + (first - start) : nullptr,
                      w + (first - start), nullptr);
    };
    const std::int64_t half = n / 2;
    const std::int64_t upper = std::max(start, half);
    const std::int64_t lowerEnd = std::min(stop, half);
    fill(upper, stop);
    // Elements j < lowerEnd whose mirror image n - 1 - j lies in upper..stop.
    const std::int64_t copyFirst = std::max(start, n - stop);
    const std::int64_t copyLast = std::min(lowerEnd, n - upper);
    if (copyFirst >= copyLast) {
        fill(start, lowerEnd);
        return;
    }
    InBlocks(copyFirst, copyLast, ExpansionBlock, copyLast - copyFirst < LockedNodes,
             [&](std::int64_t first, std::int64_t last) {
                 for (std::int64_t j = first; j < last; ++j) {
                     const std::int64_t i = n - 1 - j;
                     if (x != nullptr)
                         x[j - start] = -x[i - start];
                     w[j - start] = w[i - start];
                 }
             });
    fill(start, copyFirst);
    fill(copyLast, lowerEnd);
}

kavlor::QuadPair GLPair(nb::handle n_arg, nb::handle k_arg) {
    const std::int64_t n = Integer(n_arg, "n", 1, LargestOrder, OrderRange);
    const std::int64_t k = Integer(k_arg, "k", 1, n, [n] { return "1 ≤ k ≤ n = " + std::to_string(n); });
    return kavlor::GLPair(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(k));
}

nb::tuple RootsLegendre(nb::handle n_arg) {
    const std::int64_t n =
        Integer(n_arg, "n", 0, LargestOrder, [] { return "0 ≤ n ≤ " + std::to_string(LargestOrder); });
    // Raised before NumPy grants memory that overcommit would let the loop die in.
    kavlor::require_memory(2 * static_cast<std::uint64_t>(n) * sizeof(double));
    const Output x(nb::none(), "x", n);
    const Output w(nb::none(), "w", n);
    FillSlice(kavlor::roots_legendre_slice, n, 0, n, x.data(), w.data(), nullptr);
    return nb::make_tuple(x.array(), w.array());
}

nb::tuple RootsLegendreBrute(nb::handle n_arg) {
    const std::int64_t n = Integer(n_arg, "n", 0, LargestNewtonOrder,
                                   [] { return "0 ≤ n ≤ " + std::to_string(LargestNewtonOrder); });
    kavlor::require_memory(2 * static_cast<std::uint64_t>(n) * sizeof(double));
    const Output x(nb::none(), "x", n);
    const Output w(nb::none(), "w", n);
    // The core finds the roots of the lower half and writes each with its mirror.
    // A pass of the recurrence over a few roots can take seconds at large n, so
    // the core itself asks, every few milliseconds, whether Ctrl-C was pressed.
    const std::int64_t half = (n + 1) / 2;
    bool complete = true;
    if (n < LockedNewtonOrder) {
        kavlor::roots_legendre_brute_range(static_cast<std::int32_t>(n), 0, half, x.data(), w.data());
    } else {
        LockReleased unlocked;
        complete = kavlor::roots_legendre_brute_range(static_cast<std::int32_t>(n), 0, half, x.data(),
                                                      w.data(), LockReleased::NoSignalPending, &unlocked);
    }
    if (!complete || PyErr_CheckSignals() != 0)
        throw nb::python_error();
    return nb::make_tuple(x.array(), w.array());
}

// The order of a rule, smallest ≤ n ≤ largest.
std::int64_t Order(nb::handle n_arg, std::int64_t smallest, std::int64_t largest) {
    return Integer(n_arg, "n", smallest, largest, [smallest, largest] {
        return std::to_string(smallest) + " ≤ n ≤ " + std::to_string(largest);
    });
}

// Element k of a rule of order n, 0 ≤ k ≤ n - 1 in increasing x.
std::int64_t ElementIndex(std::int64_t n, nb::handle k_arg) {
    return Integer(k_arg, "k", 0, n - 1, [n] { return "0 ≤ k ≤ n - 1 = " + std::to_string(n - 1); });
}

// The range start..stop of the n-point rule that a slice call names.
struct SliceRange {
    std::int64_t n;
    std::int64_t start;
    std::int64_t stop;
    std::int64_t length() const { return stop - start; }
};

// `smallest` and `largest` are the rule family's least and greatest orders.
SliceRange ReadSliceRange(nb::handle n_arg, nb::handle start_arg, nb::handle stop_arg, std::int64_t smallest,
                          std::int64_t largest = LargestOrder) {
    const std::int64_t n = Order(n_arg, smallest, largest);
    const std::int64_t start =
        Integer(start_arg, "start", 0, n, [n] { return "0 ≤ start ≤ n = " + std::to_string(n); });
    const std::int64_t stop = Integer(stop_arg, "stop", start, n, [n, start] {
        return "start ≤ stop ≤ n, here " + std::to_string(start) + " ≤ stop ≤ " + std::to_string(n);
    });
    return {n, start, stop};
}

// Raised before NumPy grants memory that overcommit would let the loop die in:
// `created` new arrays of the slice's length.
void RequireArrays(int created, const SliceRange& range) {
    kavlor::require_memory(static_cast<std::uint64_t>(created) * static_cast<std::uint64_t>(range.length()) *
                           sizeof(double));
}

// The outputs of a slice call: x unless the angles take the nodes' place, w, and
// theta with the angles; each the caller's array or a new one.
struct SliceOutputs {
    std::optional<Output> x;
    std::optional<Output> w;
    std::optional<Output> theta;

    // Checks every argument before it makes an array: the range, the flags, then
    // the arrays given.
    SliceOutputs(const SliceRange& range, bool nodes, bool angles, nb::handle x_arg, nb::handle w_arg,
                 nb::handle theta_arg) {
        RequireArrays(
            int(nodes && x_arg.is_none()) + int(w_arg.is_none()) + int(angles && theta_arg.is_none()), range);
        if (nodes)
            x.emplace(x_arg, "x", range.length());
        w.emplace(w_arg, "w", range.length());
        if (angles)
            theta.emplace(theta_arg, "theta", range.length());
        // Overlapping outputs would be written by two loops at once.
        const std::int64_t length = range.length();
        if (x && x->Overlaps(*w, length))
            throw nb::value_error("x and w share memory; each output needs memory of its own");
        if (x && theta && theta->Overlaps(*x, length))
            throw nb::value_error("x and theta share memory; each output needs memory of its own");
        if (theta && theta->Overlaps(*w, length))
            throw nb::value_error("w and theta share memory; each output needs memory of its own");
    }

    template <class Slice> void Fill(Slice slice, const SliceRange& range) const {
        FillSlice(slice, range.n, range.start, range.stop, x ? x->data() : nullptr, w->data(),
                  theta ? theta->data() : nullptr);
    }

    // (x, w), (x, w, theta), or (theta, w) where the angles took the nodes' place.
    nb::tuple Result() const {
        if (!x)
            return nb::make_tuple(theta->array(), w->array());
        if (theta)
            return nb::make_tuple(x->array(), w->array(), theta->array());
        return nb::make_tuple(x->array(), w->array());
    }
};

// A slice of the classic rule.
template <CoreSlice Slice>
nb::tuple SliceOf(nb::handle n_arg, nb::handle start_arg, nb::handle stop_arg, nb::handle angles_arg,
                  nb::handle x_arg, nb::handle w_arg, nb::handle theta_arg) {
    const SliceRange range = ReadSliceRange(n_arg, start_arg, stop_arg, 1);
    const bool angles = Flag(angles_arg, "angles") || !theta_arg.is_none();
    const SliceOutputs outputs(range, true, angles, x_arg, w_arg, theta_arg);
    outputs.Fill(Slice, range);
    return outputs.Result();
}

// Raises MemoryError unless `bytes` more can be held at once: for callers that
// know their peak better than any one array does.
void RequireMemory(nb::handle bytes_arg) {
    const std::int64_t bytes = Integer(bytes_arg, "bytes", 0, std::numeric_limits<std::int64_t>::max(),
                                       [] { return std::string("bytes ≥ 0"); });
    kavlor::require_memory(static_cast<std::uint64_t>(bytes));
}

// One node of a rule from the faithful evaluation, as the package's Python
// type Node: the node x, its weight w and its angle theta (x = cos(theta) up
// to x's own rounding). The type of every rule family's single nodes.
struct Node {
    double x;
    double w;
    double theta;
};

// Element k of a rule of order n, 0 ≤ k ≤ n - 1 in increasing x, is node n - k of the
// core's numbering by increasing angle.
std::uint32_t CoreNodeNumber(std::int64_t n, nb::handle k_arg) {
    return static_cast<std::uint32_t>(n - ElementIndex(n, k_arg));
}

// --- The faithful rule families, one row each

// The numbers by which Python names a family: kavlor._native.Family.
enum class Family : int { Legendre, Lobatto, Radau };

using End = kavlor::RadauEnd;

// A family: its name, its least order, whether one end of [-1, 1] is chosen as a
// node (Gauss-Radau's end "a" or "b"), and its core functions, each taking that
// end, which a family without one ignores. A family with parameters (alpha for
// Gauss-Laguerre, alpha and beta for Gauss-Jacobi) adds them here and to the row.
struct FamilyRow {
    Family family;
    const char* name;
    std::int64_t smallestOrder;
    bool hasEnd;
    kavlor::FaithfulPair (*node)(std::uint32_t n, std::uint32_t k, End end);
    void (*slice)(std::uint32_t n, End end, std::uint64_t begin, std::uint64_t stop, double* x, double* w,
                  double* theta);
    void (*barycentric)(std::uint32_t n, End end, std::uint64_t begin, std::uint64_t stop, double* lambda);
};

constexpr FamilyRow Families[] = {
    {Family::Legendre, "legendre", 1, false,
     [](std::uint32_t n, std::uint32_t k, End) { return kavlor::GLPairFaithful(n, k); },
     [](std::uint32_t n, End, std::uint64_t begin, std::uint64_t stop, double* x, double* w, double* theta) {
         kavlor::gauss_legendre_slice(n, begin, stop, x, w, theta);
     },
     [](std::uint32_t n, End, std::uint64_t begin, std::uint64_t stop, double* lambda) {
         kavlor::gauss_legendre_barycentric(n, begin, stop, lambda);
     }},
    {Family::Lobatto, "lobatto", 2, false,
     [](std::uint32_t n, std::uint32_t k, End) { return kavlor::GaussLobattoNode(n, k); },
     [](std::uint32_t n, End, std::uint64_t begin, std::uint64_t stop, double* x, double* w, double* theta) {
         kavlor::gauss_lobatto_slice(n, begin, stop, x, w, theta);
     },
     [](std::uint32_t n, End, std::uint64_t begin, std::uint64_t stop, double* lambda) {
         kavlor::gauss_lobatto_barycentric(n, begin, stop, lambda);
     }},
    {Family::Radau, "radau", 1, true, kavlor::GaussRadauNode, kavlor::gauss_radau_slice,
     kavlor::gauss_radau_barycentric},
};

constexpr std::size_t FamilyCount = sizeof Families / sizeof Families[0];

// The row of the family that Python names by its Family value (an int).
const FamilyRow& FamilyOf(nb::handle family_arg) {
    const std::int64_t last = static_cast<std::int64_t>(FamilyCount) - 1;
    const std::int64_t index = Integer(family_arg, "family", 0, last, [last] {
        return "0 ≤ family ≤ " + std::to_string(last) + " (a kavlor._native.Family)";
    });
    return Families[index];
}

// The fixed end of a family that has one: "a" (x = -1 on [-1, 1]) or "b", "a" where
// the call left it out (a null handle). A family without one takes None only.
End EndOf(const FamilyRow& row, nb::handle end_arg) {
    if (!end_arg.is_valid())
        return End::Minus;
    if (!row.hasEnd) {
        if (!end_arg.is_none())
            throw nb::type_error((std::string("the ") + row.name +
                                  " rule has no end to fix; got end=" + nb::repr(end_arg).c_str())
                                     .c_str());
        return End::Minus;
    }
    return Choice(end_arg, "end", {"a", "b"}) == 0 ? End::Minus : End::Plus;
}

// Element k of a family's rule of order n: k is checked before the end.
// Inlined into each row's entry, where the row is a constant and its node function a direct call.
#if defined(_MSC_VER)
__forceinline
#else
__attribute__((always_inline)) inline
#endif
    Node NodeOfRow(const FamilyRow& row, nb::handle n_arg, nb::handle k_arg, nb::handle end_arg) {
    const std::int64_t n = Order(n_arg, row.smallestOrder, LargestOrder);
    const std::uint32_t node = CoreNodeNumber(n, k_arg);
    const kavlor::FaithfulPair pair = row.node(static_cast<std::uint32_t>(n), node, EndOf(row, end_arg));
    return Node{pair.x, pair.weight, pair.theta};
}

Node RuleNode(nb::handle family_arg, nb::handle n_arg, nb::handle k_arg, nb::handle end_arg) {
    return NodeOfRow(FamilyOf(family_arg), n_arg, k_arg, end_arg);
}

// Elements start..stop of a family's rule: (x, w), (x, w, theta) with the angles,
// or (theta, w) without the nodes, which are then neither made nor computed.
nb::tuple SliceOfRow(const FamilyRow& row, nb::handle n_arg, nb::handle start_arg, nb::handle stop_arg,
                     nb::handle end_arg, nb::handle angles_arg, nb::handle nodes_arg, nb::handle x_arg,
                     nb::handle w_arg, nb::handle theta_arg) {
    const SliceRange range = ReadSliceRange(n_arg, start_arg, stop_arg, row.smallestOrder);
    const End end = EndOf(row, end_arg);
    const bool nodes = Flag(nodes_arg, "nodes");
    const bool angles = Flag(angles_arg, "angles") || !theta_arg.is_none() || !nodes;
    if (!nodes && !x_arg.is_none())
        throw nb::value_error("x must be None without the nodes (nodes=False)");
    const SliceOutputs outputs(range, nodes, angles, x_arg, w_arg, theta_arg);
    outputs.Fill([&row, end](std::uint32_t n, std::uint64_t begin, std::uint64_t stop, double* x, double* w,
                             double* theta) { row.slice(n, end, begin, stop, x, w, theta); },
                 range);
    return outputs.Result();
}

nb::tuple RuleSlice(nb::handle family_arg, nb::handle n_arg, nb::handle start_arg, nb::handle stop_arg,
                    nb::handle end_arg, nb::handle angles_arg, nb::handle nodes_arg, nb::handle x_arg,
                    nb::handle w_arg, nb::handle theta_arg) {
    return SliceOfRow(FamilyOf(family_arg), n_arg, start_arg, stop_arg, end_arg, angles_arg, nodes_arg, x_arg,
                      w_arg, theta_arg);
}

// The barycentric weights of elements start..stop of a family's rule, in a new array.
nb::object BarycentricSlice(nb::handle family_arg, nb::handle n_arg, nb::handle start_arg,
                            nb::handle stop_arg, nb::handle end_arg) {
    const FamilyRow& row = FamilyOf(family_arg);
    const SliceRange range = ReadSliceRange(n_arg, start_arg, stop_arg, row.smallestOrder);
    const End end = EndOf(row, end_arg);
    RequireArrays(1, range);
    const Output lambda(nb::none(), "lambda", range.length());
    FillSlice([&row, end](std::uint32_t n, std::uint64_t begin, std::uint64_t stop, double*, double* w,
                          double*) { row.barycentric(n, end, begin, stop, w); },
              range.n, range.start, range.stop, nullptr, lambda.data(), nullptr);
    return lambda.array();
}

// --- Each family's public functions, gauss_<name>_node and gauss_<name>_slice
//
// One entry of each kind serves every row of Families, instantiated for the row so
// that a call reaches its row without looking it up. Their docstrings are the
// numpydoc that kavlor._docstrings assembles from the sections every family shares
// and the row's own text (nanobind keeps its own copy of each string).

// The public names and Python signatures of a family's functions.
std::string NodeName(const FamilyRow& row) { return std::string("gauss_") + row.name + "_node"; }
std::string SliceName(const FamilyRow& row) { return std::string("gauss_") + row.name + "_slice"; }
std::string NodeSignature(const FamilyRow& row) {
    return "def " + NodeName(row) +
           (row.hasEnd ? "(n: int, k: int, *, end: str = 'a')" : "(n: int, k: int)") + " -> Node";
}
std::string SliceSignature(const FamilyRow& row) {
    return "def " + SliceName(row) + "(n: int, start: int, stop: int, *, " +
           (row.hasEnd ? "end: str = 'a', " : "") +
           "angles: bool = False, x: numpy.ndarray | None = None, w: numpy.ndarray | None = None, "
           "theta: numpy.ndarray | None = None) -> tuple[numpy.ndarray, ...]";
}

template <std::size_t Row>
void DefineFamilyFunctions(nb::module_& m, const nb::module_& texts, const nb::module_& docstrings) {
    constexpr const FamilyRow& row = Families[Row];
    const nb::object family =
        texts.attr("describe")(nb::cast(row.family), row.name, row.smallestOrder, row.hasEnd);
    const std::string node_doc = nb::cast<std::string>(docstrings.attr("node_doc")(family));
    const std::string slice_doc = nb::cast<std::string>(docstrings.attr("slice_doc")(family));
    const std::string node_name = NodeName(row), slice_name = SliceName(row);
    const std::string node_signature = NodeSignature(row), slice_signature = SliceSignature(row);
    if constexpr (row.hasEnd) {
        m.def(
            node_name.c_str(),
            [](nb::handle n, nb::handle k, nb::handle end) { return NodeOfRow(Families[Row], n, k, end); },
            "n"_a.none(), "k"_a.none(), nb::kw_only(), "end"_a.none() = "a", nb::sig(node_signature.c_str()),
            node_doc.c_str());
        m.def(
            slice_name.c_str(),
            [](nb::handle n, nb::handle start, nb::handle stop, nb::handle end, nb::handle angles,
               nb::handle x, nb::handle w, nb::handle theta) {
                return SliceOfRow(Families[Row], n, start, stop, end, angles, Py_True, x, w, theta);
            },
            "n"_a.none(), "start"_a.none(), "stop"_a.none(), nb::kw_only(), "end"_a.none() = "a",
            "angles"_a.none() = false, "x"_a.none() = nb::none(), "w"_a.none() = nb::none(),
            "theta"_a.none() = nb::none(), nb::sig(slice_signature.c_str()), slice_doc.c_str());
    } else {
        m.def(
            node_name.c_str(),
            [](nb::handle n, nb::handle k) { return NodeOfRow(Families[Row], n, k, nb::none()); },
            "n"_a.none(), "k"_a.none(), nb::sig(node_signature.c_str()), node_doc.c_str());
        m.def(
            slice_name.c_str(),
            [](nb::handle n, nb::handle start, nb::handle stop, nb::handle angles, nb::handle x, nb::handle w,
               nb::handle theta) {
                return SliceOfRow(Families[Row], n, start, stop, nb::none(), angles, Py_True, x, w, theta);
            },
            "n"_a.none(), "start"_a.none(), "stop"_a.none(), nb::kw_only(), "angles"_a.none() = false,
            "x"_a.none() = nb::none(), "w"_a.none() = nb::none(), "theta"_a.none() = nb::none(),
            nb::sig(slice_signature.c_str()), slice_doc.c_str());
    }
}

template <std::size_t... Rows> void DefineFamilyFunctions(nb::module_& m, std::index_sequence<Rows...>) {
    const nb::module_ texts = nb::module_::import_("kavlor._family_texts");
    const nb::module_ docstrings = nb::module_::import_("kavlor._docstrings");
    (DefineFamilyFunctions<Rows>(m, texts, docstrings), ...);
}

// --- Rules on infinite intervals: Gauss-Hermite and generalised Gauss-Laguerre
//
// Their nodes have no angle; each weight comes three ways (kavlor::WeightedNode).
// Nodes are numbered k = 0..n-1 by increasing x in Python, k + 1 in the core.

// A real argument: a float, an int or anything with __float__ or __index__ (not a
// bool, whose truth is no number), finite and above `low` (or, `inclusive`, at
// least `low`).
double RealAbove(nb::handle value, const char* name, double low, bool inclusive = false) {
    const auto notReal = [&] {
        return nb::type_error((std::string(name) + " must be a real number; got " + TypeName(value)).c_str());
    };
    if (PyBool_Check(value.ptr()))
        throw notReal();
    const double real = PyFloat_AsDouble(value.ptr());
    if (real == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError))
            throw nb::python_error();
        PyErr_Clear();
        throw notReal();
    }
    if (!(std::isfinite(real) && (real > low || (inclusive && real == low))))
        throw nb::value_error((std::string(name) + " must satisfy " + FloatRepr(low) +
                               (inclusive ? " ≤ " : " < ") + name + " < inf; got " + name + "=" +
                               FloatRepr(real))
                                  .c_str());
    return real;
}

kavlor::WeightForm WeightFormOf(nb::handle weights_arg) {
    return static_cast<kavlor::WeightForm>(Choice(weights_arg, "weights", {"plain", "scaled", "log"}));
}

// Element k is node k + 1 of the core's numbering, by increasing x.
std::uint32_t ElementNumber(std::int64_t n, nb::handle k_arg) {
    return static_cast<std::uint32_t>(ElementIndex(n, k_arg) + 1);
}

kavlor::WeightedNode HermiteNode(nb::handle n_arg, nb::handle k_arg, nb::handle probabilists_arg) {
    const std::int64_t n = Order(n_arg, 1, LargestOrder);
    const std::uint32_t k = ElementNumber(n, k_arg);
    return kavlor::GaussHermiteNode(static_cast<std::uint32_t>(n), k, Flag(probabilists_arg, "probabilists"));
}

// n of a Gauss-Laguerre rule at a valid alpha: 1 ≤ n ≤ 4294967295, or 10000 where alpha > 200.
std::int64_t LaguerreOrder(nb::handle n_arg, double alpha) {
    const std::int64_t largest = kavlor::GaussLaguerreLargestOrder(alpha);
    return Integer(n_arg, "n", 1, largest, [largest] {
        return "1 ≤ n ≤ " + std::to_string(largest) + (largest < LargestOrder ? " where alpha > 200" : "");
    });
}

kavlor::WeightedNode LaguerreNode(nb::handle n_arg, nb::handle k_arg, nb::handle alpha_arg) {
    Order(n_arg, 1, LargestOrder);
    const double alpha = RealAbove(alpha_arg, "alpha", -1.0);
    const std::int64_t n = LaguerreOrder(n_arg, alpha);
    const std::uint32_t k = ElementNumber(n, k_arg);
    return kavlor::GaussLaguerreNode(static_cast<std::uint32_t>(n), k, alpha);
}

// Elements start..stop of a rule on an infinite interval, (x, w) with w of the chosen form.
template <class Slice>
nb::tuple WeightedSlice(Slice slice, std::int64_t largest, nb::handle n_arg, nb::handle start_arg,
                        nb::handle stop_arg, nb::handle x_arg, nb::handle w_arg) {
    const SliceRange range = ReadSliceRange(n_arg, start_arg, stop_arg, 1, largest);
    const SliceOutputs outputs(range, true, false, x_arg, w_arg, nb::none());
    outputs.Fill([&slice](std::uint32_t n, std::uint64_t begin, std::uint64_t stop, double* x, double* w,
                          double*) { slice(n, begin, stop, x, w); },
                 range);
    return outputs.Result();
}

nb::tuple HermiteSlice(nb::handle n_arg, nb::handle start_arg, nb::handle stop_arg,
                       nb::handle probabilists_arg, nb::handle weights_arg, nb::handle x_arg,
                       nb::handle w_arg) {
    const bool probabilists = Flag(probabilists_arg, "probabilists");
    const kavlor::WeightForm weights = WeightFormOf(weights_arg);
    const SliceRange range = ReadSliceRange(n_arg, start_arg, stop_arg, 1, LargestOrder);
    const SliceOutputs outputs(range, true, false, x_arg, w_arg, nb::none());
    FillMirroredSlice(
        [=](std::uint32_t n, std::uint64_t begin, std::uint64_t stop, double* x, double* w, double*) {
            kavlor::gauss_hermite_slice(n, begin, stop, x, w, probabilists, weights);
        },
        range.n, range.start, range.stop, outputs.x->data(), outputs.w->data());
    return outputs.Result();
}

nb::tuple LaguerreSlice(nb::handle n_arg, nb::handle start_arg, nb::handle stop_arg, nb::handle alpha_arg,
                        nb::handle weights_arg, nb::handle x_arg, nb::handle w_arg) {
    const double alpha = RealAbove(alpha_arg, "alpha", -1.0);
    const kavlor::WeightForm weights = WeightFormOf(weights_arg);
    LaguerreOrder(n_arg, alpha);
    return WeightedSlice(
        [=](std::uint32_t n, std::uint64_t begin, std::uint64_t stop, double* x, double* w) {
            kavlor::gauss_laguerre_slice(n, begin, stop, x, w, alpha, weights);
        },
        kavlor::GaussLaguerreLargestOrder(alpha), n_arg, start_arg, stop_arg, x_arg, w_arg);
}

// The run of elements whose plain weight is above min_weight, as a Python range.
nb::object RangeOf(const kavlor::ElementRange& run) {
    return nb::steal(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyRange_Type), "KK",
                                           static_cast<unsigned long long>(run.begin),
                                           static_cast<unsigned long long>(run.end)));
}

nb::object HermiteRange(nb::handle n_arg, nb::handle probabilists_arg, nb::handle min_weight_arg) {
    const auto n = static_cast<std::uint32_t>(Order(n_arg, 1, LargestOrder));
    const bool probabilists = Flag(probabilists_arg, "probabilists");
    const double minWeight = RealAbove(min_weight_arg, "min_weight", 0.0, true);
    kavlor::ElementRange run;
    {
        const LockReleased released;
        run = kavlor::gauss_hermite_range(n, probabilists, minWeight);
    }
    return RangeOf(run);
}

nb::object LaguerreRange(nb::handle n_arg, nb::handle alpha_arg, nb::handle min_weight_arg) {
    Order(n_arg, 1, LargestOrder);
    const double alpha = RealAbove(alpha_arg, "alpha", -1.0);
    const auto n = static_cast<std::uint32_t>(LaguerreOrder(n_arg, alpha));
    const double minWeight = RealAbove(min_weight_arg, "min_weight", 0.0, true);
    kavlor::ElementRange run;
    {
        const LockReleased released;
        run = kavlor::gauss_laguerre_range(n, alpha, minWeight);
    }
    return RangeOf(run);
}

std::string WeightedNodeRepr(const kavlor::WeightedNode& p) {
    return "WeightedNode(x=" + FloatRepr(p.x) + ", w=" + FloatRepr(p.weight) +
           ", w_scaled=" + FloatRepr(p.scaled_weight) + ", log_w=" + FloatRepr(p.log_weight) + ")";
}

constexpr const char* ModuleDoc =
    "The package's native module: single nodes in O(1), whole rules and slices of rules in parallel,\n"
    "by the faithful evaluation of each family (Family, FAMILIES, Node, rule_node, rule_slice,\n"
    "barycentric_slice) and by the classic one (QuadPair, GLPair, roots_legendre, roots_legendre_slice,\n"
    "roots_legendre_brute). Use them through kavlor and kavlor.classic.";

constexpr const char* NodeDoc =
    R"(One node of a quadrature rule: the node x, its weight w and its angle theta.

The value that gauss_legendre_node, gauss_lobatto_node and gauss_radau_node return.
Immutable; compared (all three fields), hashed and pickled by value; its repr shows each
float exactly, as repr(float) does.

Parameters
----------
x : float
    The node, in [-1, 1].
w : float
    Its weight.
theta : float
    Its angle in radians, in [0, pi]: x = cos(theta) up to the rounding of x.

Examples
--------
>>> from kavlor import Node, gauss_legendre_node
>>> node = gauss_legendre_node(3, 2)
>>> node
Node(x=0.7745966692414834, w=0.5555555555555556, theta=0.684719203002283)
>>> node == Node(x=node.x, w=node.w, theta=node.theta)
True
)";

constexpr const char* QuadPairDoc = R"(One node of a rule of the classic evaluation: its angle and its weight.

The value that GLPair returns; the node itself is x() = cos(theta). Immutable;
compared, hashed and pickled by value; its repr shows both floats exactly.

Parameters
----------
theta : float
    The angle of the node, in radians.
weight : float
    Its weight.

Examples
--------
>>> from kavlor.classic import QuadPair
>>> QuadPair(theta=0.5, weight=0.25)
QuadPair(theta=0.5, weight=0.25)
>>> QuadPair() == QuadPair(0.0, 0.0)
True
)";

constexpr const char* GLPairDoc =
    R"(Node k of the n-point Gauss–Legendre rule by the classic evaluation, in O(1).

Nodes are numbered by increasing angle: k = 1 is nearest x = +1. The classic
evaluation (correctly rounded tables to n = 100, the asymptotic expansion with libm's
sin and cos above) gives theta and the weight within a few ulps, and x = cos(theta).
The same bits as ``_kavlor.GLPair``.

Parameters
----------
n : int
    The order of the rule, 1 ≤ n ≤ 4294967295.
k : int
    The node, 1 ≤ k ≤ n, by increasing angle.

Returns
-------
QuadPair
    The node's angle and weight.

Raises
------
TypeError
    If n or k is not an integer.
ValueError
    If n or k is out of range; the message names the argument, its value and the range.

Examples
--------
>>> from kavlor.classic import GLPair
>>> pair = GLPair(3, 1)
>>> round(pair.x(), 15), round(pair.weight, 15)
(0.774596669241483, 0.555555555555556)
)";

constexpr const char* RootsLegendreDoc = R"(The n-point Gauss–Legendre rule by the classic evaluation.

Bit for bit ``_kavlor.roots_legendre``: element i is ``GLPair(n, n - i)``, x = cos(theta).
Computed in parallel into new arrays; Ctrl-C interrupts it. ``kavlor.roots_legendre``
is the faithful rule with SciPy's interface.

Parameters
----------
n : int
    The order of the rule, 0 ≤ n ≤ 4294967295 (0 gives empty arrays).

Returns
-------
x : numpy.ndarray
    The nodes in increasing order, float64.
w : numpy.ndarray
    Their weights.

Raises
------
TypeError
    If n is not an integer.
ValueError
    If n is out of range.
MemoryError
    If the two arrays cannot fit in the memory the process can get.

Examples
--------
>>> from kavlor.classic import roots_legendre
>>> x, w = roots_legendre(5)
>>> float(w.sum())
2.0
)";

constexpr const char* RootsLegendreBruteDoc = R"(The n-point Gauss–Legendre rule by Newton's method, in O(n²).

Each root is found by Newton iteration on the three-term recurrence: a reference to
check the other rules against, exactly antisymmetric. Ctrl-C interrupts it.

Parameters
----------
n : int
    The order of the rule, 0 ≤ n ≤ 2147483647.

Returns
-------
x : numpy.ndarray
    The nodes in increasing order, float64.
w : numpy.ndarray
    Their weights.

Raises
------
TypeError
    If n is not an integer.
ValueError
    If n is out of range.
MemoryError
    If the two arrays cannot fit in the memory the process can get.

Examples
--------
>>> from kavlor.classic import roots_legendre_brute
>>> x, w = roots_legendre_brute(4)
>>> bool((x == -x[::-1]).all())
True
)";

constexpr const char* RequireMemoryDoc =
    "Raises MemoryError unless this process can hold `bytes` more at once, with a margin: the\n"
    "check every call above makes before it allocates, for a caller that holds more than the\n"
    "arrays of one call.";

} // namespace

NB_MODULE(_native, m) {
    using kavlor::QuadPair;
    m.doc() = ModuleDoc;

    nb::class_<Node>(m, "Node", NodeDoc)
        .def(nb::init<double, double, double>(), "x"_a, "w"_a, "theta"_a)
        .def_ro("x", &Node::x, "The node.")
        .def_ro("w", &Node::w, "Its weight.")
        .def_ro("theta", &Node::theta, "Its angle in radians: x = cos(theta) up to the rounding of x.")
        .def(
            "__eq__",
            [](const Node& a, const Node& b) { return a.x == b.x && a.w == b.w && a.theta == b.theta; },
            nb::is_operator())
        // A tuple's hash agrees with == on floats, 0.0 and -0.0 included.
        .def("__hash__", [](const Node& p) { return nb::hash(nb::make_tuple(p.x, p.w, p.theta)); })
        .def(
            "__reduce__",
            [](const Node& p) { return nb::make_tuple(nb::type<Node>(), nb::make_tuple(p.x, p.w, p.theta)); })
        .def("__repr__", [](const Node& p) {
            return "Node(x=" + FloatRepr(p.x) + ", w=" + FloatRepr(p.w) + ", theta=" + FloatRepr(p.theta) +
                   ")";
        });

    nb::class_<QuadPair>(m, "QuadPair", QuadPairDoc)
        .def(nb::init<double, double>(), "theta"_a, "weight"_a, "A pair of the given angle and weight.")
        .def(nb::init<>(), "The pair (0.0, 0.0).")
        .def_ro("theta", &QuadPair::theta, "Angle of the node, in radians.")
        .def_ro("weight", &QuadPair::weight, "Weight of the node.")
        .def("x", &QuadPair::x, "The node itself, cos(theta).")
        .def(
            "__eq__",
            [](const QuadPair& a, const QuadPair& b) { return a.theta == b.theta && a.weight == b.weight; },
            nb::is_operator())
        // A tuple's hash agrees with == on floats, 0.0 and -0.0 included.
        .def("__hash__", [](const QuadPair& p) { return nb::hash(nb::make_tuple(p.theta, p.weight)); })
        .def("__reduce__",
             [](const QuadPair& p) {
                 return nb::make_tuple(nb::type<QuadPair>(), nb::make_tuple(p.theta, p.weight));
             })
        .def("__repr__", [](const QuadPair& p) {
            return "QuadPair(theta=" + FloatRepr(p.theta) + ", weight=" + FloatRepr(p.weight) + ")";
        });

    // Arguments arrive as they are, None included, and are converted here, so that
    // every error names its argument.
    m.def("GLPair", &GLPair, "n"_a.none(), "k"_a.none(), nb::sig("def GLPair(n: int, k: int) -> QuadPair"),
          GLPairDoc);
    m.def("roots_legendre", &RootsLegendre, "n"_a.none(),
          nb::sig("def roots_legendre(n: int) -> tuple[numpy.ndarray, numpy.ndarray]"), RootsLegendreDoc);
    m.def("roots_legendre_brute", &RootsLegendreBrute, "n"_a.none(),
          nb::sig("def roots_legendre_brute(n: int) -> tuple[numpy.ndarray, numpy.ndarray]"),
          RootsLegendreBruteDoc);
    m.def(
        "roots_legendre_slice", &SliceOf<kavlor::roots_legendre_slice>, "n"_a.none(), "start"_a.none(),
        "stop"_a.none(), nb::kw_only(), "angles"_a.none() = false, "x"_a.none() = nb::none(),
        "w"_a.none() = nb::none(), "theta"_a.none() = nb::none(),
        nb::sig("def roots_legendre_slice(n: int, start: int, stop: int, *, angles: bool = False, "
                "x: numpy.ndarray | None = None, w: numpy.ndarray | None = None, "
                "theta: numpy.ndarray | None = None) -> tuple[numpy.ndarray, ...]"),
        nb::cast<std::string>(nb::module_::import_("kavlor._docstrings").attr("CLASSIC_SLICE_DOC")).c_str());

    // The faithful families: their numbers, their facts, and one function of each kind
    // taking the family first. kavlor's public functions are written over these.
    nb::enum_<Family> family(m, "Family", nb::is_arithmetic(), "A rule family of the faithful evaluation.");
    for (const FamilyRow& row : Families) {
        std::string name = row.name;
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        family.value(name.c_str(), row.family);
    }
    nb::list facts;
    for (const FamilyRow& row : Families)
        facts.append(nb::make_tuple(nb::cast(row.family), row.name, row.smallestOrder, row.hasEnd));
    m.attr("FAMILIES") = nb::tuple(facts);

    m.def("rule_node", &RuleNode, "family"_a.none(), "n"_a.none(), "k"_a.none(), "end"_a.none() = nb::none(),
          nb::sig("def rule_node(family: Family, n: int, k: int, end: str | None = None) -> Node"),
          "Node k of the family's n-point rule on [-1, 1] (end: 'a' or 'b' where the family fixes one).");
    m.def("rule_slice", &RuleSlice, "family"_a.none(), "n"_a.none(), "start"_a.none(), "stop"_a.none(),
          nb::kw_only(), "end"_a.none() = nb::none(), "angles"_a.none() = false, "nodes"_a.none() = true,
          "x"_a.none() = nb::none(), "w"_a.none() = nb::none(), "theta"_a.none() = nb::none(),
          nb::sig("def rule_slice(family: Family, n: int, start: int, stop: int, *, end: str | None = None, "
                  "angles: bool = False, nodes: bool = True, x: numpy.ndarray | None = None, "
                  "w: numpy.ndarray | None = None, theta: numpy.ndarray | None = None) "
                  "-> tuple[numpy.ndarray, ...]"),
          "Elements start..stop of the family's n-point rule: (x, w), (x, w, theta), or (theta, w) with "
          "nodes=False.");
    m.def("barycentric_slice", &BarycentricSlice, "family"_a.none(), "n"_a.none(), "start"_a.none(),
          "stop"_a.none(), "end"_a.none() = nb::none(),
          nb::sig(
              "def barycentric_slice(family: Family, n: int, start: int, stop: int, end: str | None = None) "
              "-> numpy.ndarray"),
          "The barycentric weights of elements start..stop of the family's rule, element 0 positive.");

    DefineFamilyFunctions(m, std::make_index_sequence<FamilyCount>());

    using kavlor::WeightedNode;
    const nb::module_ docstrings = nb::module_::import_("kavlor._docstrings");
    const auto doc = [&docstrings](const char* name) { return nb::cast<std::string>(docstrings.attr(name)); };
    nb::class_<WeightedNode>(m, "WeightedNode", doc("WEIGHTED_NODE_DOC").c_str())
        .def(nb::init<double, double, double, double>(), "x"_a, "w"_a, "w_scaled"_a, "log_w"_a)
        .def_ro("x", &WeightedNode::x, "The node.")
        .def_ro("w", &WeightedNode::weight, "Its weight.")
        .def_ro("w_scaled", &WeightedNode::scaled_weight, "Its weight divided by the weight function at x.")
        .def_ro("log_w", &WeightedNode::log_weight, "The natural logarithm of its weight.")
        .def(
            "__eq__",
            [](const WeightedNode& a, const WeightedNode& b) {
                return a.x == b.x && a.weight == b.weight && a.scaled_weight == b.scaled_weight &&
                       a.log_weight == b.log_weight;
            },
            nb::is_operator())
        .def("__hash__",
             [](const WeightedNode& p) {
                 return nb::hash(nb::make_tuple(p.x, p.weight, p.scaled_weight, p.log_weight));
             })
        .def("__reduce__",
             [](const WeightedNode& p) {
                 return nb::make_tuple(nb::type<WeightedNode>(),
                                       nb::make_tuple(p.x, p.weight, p.scaled_weight, p.log_weight));
             })
        .def("__repr__", &WeightedNodeRepr);
    const std::string hermite_node_doc = doc("HERMITE_NODE_DOC"),
                      laguerre_node_doc = doc("LAGUERRE_NODE_DOC");
    const std::string hermite_slice_doc = doc("HERMITE_SLICE_DOC"),
                      laguerre_slice_doc = doc("LAGUERRE_SLICE_DOC");
    const std::string hermite_range_doc = doc("HERMITE_RANGE_DOC"),
                      laguerre_range_doc = doc("LAGUERRE_RANGE_DOC");
    m.def("gauss_hermite_node", &HermiteNode, "n"_a.none(), "k"_a.none(), nb::kw_only(),
          "probabilists"_a.none() = false,
          nb::sig("def gauss_hermite_node(n: int, k: int, *, probabilists: bool = False) -> WeightedNode"),
          hermite_node_doc.c_str());
    m.def("gauss_laguerre_node", &LaguerreNode, "n"_a.none(), "k"_a.none(), "alpha"_a.none() = 0.0,
          nb::sig("def gauss_laguerre_node(n: int, k: int, alpha: float = 0.0) -> WeightedNode"),
          laguerre_node_doc.c_str());
    m.def("gauss_hermite_slice", &HermiteSlice, "n"_a.none(), "start"_a.none(), "stop"_a.none(),
          nb::kw_only(), "probabilists"_a.none() = false, "weights"_a.none() = "plain",
          "x"_a.none() = nb::none(), "w"_a.none() = nb::none(),
          nb::sig("def gauss_hermite_slice(n: int, start: int, stop: int, *, probabilists: bool = False, "
                  "weights: str = 'plain', x: numpy.ndarray | None = None, w: numpy.ndarray | None = None) "
                  "-> tuple[numpy.ndarray, numpy.ndarray]"),
          hermite_slice_doc.c_str());
    m.def("gauss_laguerre_slice", &LaguerreSlice, "n"_a.none(), "start"_a.none(), "stop"_a.none(),
          "alpha"_a.none() = 0.0, nb::kw_only(), "weights"_a.none() = "plain", "x"_a.none() = nb::none(),
          "w"_a.none() = nb::none(),
          nb::sig("def gauss_laguerre_slice(n: int, start: int, stop: int, alpha: float = 0.0, *, "
                  "weights: str = 'plain', x: numpy.ndarray | None = None, w: numpy.ndarray | None = None) "
                  "-> tuple[numpy.ndarray, numpy.ndarray]"),
          laguerre_slice_doc.c_str());
    m.def("gauss_hermite_range", &HermiteRange, "n"_a.none(), nb::kw_only(), "probabilists"_a.none() = false,
          "min_weight"_a.none() = 0.0,
          nb::sig("def gauss_hermite_range(n: int, *, probabilists: bool = False, min_weight: float = 0.0) "
                  "-> range"),
          hermite_range_doc.c_str());
    m.def(
        "gauss_laguerre_range", &LaguerreRange, "n"_a.none(), "alpha"_a.none() = 0.0, nb::kw_only(),
        "min_weight"_a.none() = 0.0,
        nb::sig("def gauss_laguerre_range(n: int, alpha: float = 0.0, *, min_weight: float = 0.0) -> range"),
        laguerre_range_doc.c_str());

    m.def("require_memory", &RequireMemory, "bytes"_a.none(),
          nb::sig("def require_memory(bytes: int) -> None"), RequireMemoryDoc);
}

"""kavlor._native as installed from the wheel: its signatures, QuadPair as a value, argument and
caller-array checks with their messages, results that do not depend on threads or blocks, and
long computations that release the interpreter lock and stop on a signal without leaking."""

import copy
import gc
import math
import os
import pickle
import re
import signal
import subprocess
import sys
import sysconfig
import threading
import time
import tracemalloc
from pathlib import Path

import numpy as np
import pytest

import kavlor
from kavlor import _native
from kavlor._native import GLPair, QuadPair, roots_legendre, roots_legendre_brute, roots_legendre_slice

LARGEST = 4294967295


@pytest.mark.skipif(
    "KAVLOR_WHEEL_UNDER_TEST" not in os.environ, reason="for the wheel's own venvs (scripts/test), not .venv's build"
)
def test_installed_module_on_the_stable_abi():
    """The package comes from an installed wheel, not from the sources, and needs no _kavlor."""
    assert Path(_native.__file__).name == "_native.abi3.so"
    assert Path(kavlor.__file__).parent == Path(sysconfig.get_path("platlib")) / "kavlor"
    code = "import sys, importlib.util, kavlor; print('_kavlor' in sys.modules, importlib.util.find_spec('_kavlor'))"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.split() == ["False", "None"]


SLICE_SIGNATURE = (
    "roots_legendre_slice(n: int, start: int, stop: int, *, angles: bool = False, x: numpy.ndarray | None = None,"
    " w: numpy.ndarray | None = None, theta: numpy.ndarray | None = None) -> tuple[numpy.ndarray, ...]"
)


@pytest.mark.parametrize(
    "function, signature",
    [
        (GLPair, "GLPair(n: int, k: int) -> QuadPair"),
        (roots_legendre, "roots_legendre(n: int) -> tuple[numpy.ndarray, numpy.ndarray]"),
        (roots_legendre_brute, "roots_legendre_brute(n: int) -> tuple[numpy.ndarray, numpy.ndarray]"),
        (roots_legendre_slice, SLICE_SIGNATURE),
        (
            _native.gauss_radau_node,
            "gauss_radau_node(n: int, k: int, *, end: str = 'a') -> Node",
        ),
        (_native.require_memory, "require_memory(bytes: int) -> None"),
        (QuadPair.x, "x(self) -> float"),
    ],
)
def test_signatures(function, signature):
    """The first line of each docstring, which the stubs (_native.pyi) must agree with."""
    assert function.__doc__.split("\n")[0] == signature


# --- QuadPair as a value


@pytest.mark.parametrize(
    "a, b, equal",
    [
        ((0.5, 0.25), (0.5, 0.25), True),
        ((0.0, 1.0), (-0.0, 1.0), True),
        ((0.5, 0.25), (0.5, 0.2500000000000001), False),
        ((0.5, 0.25), (0.25, 0.5), False),
        ((math.nan, 1.0), (math.nan, 1.0), False),
    ],
)
def test_quadpair_equality_and_hash_by_value(a, b, equal):
    p, q = QuadPair(*a), QuadPair(*b)
    assert (p == q, p != q) == (equal, not equal)
    if equal:
        assert hash(p) == hash(q)


def test_quadpair_against_other_types_and_default():
    p = GLPair(5, 2)
    assert p != (p.theta, p.weight) and not p == None  # noqa: E711
    assert QuadPair() == QuadPair(0.0, 0.0)
    assert len({GLPair(5, 2), GLPair(5, 2), GLPair(5, 4)}) == 2  # node 4 mirrors 2: same weight, not theta


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_quadpair_pickles(protocol):
    p = GLPair(4294967295, 1)
    q = pickle.loads(pickle.dumps(p, protocol))
    assert type(q) is QuadPair and q is not p and (q.theta, q.weight) == (p.theta, p.weight)


def test_quadpair_copies():
    p = GLPair(1001, 7)
    for q in (copy.copy(p), copy.deepcopy(p)):
        assert type(q) is QuadPair and q == p


def test_quadpair_is_immutable():
    p = QuadPair(0.5, 0.25)
    for name in ("theta", "weight", "other"):
        with pytest.raises(AttributeError):
            setattr(p, name, 1.0)
    assert (p.theta, p.weight) == (0.5, 0.25)


def random_doubles(count: int, seed: int) -> list[float]:
    """Finite doubles from random bit patterns: every exponent, subnormals, both signs."""
    rng = np.random.default_rng(seed)
    bits = rng.integers(0, 2**64, size=4 * count, dtype=np.uint64)
    values = [v for v in bits.view(np.float64).tolist() if math.isfinite(v)]
    return values[:count]


EDGE_DOUBLES = [
    0.0,
    -0.0,
    1.0,
    -2.5,
    1e-4,
    1e-5,
    1e15,
    1e16,
    123456789012345.6,
    9007199254740993.0,
    5e-324,
    1.7976931348623157e308,
    0.1,
    1 / 3,
    math.pi,
    math.inf,
    -math.inf,
    math.nan,
]


@pytest.mark.parametrize("values", [EDGE_DOUBLES, random_doubles(3000, 1)], ids=["edges", "random"])
def test_quadpair_repr_shows_floats_as_python_does(values):
    """The shortest decimal that reads back as the same double, as repr(float) writes it."""
    for theta, weight in zip(values, reversed(values)):
        want = f"QuadPair(theta={theta!r}, weight={weight!r})"
        assert repr(QuadPair(theta, weight)) == want


def test_quadpair_repr_of_a_huge_rule():
    assert repr(GLPair(10**9, 1)) == "QuadPair(theta=2.40482555649336e-09, weight=7.420761363998202e-18)"


# --- Arguments


ORDER_RANGE = "n must satisfy 1 ≤ n ≤ 4294967295"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: GLPair(0, 1), ValueError, f"{ORDER_RANGE}; got n=0"),
        (lambda: GLPair(LARGEST + 1, 1), ValueError, f"{ORDER_RANGE}; got n=4294967296"),
        (lambda: GLPair(-1, 1), ValueError, f"{ORDER_RANGE}; got n=-1"),
        (lambda: GLPair(2**100, 1), ValueError, f"{ORDER_RANGE}; got n={2**100}"),
        (lambda: GLPair(5, 0), ValueError, "k must satisfy 1 ≤ k ≤ n = 5; got k=0"),
        (lambda: GLPair(5, 6), ValueError, "k must satisfy 1 ≤ k ≤ n = 5; got k=6"),
        (lambda: GLPair(2.0, 1), TypeError, "n must be an integer; got float"),
        (lambda: GLPair(2, "1"), TypeError, "k must be an integer; got str"),
        (lambda: GLPair(n=2, k=None), TypeError, "k must be an integer; got NoneType"),
        (lambda: roots_legendre(-1), ValueError, "n must satisfy 0 ≤ n ≤ 4294967295; got n=-1"),
        (lambda: roots_legendre(1.5), TypeError, "n must be an integer; got float"),
        (lambda: roots_legendre_brute(2**31), ValueError, "n must satisfy 0 ≤ n ≤ 2147483647; got n=2147483648"),
        (lambda: roots_legendre_slice(0, 0, 0), ValueError, f"{ORDER_RANGE}; got n=0"),
        (lambda: roots_legendre_slice(10, -1, 4), ValueError, "start must satisfy 0 ≤ start ≤ n = 10; got start=-1"),
        (lambda: roots_legendre_slice(10, 11, 11), ValueError, "start must satisfy 0 ≤ start ≤ n = 10; got start=11"),
        (
            lambda: roots_legendre_slice(10, 5, 4),
            ValueError,
            "stop must satisfy start ≤ stop ≤ n, here 5 ≤ stop ≤ 10; got stop=4",
        ),
        (
            lambda: roots_legendre_slice(10, 0, 11),
            ValueError,
            "stop must satisfy start ≤ stop ≤ n, here 0 ≤ stop ≤ 10; got stop=11",
        ),
        (lambda: roots_legendre_slice(10, 0, 4.0), TypeError, "stop must be an integer; got float"),
        (lambda: roots_legendre_slice(10, 0, 4, angles=1), TypeError, "angles must be True or False; got int"),
    ],
)
def test_arguments_are_named_in_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


def test_integers_by_index():
    """Anything with __index__ is an integer: NumPy's integers, and bool."""
    assert GLPair(np.uint32(5), np.int64(2)) == GLPair(5, 2) == GLPair(n=5, k=2)
    assert GLPair(True, True) == GLPair(1, 1)
    x, w = roots_legendre_slice(np.int8(7), np.uint64(0), 7)
    assert np.array_equal(w, roots_legendre(7)[1])


# --- Caller arrays of roots_legendre_slice


def misaligned(length: int) -> np.ndarray:
    """A float64 view that starts one byte past an aligned address."""
    return np.zeros(8 * length + 1, dtype=np.uint8)[1:].view(np.float64)


def read_only(length: int) -> np.ndarray:
    array = np.zeros(length)
    array.flags.writeable = False
    return array


SHARED = np.zeros(9)


REFUSED_OUTPUTS = pytest.mark.parametrize(
    "outputs, error, message",
    [
        (lambda: {"x": SHARED[:8], "w": SHARED[1:]}, ValueError, "x and w share memory"),
        (lambda: {"x": SHARED[:8], "w": SHARED[:8]}, ValueError, "x and w share memory"),
        (lambda: {"w": SHARED[1:], "theta": SHARED[:8]}, ValueError, "w and theta share memory"),
        (lambda: {"x": SHARED[:8], "theta": SHARED[1:]}, ValueError, "x and theta share memory"),
        (lambda: {"x": misaligned(8)}, ValueError, "x must be aligned to 8 bytes; its address is 1 mod 8"),
        (lambda: {"w": np.zeros(8, np.float32)}, TypeError, "w must have dtype float64 in the machine's byte order"),
        (lambda: {"w": np.zeros(8, ">f8")}, TypeError, "w must have dtype float64 in the machine's byte order"),
        (lambda: {"x": np.zeros(8, "M8[s]")}, TypeError, "x must have dtype float64; got datetime64[s]"),
        (lambda: {"theta": np.zeros(16)[::2]}, ValueError, "theta must be contiguous; got a stride of 16 bytes"),
        (lambda: {"theta": np.zeros(16)[::-2]}, ValueError, "theta must be contiguous; got a stride of -16 bytes"),
        (lambda: {"x": np.zeros((2, 4))}, ValueError, "x must be 1-D of length stop - start = 8; got shape (2, 4)"),
        (lambda: {"x": np.zeros(9)}, ValueError, "x must be 1-D of length stop - start = 8; got shape (9,)"),
        (lambda: {"x": read_only(8)}, ValueError, "x must be writeable"),
        (lambda: {"x": [0.0] * 8}, TypeError, "x must be a NumPy array of float64 or None; got list"),
        (
            lambda: {"w": memoryview(np.zeros(8))},
            TypeError,
            "w must be a NumPy array of float64 or None; got memoryview",
        ),
    ],
)


@REFUSED_OUTPUTS
def test_caller_arrays_are_refused_untouched(outputs, error, message):
    SHARED[:] = 0.0
    given = outputs()
    with pytest.raises(error, match="^" + re.escape(message)):
        roots_legendre_slice(200, 50, 58, **given)
    for array in given.values():
        assert not np.any(np.asarray(array)), "a refused call wrote into a caller's array"


@REFUSED_OUTPUTS
def test_refusals_release_the_callers_arrays(outputs, error, message):
    """A refused array is given back as it came: no reference, and so no memory, kept."""
    given = outputs()
    before = {name: sys.getrefcount(array) for name, array in given.items()}
    for _ in range(100):
        with pytest.raises(error):
            kavlor.gauss_legendre_slice(200, 50, 58, **given)
    assert {name: sys.getrefcount(array) for name, array in given.items()} == before


def test_refused_memmaps_leave_no_descriptor_open(tmp_path):
    """A read-only np.memmap keeps its file open while a buffer of it is exported."""
    path = tmp_path / "values.bin"
    np.zeros(8).tofile(path)
    descriptors = len(os.listdir("/proc/self/fd"))
    for _ in range(50):
        with pytest.raises(ValueError, match="^x must be writeable"):
            kavlor.gauss_legendre_slice(200, 50, 58, x=np.memmap(path, np.float64, mode="r"))
    gc.collect()
    assert len(os.listdir("/proc/self/fd")) == descriptors


RESIZE_DURING_FILL = """
import threading
import numpy as np
import kavlor

length = 1 << 24
x, w = np.full(length, np.nan), np.empty(length)
outcome = []


def resize_midway():
    # The fill writes its blocks in order and takes the interpreter lock between them:
    # with x[0] written and x[-1] not, it is under way and cannot return meanwhile.
    while np.isnan(x[0]):
        pass
    if not np.isnan(x[-1]):
        outcome.append("too late")
        return
    try:
        x.resize(10, refcheck=False)
        outcome.append("resized")
    except ValueError:
        outcome.append("refused")


thread = threading.Thread(target=resize_midway)
thread.start()
kavlor.gauss_legendre_slice(4294967295, 0, length, x=x, w=w)
thread.join()
want = kavlor.gauss_legendre_slice(4294967295, length - 5, length)[1]
x.resize(10, refcheck=False)  # held for the call only
print(*outcome, np.array_equal(want, w[-5:]) or w[-5:])
"""


def test_caller_array_cannot_be_resized_during_the_fill():
    """Another thread's x.resize(10, refcheck=False) during a long fill is refused by NumPy
    instead of freeing the memory the fill writes; the array is free again afterwards."""
    result = subprocess.run([sys.executable, "-c", RESIZE_DURING_FILL], capture_output=True, text=True, timeout=300)
    assert (result.returncode, result.stdout, result.stderr) == (0, "refused True\n", "")


def test_caller_arrays_that_touch_but_do_not_overlap():
    buffer = np.zeros(24)
    x, w, theta = buffer[:8], buffer[8:16], buffer[16:]
    got = roots_legendre_slice(200, 50, 58, x=x, w=w, theta=theta)
    assert got[0] is x and got[1] is w and got[2] is theta
    want = roots_legendre_slice(200, 50, 58, angles=True)
    assert all(np.array_equal(a, b) for a, b in zip(got, want))
    empty = buffer[:0]
    assert roots_legendre_slice(200, 5, 5, x=empty, w=empty)[0] is empty  # empty outputs share no byte


def test_single_element_arrays_with_any_stride():
    x, w = np.zeros(4)[::3][:1], np.zeros(4)[::-1][:1]
    roots_legendre_slice(3, 1, 2, x=x, w=w)
    assert (x[0], w[0]) == (GLPair(3, 2).x(), GLPair(3, 2).weight)


# --- Results


def test_new_arrays_own_their_memory():
    for x, w in (roots_legendre(5), roots_legendre_brute(5), roots_legendre_slice(5, 1, 4)):
        for array in (x, w):
            assert array.dtype == np.float64 and array.flags.owndata and array.base is None
            assert array.flags.c_contiguous and array.flags.writeable and array.flags.aligned
    assert [a.shape for a in roots_legendre(0) + roots_legendre_brute(0)] == [(0,)] * 4


def test_brute_rule_is_a_gauss_rule():
    x, w = roots_legendre_brute(100)
    assert np.array_equal(x, -x[::-1]) and np.array_equal(w, w[::-1])
    assert np.all(np.diff(x) > 0) and math.fsum(w) == pytest.approx(2.0, rel=1e-14)
    assert np.allclose(x, roots_legendre(100)[0], rtol=0, atol=1e-15)


DIGEST = """
import hashlib, kavlor.classic as classic
h = hashlib.sha256()
for arrays in (classic.roots_legendre(700_001), classic.roots_legendre_brute(7_001),
               classic.roots_legendre_slice(4294967295, 3, 600_000, angles=True)):
    for a in arrays:
        h.update(a.tobytes())
print(h.hexdigest())
"""


def test_bits_do_not_depend_on_threads_or_blocks():
    """Rules larger than one block, whose blocks are sized by the number of threads for the
    Newton rule: the same bytes on 1, 2 and 3 threads."""
    digests = set()
    for threads in ("1", "2", "3"):
        env = dict(os.environ, OMP_NUM_THREADS=threads)
        run = subprocess.run([sys.executable, "-c", DIGEST], env=env, capture_output=True, text=True, check=True)
        digests.add(run.stdout)
    assert len(digests) == 1


# --- The interpreter lock and signals


LONG_CALLS = {
    "roots_legendre": lambda: roots_legendre(30_000_000),
    "roots_legendre_slice": lambda: roots_legendre_slice(LARGEST, 0, 30_000_000, angles=True),
    "roots_legendre_brute": lambda: roots_legendre_brute(200_000),
}


@pytest.mark.parametrize(
    "call",
    [
        lambda: roots_legendre(20_000_000),
        lambda: roots_legendre_brute(20_000),
        lambda: roots_legendre_slice(LARGEST, 0, 20_000_000),
    ],
    ids=["roots_legendre", "roots_legendre_brute", "roots_legendre_slice"],
)
def test_long_calls_release_the_interpreter_lock(call):
    worker = threading.Thread(target=call)
    worker.start()
    steps = 0
    while worker.is_alive():
        steps += 1
    worker.join()
    assert steps > 100_000


class Alarm(Exception):
    pass


@pytest.fixture
def alarm():
    """alarm(seconds): a Python signal handler that raises Alarm, as Ctrl-C raises KeyboardInterrupt."""

    def handler(signum, frame):
        raise Alarm

    previous = signal.signal(signal.SIGALRM, handler)
    yield lambda seconds: signal.setitimer(signal.ITIMER_REAL, seconds)
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("name", LONG_CALLS)
def test_signal_stops_a_long_call_and_frees_its_arrays(alarm, name):
    """The handler's exception comes out between two blocks, and the half-filled arrays go
    with it: nothing of the hundreds of MB stays allocated."""
    gc.collect()
    tracemalloc.start()
    try:
        for _ in range(3):
            alarm(0.05)
            started = time.monotonic()
            with pytest.raises(Alarm):
                LONG_CALLS[name]()
            assert time.monotonic() - started < 2.0
        gc.collect()
        assert tracemalloc.get_traced_memory()[0] < 1 << 20
    finally:
        tracemalloc.stop()


# Every function that releases the interpreter lock, each call long enough (tens of
# milliseconds and more) that the daemon thread is almost always inside one.
RELEASING_CALLS = {
    "gauss_legendre": "kavlor.gauss_legendre(2**21)",
    "gauss_legendre_slice into arrays": "kavlor.gauss_legendre_slice(LARGEST, 0, 2**21, x=x, w=w)",
    "gauss_legendre angles": "kavlor.gauss_legendre(2**21, angles=True)",
    "gauss_lobatto barycentric": "kavlor.gauss_lobatto(2**21, barycentric=True)",
    "gauss_radau_slice": "kavlor.gauss_radau_slice(LARGEST, 0, 2**21, end='b')",
    "roots_legendre": "kavlor.roots_legendre(2**21)",
    "integrate": "kavlor.integrate(np.sin, 0.0, 1.0, LARGEST, chunk=2**21)",
    "classic roots_legendre": "kavlor.classic.roots_legendre(2**21)",
    "classic roots_legendre_slice": "kavlor.classic.roots_legendre_slice(LARGEST, 0, 2**21)",
    "classic roots_legendre_brute": "kavlor.classic.roots_legendre_brute(200_000)",  # polls for Ctrl-C
}


@pytest.mark.parametrize("call", RELEASING_CALLS.values(), ids=RELEASING_CALLS)
def test_exit_while_a_daemon_thread_is_inside_a_call(exit_during, call):
    """The interpreter finalizes while a daemon thread computes without the lock: the process
    exits normally (CPython 3.12 and 3.13 end such a thread as it asks for the lock back, and
    its unwinding once aborted the process)."""
    imports = f"import numpy as np\nimport kavlor\nimport kavlor.classic\nLARGEST = {LARGEST}\n"
    imports += "x, w = np.empty(2**21), np.empty(2**21)"
    assert exit_during(imports, call) == (0, "")


# The child sets Python's own handler: a shell starts a background job with SIGINT ignored, and
# Python installs its handler only where SIGINT is at its default.
CTRL_C = """
import signal, sys, time, kavlor.classic
signal.signal(signal.SIGINT, signal.default_int_handler)
print("ready", flush=True)
try:
    kavlor.classic.roots_legendre_brute(100_000_000)  # years of work, passes of seconds
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
"""


def test_ctrl_c_raises_keyboard_interrupt():
    with subprocess.Popen([sys.executable, "-c", CTRL_C], stdout=subprocess.PIPE, text=True) as child:
        try:
            assert child.stdout.readline() == "ready\n"
            time.sleep(0.3)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            out, _ = child.communicate(timeout=60)
            outcome, moment = out.split()
            assert outcome == "interrupted" and float(moment) - sent < 1.0
            assert child.returncode == 0
        finally:
            child.kill()

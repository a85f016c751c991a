"""Fixtures shared by the suites of both modules."""

import itertools
import os
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap
import types

import pytest

CGROUP_LIMIT = 2 << 30
_cgroup_names = itertools.count()


def own_memory_cgroup():
    """The directory of this process's memory cgroup and the file that limits it, or None:
    cgroup v1 (a hierarchy with the memory controller) or v2 delegating memory to its children."""
    return own_cgroup("memory", "memory.limit_in_bytes", "memory.max")


def own_cgroup(controller, v1_limit, v2_limit):
    """The directory of this process's cgroup for controller and the file that limits it, or
    None: cgroup v1 (a hierarchy with the controller) or v2 delegating it to its children."""
    paths = {}
    with open("/proc/self/cgroup") as lines:
        for line in lines:
            hierarchy, controllers, path = line.rstrip("\n").split(":", 2)
            if controller in controllers.split(","):
                paths["cgroup"] = path
            elif hierarchy == "0" and not controllers:
                paths["cgroup2"] = path
    with open("/proc/self/mountinfo") as lines:
        for line in lines:
            fields = line.split()
            mount_root, mount_point = fields[3], fields[4]
            kind, options = fields[fields.index("-") + 1], fields[fields.index("-") + 3]
            path = paths.get(kind)
            if path is None or (kind == "cgroup" and controller not in options.split(",")):
                continue
            if mount_root != "/" and path != mount_root and not path.startswith(mount_root + "/"):
                continue
            directory = mount_point + path[len(mount_root.rstrip("/")) :]
            if kind == "cgroup":
                return directory, v1_limit
            try:
                with open(os.path.join(directory, "cgroup.subtree_control")) as control:
                    if controller in control.read().split():
                        return directory, v2_limit
            except OSError:
                pass
    return None


@pytest.fixture
def run_in_memory_cgroup(request):
    """Runs Python code in a child process inside a new memory cgroup of 2 GiB (or of the
    bytes a test gives as this fixture's parameter, with indirect=True), made below this
    process's own and removed afterwards; returns the finished process. Skips where no
    cgroup can be made (not root, no memory controller)."""
    yield from _run_in_cgroup(own_memory_cgroup(), str(getattr(request, "param", CGROUP_LIMIT)))


@pytest.fixture
def run_in_pids_cgroup():
    """The same in a new pids cgroup whose pids.max is 1: the child process can start no
    thread at all. OpenBLAS is asked for none, so that only Kavlor would try."""
    yield from _run_in_cgroup(own_cgroup("pids", "pids.max", "pids.max"), "1", OPENBLAS_NUM_THREADS="1")


# The bits of a list of groups (each a tuple of arrays or plain values) as one hex digest; the
# same expression runs here and in the child process.
RESULTS_DIGEST = (
    'hashlib.sha256(b"".join(bytes(memoryview(a)) if hasattr(a, "tobytes") else repr(a).encode() '
    "for group in results for a in group)).hexdigest()"
)


@pytest.fixture
def same_bits_without_threads(run_in_pids_cgroup):
    """check(imports, calls): the expression calls, evaluated after the statement imports, gives
    the same bits here and in a child process that can start no thread, and the child ends
    normally with nothing on stderr (its OpenMP loops run on the calling thread)."""

    def check(imports, calls):
        here = {}
        exec(f"import hashlib\n{imports}\nresults = {calls}", here)
        want = eval(RESULTS_DIGEST, here)
        result = run_in_pids_cgroup(
            "\n".join(
                [
                    "import hashlib",
                    "import threading",
                    imports,
                    "try:",
                    "    threading.Thread(target=print).start()",
                    "    print('a thread started')",
                    "except RuntimeError:",
                    "    pass",
                    f"results = {calls}",
                    f"print({RESULTS_DIGEST})",
                ]
            )
        )
        assert (result.returncode, result.stdout, result.stderr) == (0, want + "\n", "")

    return check


def _run_in_cgroup(found, limit_value, **environment):
    if found is None:
        pytest.skip("no cgroup controller of that kind this process can use")
    parent, limit_file = found
    directory = os.path.join(parent, f"kavlor-test-{os.getpid()}-{next(_cgroup_names)}")
    try:
        os.mkdir(directory)
    except OSError as error:
        pytest.skip(f"cannot make a cgroup: {error}")
    try:
        with open(os.path.join(directory, limit_file), "w") as limit:
            limit.write(limit_value)

        def run(code):
            # The child joins the cgroup before it loads anything; CGROUP_LIMIT names the file
            # of its limit, which it may change.
            enter = f"import os\nwith open({os.path.join(directory, 'cgroup.procs')!r}, 'w') as procs:\n"
            enter += "    procs.write(str(os.getpid()))\n"
            enter += f"CGROUP_LIMIT = {os.path.join(directory, limit_file)!r}\n"
            return subprocess.run(
                [sys.executable, "-c", enter + textwrap.dedent(code)],
                capture_output=True,
                text=True,
                timeout=600,
                env={**os.environ, **environment},
            )

        yield run
    finally:
        os.rmdir(directory)


MEMORY_SHORTAGE = re.compile(
    r"the rule needs (\d+) bytes of memory, (\d+) with the margin kept for the rest of the process, "
    r"but this process can get (\d+)"
)


@pytest.fixture
def memory_shortage():
    """Reads a MemoryError's message that says what did not fit into (needed, with the margin,
    what the process can get) in bytes; fails the test on any other message."""

    def read(message):
        found = MEMORY_SHORTAGE.fullmatch(message)
        assert found, f"not a message of what did not fit: {message!r}"
        return tuple(int(number) for number in found.groups())

    return read


@pytest.fixture
def physical_memory():
    """Bytes of memory the machine has."""
    return os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")


# A script whose main thread ends while a daemon thread is inside CALL, made again and again
# (the daemon's first call having begun some DELAY seconds before).
DAEMON_AT_EXIT = """
import threading
import time
{imports}
inside = threading.Event()


def work():
    inside.set()
    while True:
        {call}


threading.Thread(target=work, daemon=True).start()
inside.wait()
time.sleep({delay})
"""


@pytest.fixture
def exit_during():
    """exit_during(imports, call, delay=0.2): the exit status and standard error of a process
    whose interpreter finalizes while a daemon thread is inside `call`."""

    def run(imports, call, delay=0.2):
        script = DAEMON_AT_EXIT.format(imports=imports, call=call, delay=delay)
        result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
        return result.returncode, result.stderr

    return run


# After the caller's CALLS (zero-argument functions returning arrays) have run in
# this fresh interpreter, a fork-started pool runs them again in its workers. A
# hung worker fails the wait, and the pool is terminated rather than left behind.
FORKED_POOL = """
import hashlib
import multiprocessing


def digest(index):
    return hashlib.sha256(b"".join(a.tobytes() for a in CALLS[index]())).hexdigest()


if __name__ == "__main__":
    parent = [digest(i) for i in range(len(CALLS))]
    pool = multiprocessing.get_context("fork").Pool(2)
    try:
        children = pool.map_async(digest, range(len(CALLS))).get(timeout=60)
    except multiprocessing.TimeoutError:
        children = "the forked workers hung"
    finally:
        pool.terminate()
    print(children == parent or (parent, children))
"""


@pytest.fixture
def forked_pool_matches(tmp_path):
    """forked_pool_matches(calls): True when a fork-started pool, made after the parent ran
    `calls` (source defining CALLS), gives the parent's bits; else what differed."""

    def run(calls: str):
        script = tmp_path / "fork_after_rules.py"
        script.write_text(textwrap.dedent(calls) + FORKED_POOL)
        result = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=300)
        assert result.returncode == 0, result.stderr
        return result.stdout

    return run


# Programs of kavlor's users (tests/native/consumers/), built against the library from outside.
ROOT = pathlib.Path(__file__).resolve().parent.parent
CONSUMERS = ROOT / "tests" / "native" / "consumers"
CONSUMER_BUILDS = ROOT / "build" / "consumers"
# The flags of a user who wants speed above all: they must not change a value.
USER_FLAGS = "-O3 -ffast-math"
# For both evaluations: tabulated and expanded orders, the seams of the
# expansion, the largest order on both sides of its middle, whole rules on the
# calling thread and in parallel, and slices; then the Newton rule.
CONSUMER_REQUESTS = [
    *(f"{pair} {n} {k}" for pair in ("glpair", "faithful") for n, k in [
        (1, 1), (5, 3), (100, 37), (101, 51), (1000, 20), (1000, 21),
        (4294967295, 1), (4294967295, 2147483648), (4294967295, 4294967295)]),
    *(f"{rule} {n}" for rule in ("rule", "gauss") for n in (1, 2, 101, 5000)),
    *(f"{slice} {n} {begin} {end}" for slice in ("slice", "gauss_slice") for n, begin, end in [
        (4294967295, 0, 40), (4294967295, 2147483620, 2147483660), (1000, 480, 520)]),
    "brute 1", "brute 40", "brute 101",
]  # fmt: skip


def run(command, **options):
    """The standard output of a command that must succeed."""
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True, **options)
    assert result.returncode == 0, f"{command}\n{result.stdout}\n{result.stderr}"
    return result.stdout


def build_consumers(name, *cmake_options, project=CONSUMERS):
    """A consumers' project (tests/native/consumers, in C and C++, or its c/, in C alone)
    built with USER_FLAGS into build/consumers/NAME, which it returns."""
    build = CONSUMER_BUILDS / name
    # CMake refuses a build directory made from another source directory (the consumers'
    # folder before it moved): that build starts afresh.
    cache = build / "CMakeCache.txt"
    if cache.exists() and f"CMAKE_HOME_DIRECTORY:INTERNAL={project}\n" not in cache.read_text():
        shutil.rmtree(build)
    run(["cmake", "-S", project, "-B", build, "-DCMAKE_BUILD_TYPE=", f"-DCMAKE_C_FLAGS={USER_FLAGS}",
         f"-DCMAKE_CXX_FLAGS={USER_FLAGS}", *cmake_options])  # fmt: skip
    run(["cmake", "--build", build, "--parallel", "2"])
    return build


def expected_answer(module, request):
    """The values a consumer prints for a request: from `module` (_kavlor or kavlor.classic) for
    GLPair and the whole rules, from kavlor, which alone has them, for slices and the faithful
    evaluation."""
    import kavlor
    import kavlor.classic

    kind, *numbers = request.split()
    arguments = [int(number) for number in numbers]
    if kind == "glpair":
        pair = module.GLPair(*arguments)
        return [pair.theta, pair.weight, pair.x()]
    if kind == "faithful":
        n, k = arguments
        x, w, theta = kavlor.gauss_legendre_slice(n, n - k, n - k + 1, angles=True)
        return [theta[0], w[0], x[0]]
    arrays = {
        "rule": lambda n: module.roots_legendre(n),
        "gauss": lambda n: kavlor.gauss_legendre_slice(n, 0, n),
        "slice": lambda *range_: kavlor.classic.roots_legendre_slice(*range_, angles=True),
        "gauss_slice": lambda *range_: kavlor.gauss_legendre_slice(*range_, angles=True),
        "brute": lambda n: module.roots_legendre_brute(n),
    }[kind](*arguments)
    return [value for array in arrays for value in array]


def assert_consumer_answers(program, module):
    """Every request answered by the consumer program with the module's bits."""
    lines = run([program], input="".join(request + "\n" for request in CONSUMER_REQUESTS)).splitlines()
    assert len(lines) == len(CONSUMER_REQUESTS), lines[-1:]
    for request, line in zip(CONSUMER_REQUESTS, lines):
        kind, *tokens = line.split()
        assert kind == request.split()[0] and "error" not in tokens, f"{program.name} {request!r}: {line[:200]}"
        got = [float.fromhex(token).hex() for token in tokens]
        want = [float(value).hex() for value in expected_answer(module, request)]
        first = next((i for i, pair in enumerate(zip(got, want)) if pair[0] != pair[1]), min(len(got), len(want)))
        assert got == want, (
            f"{program.name} {request!r}, value {first} of {len(want)}: "
            f"got {got[first : first + 1]}, want {want[first : first + 1]}"
        )


@pytest.fixture(scope="session")
def consumers():
    """Builds tests/native/consumers (`build`) and checks a program's answers against a module (`check`)."""
    return types.SimpleNamespace(build=build_consumers, check=assert_consumer_answers, run=run, c_only=CONSUMERS / "c")

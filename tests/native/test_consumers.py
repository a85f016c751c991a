"""kavlor as a C and C++ library, used from outside: installed to a fresh prefix and found by
CMake (from projects in C and C++ and in C alone), included with add_subdirectory, and linked
from C through pkg-config. The programs are
built with -O3 -ffast-math and must answer with _kavlor's bits."""

import os
import pathlib
import shutil

import pytest

import _kavlor

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILDS = ROOT / "build" / "consumers"


def install(consumers, name, *cmake_options):
    """A fresh install of the library, built on its own (no Python, pybind11 or nanobind), in
    build/consumers/NAME-prefix."""
    build, prefix = BUILDS / name, BUILDS / f"{name}-prefix"
    consumers.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", *cmake_options])
    consumers.run(["cmake", "--build", build, "--parallel", "2"])
    shutil.rmtree(prefix, ignore_errors=True)
    consumers.run(["cmake", "--install", build, "--prefix", prefix])
    return prefix


@pytest.fixture(scope="module")
def prefix(consumers):
    return install(consumers, "static")


@pytest.fixture(scope="module")
def shared_prefix(consumers):
    return install(consumers, "shared", "-DBUILD_SHARED_LIBS=ON")


@pytest.fixture(scope="module")
def no_openmp_prefix(consumers):
    return install(consumers, "no-openmp", "-DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON")


@pytest.fixture(scope="module")
def pkg_config_program(consumers, prefix):
    """consumer.c compiled and linked by hand, with the flags pkg-config gives for a static link."""
    if shutil.which("pkg-config") is None:
        pytest.skip("no pkg-config (scripts/setup installs it where it runs as root)")
    (pkgconfig,) = prefix.glob("**/pkgconfig/kavlor.pc")
    environment = dict(os.environ, PKG_CONFIG_PATH=str(pkgconfig.parent))
    flags = consumers.run(["pkg-config", "--cflags", "--libs", "--static", "kavlor"], env=environment).split()
    program = BUILDS / "pkg-config" / "consumer_c"
    program.parent.mkdir(parents=True, exist_ok=True)
    consumers.run(["cc", "-std=c99", "-O3", "-ffast-math", "-Wall", "-Wextra", "-pedantic", "-Werror",
                   ROOT / "tests" / "native" / "consumers" / "consumer.c", *flags, "-o", program])  # fmt: skip
    return program


def test_installed_files(prefix):
    files = sorted(str(path.relative_to(prefix)) for path in prefix.rglob("*") if path.is_file())
    assert files == [
        "include/kavlor/kavlor.h",
        "include/kavlor/kavlor.hpp",
        "lib/cmake/kavlor/kavlorConfig.cmake",
        "lib/cmake/kavlor/kavlorConfigVersion.cmake",
        "lib/cmake/kavlor/kavlorTargets-release.cmake",
        "lib/cmake/kavlor/kavlorTargets.cmake",
        "lib/libkavlor.a",
        "lib/pkgconfig/kavlor.pc",
    ]


@pytest.mark.parametrize("program", ["consumer_cpp", "consumer_c"])
def test_find_package(consumers, prefix, program):
    build = consumers.build("find-package", f"-DCMAKE_PREFIX_PATH={prefix}")
    consumers.check(build / program, _kavlor)


@pytest.mark.parametrize("program", ["consumer_cpp", "consumer_c"])
def test_find_package_shared(consumers, shared_prefix, program):
    libraries = sorted(path.name for path in (shared_prefix / "lib").glob("libkavlor*"))
    assert libraries == ["libkavlor.so", "libkavlor.so.0.1", "libkavlor.so.0.1.0"]
    build = consumers.build("find-package-shared", f"-DCMAKE_PREFIX_PATH={shared_prefix}")
    consumers.check(build / program, _kavlor)


@pytest.mark.parametrize("installed", ["prefix", "shared_prefix", "no_openmp_prefix"])
def test_find_package_from_c_alone(consumers, request, installed):
    """A project that enables C alone links the static library, whose code is C++ (with OpenMP or
    without), and the shared one."""
    prefix = request.getfixturevalue(installed)
    build = consumers.build(f"c-only-{installed}", f"-DCMAKE_PREFIX_PATH={prefix}", project=consumers.c_only)
    consumers.check(build / "consumer_c", _kavlor)


@pytest.mark.parametrize("program", ["consumer_cpp", "consumer_c"])
def test_add_subdirectory(consumers, program):
    # Here the user's -ffast-math reaches the library's own compilation, which must undo it.
    build = consumers.build("add-subdirectory", f"-DKAVLOR_SOURCE_DIR={ROOT}")
    consumers.check(build / program, _kavlor)


def test_pkg_config(consumers, pkg_config_program):
    consumers.check(pkg_config_program, _kavlor)


# Error codes are part of the C interface: KAVLOR_EDOMAIN 1, KAVLOR_ENULL 2, KAVLOR_EOVERLAP 5.
# A refused call writes nothing, and an empty rule or slice is no error.
@pytest.mark.parametrize(
    ("request_line", "answer"),
    [
        ("glpair 5 0", "glpair error 1 order, node or range outside the rule"),
        ("glpair 5 6", "glpair error 1 order, node or range outside the rule"),
        ("glpair 0 1", "glpair error 1 order, node or range outside the rule"),
        ("slice 5 3 2", "slice error 1 order, node or range outside the rule"),
        ("slice 5 0 6", "slice error 1 order, node or range outside the rule"),
        ("slice 4294967295 4294967295 4294967296", "slice error 1 order, node or range outside the rule"),
        ("brute -1", "brute error 1 order, node or range outside the rule"),
        ("faithful 5 0", "faithful error 1 order, node or range outside the rule"),
        ("faithful 0 1", "faithful error 1 order, node or range outside the rule"),
        ("gauss_slice 5 3 2", "gauss_slice error 1 order, node or range outside the rule"),
        ("gauss_slice 5 0 6", "gauss_slice error 1 order, node or range outside the rule"),
        ("gauss 0", "gauss"),
        ("gauss_slice 5 5 5", "gauss_slice"),
        ("rule 0", "rule"),
        ("brute 0", "brute"),
        ("slice 5 2 2", "slice"),
        ("slice 5 5 5", "slice"),
        ("nulls 3", "nulls 2 2 2 2 2 2 2"),
        ("nulls 0", "nulls 1 0 0 0 1 0 0"),
        # Shared outputs of every function that has several: x == w, w over x, theta over x or w,
        # the pairs' results; then adjacent arrays, accepted. 1000 nodes fill in parallel.
        ("overlaps 3", "overlaps 5 5 5 5 5 5 5 5 5 0 0 0"),
        ("overlaps 1000", "overlaps 5 5 5 5 5 5 5 5 5 0 0 0"),
    ],
)
def test_c_errors(consumers, pkg_config_program, request_line, answer):
    assert consumers.run([pkg_config_program], input=request_line + "\n") == answer + "\n"

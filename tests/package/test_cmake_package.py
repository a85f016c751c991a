"""The wheel's CMake package: another CMake project finds kavlor where scikit-build-core looks,
through the package's cmake.root entry point, and its programs, built with -O3 -ffast-math,
answer with kavlor's bits."""

import importlib.metadata
import pathlib
import sys

import pytest

import kavlor.classic


@pytest.fixture(scope="module")
def root():
    (entry,) = importlib.metadata.entry_points(group="cmake.root", name="kavlor")
    return pathlib.Path(entry.load().__file__).parent


@pytest.mark.parametrize("program", ["consumer_cpp", "consumer_c"])
def test_found_through_the_cmake_root_entry_point(consumers, root, program):
    build = consumers.build(f"wheel-{sys.version_info.major}.{sys.version_info.minor}", f"-Dkavlor_ROOT={root}")
    consumers.check(build / program, kavlor.classic)


def test_found_from_c_alone(consumers, root):
    """A project that enables C alone links the wheel's static library, whose code is C++."""
    build = consumers.build(
        f"wheel-c-only-{sys.version_info.major}.{sys.version_info.minor}",
        f"-Dkavlor_ROOT={root}",
        project=consumers.c_only,
    )
    consumers.check(build / "consumer_c", kavlor.classic)

"""kavlor's annotations as a type checker sees them: mypy --strict over the installed package
and a typed sample of use; stubtest comparing the stubs of kavlor._native with the runtime."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

from kavlor._families import FAMILIES

SAMPLE = Path(__file__).with_name("typing_sample.py")

# --strict, less two gaps in third-party typing that no annotation of ours can close:
# tqdm ships none, and dask leaves map_blocks, compute and gather unannotated.
CONFIG = """\
[mypy]
cache_dir = mypy-cache
strict = True
untyped_calls_exclude = dask, distributed

[mypy-tqdm.*]
ignore_missing_imports = True
"""

# nanobind's classes have the metaclass nb_type, which has no stub to name, and its functions
# are nb_func objects, whose signatures stubtest cannot read: test_native pins those instead.
# The slice functions are typed as protocols (variables to stubtest), which it leaves alone.
ALLOWLIST = """\
kavlor._native.Node
kavlor._native.Family.__nb_enum__
kavlor._native.QuadPair
kavlor._native.GLPair
kavlor._native.roots_legendre
kavlor._native.roots_legendre_brute
kavlor._native.rule_node
kavlor._native.rule_slice
kavlor._native.barycentric_slice
kavlor._native.require_memory
kavlor._native.WeightedNode
kavlor._native.gauss_hermite_node
kavlor._native.gauss_laguerre_node
kavlor._native.gauss_hermite_slice
kavlor._native.gauss_laguerre_slice
kavlor._native.gauss_hermite_range
kavlor._native.gauss_laguerre_range
""" + "".join(f"kavlor._native.{family.node_name}\n" for family in FAMILIES)


@pytest.fixture(scope="module")
def checker(tmp_path_factory: pytest.TempPathFactory, pytestconfig: pytest.Config) -> tuple[Path, dict[str, str]]:
    """A working directory holding the config, and an environment whose MYPYPATH finds the
    sample. The directory is pytest's cache when there is one: mypy's cache there makes a
    second run take a fifth of a second rather than four."""
    cache = getattr(pytestconfig, "cache", None)  # None under -p no:cacheprovider
    work = cache.mkdir("typing") if cache else tmp_path_factory.mktemp("typing")
    (work / "mypy.ini").write_text(CONFIG)
    (work / "allowlist").write_text(ALLOWLIST)
    env = dict(os.environ, MYPYPATH=str(SAMPLE.parent))
    return work, env


def run(checker: tuple[Path, dict[str, str]], *args: str) -> None:
    work, env = checker
    result = subprocess.run([sys.executable, "-m", *args], cwd=work, env=env, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_strict(checker: tuple[Path, dict[str, str]]) -> None:
    run(checker, "mypy", "--config-file", "mypy.ini", "-p", "kavlor", "-m", SAMPLE.stem)


def test_stubs_match_runtime(checker: tuple[Path, dict[str, str]]) -> None:
    # stubtest always checks from scratch (no incremental cache), in about four seconds.
    run(checker, "mypy.stubtest", "--allowlist", "allowlist", "kavlor._native", "kavlor.classic")

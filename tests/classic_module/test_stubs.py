"""The stubs of _kavlor (installed as _kavlor-stubs): mypy --strict reads them, and stubtest
finds them in agreement with the module."""

import subprocess
import sys
from pathlib import Path

import pytest

# pybind11 classes have the metaclass pybind11_type, which has no stub to name.
ALLOWLIST = "_kavlor.QuadPair\n"


@pytest.fixture(scope="module")
def work(tmp_path_factory: pytest.TempPathFactory) -> Path:
    directory = tmp_path_factory.mktemp("typing")
    (directory / "allowlist").write_text(ALLOWLIST)
    return directory


@pytest.mark.parametrize(
    "command",
    [
        ["mypy", "--strict", "--no-incremental", "-m", "_kavlor"],
        ["mypy.stubtest", "--allowlist", "allowlist", "_kavlor"],
    ],
    ids=["mypy", "stubtest"],
)
def test_stubs(work: Path, command: list[str]) -> None:
    result = subprocess.run([sys.executable, "-m", *command], cwd=work, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr

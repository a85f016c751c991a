"""Every Python, C and C++ example of the README and of the documentation runs against the
installed package: each fenced block is taken from the text as it stands, so an example
cannot drift from the library. Python blocks run as scripts; C and C++ blocks are built
with CMake against the wheel's CMake package and run. The docstrings' examples run as
doctests."""

import doctest
import importlib
import inspect
import re
import subprocess
import sys
from pathlib import Path

import pytest

import kavlor

ROOT = Path(__file__).resolve().parents[2]
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
FENCE = re.compile(r"^```(\w+)[^\n]*\n(.*?)^```", re.MULTILINE | re.DOTALL)
RUNNABLE = {"python", "c", "cpp"}


def examples():
    for page in PAGES:
        text = page.read_text()
        for match in FENCE.finditer(text):
            language, code = match.group(1), match.group(2)
            if language in RUNNABLE:
                line = text.count("\n", 0, match.start()) + 1
                yield pytest.param(language, code, id=f"{page.relative_to(ROOT)}:{line}:{language}")


def test_the_pages_have_examples():
    languages = {case.values[0] for case in examples()}
    assert languages == RUNNABLE


# The project each C or C++ example is built in: the user's flags that must not change a value.
PROJECT = """\
cmake_minimum_required(VERSION 3.15)
project(example LANGUAGES C CXX)
find_package(kavlor CONFIG REQUIRED)
add_executable(example {source})
target_link_libraries(example PRIVATE kavlor::kavlor)
"""


@pytest.mark.parametrize("language, code", list(examples()))
def test_example_runs(language, code, tmp_path):
    if language == "python":
        script = tmp_path / "example.py"
        script.write_text(code)
        command = [sys.executable, "-P", str(script)]
    else:
        source = "main.c" if language == "c" else "main.cpp"
        (tmp_path / source).write_text(code)
        (tmp_path / "CMakeLists.txt").write_text(PROJECT.format(source=source))
        package = Path(kavlor.__file__).parent
        build = tmp_path / "build"
        for step in (
            ["cmake", "-S", tmp_path, "-B", build, f"-Dkavlor_ROOT={package}", "-DCMAKE_BUILD_TYPE=Release"],
            ["cmake", "--build", build],
        ):
            done = subprocess.run([str(part) for part in step], capture_output=True, text=True)
            assert done.returncode == 0, done.stdout + done.stderr
        command = [str(build / "example")]
    result = subprocess.run(command, cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, f"{code}\n{result.stdout}\n{result.stderr}"


def public_objects():
    for name in ("kavlor", "kavlor.classic", "kavlor.dask"):
        module = importlib.import_module(name)
        for attribute in module.__all__:
            value = getattr(module, attribute)
            if callable(value):
                yield pytest.param(f"{name}.{attribute}", value, id=f"{name}.{attribute}")


@pytest.mark.parametrize("name, value", list(public_objects()))
def test_docstring_examples(name, value):
    """Every public function and class has Parameters, Returns (functions), Raises (functions)
    and Examples, and its examples give what they show."""
    doc = inspect.cleandoc(value.__doc__ or "")
    sections = ["Parameters", "Examples"] + ([] if isinstance(value, type) else ["Returns", "Raises"])
    missing = [section for section in sections if f"\n{section}\n" not in doc]
    assert not missing, f"{name} lacks {missing}"
    test = doctest.DocTestParser().get_doctest(doc, {}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=lambda text: pytest.fail(text, pytrace=False))
    assert runner.summarize(verbose=False).attempted > 0

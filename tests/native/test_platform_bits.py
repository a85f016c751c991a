"""The bits of every platform's build, as scripts/platforms leaves them: the digests that
tests/native/platform_bits.cpp printed on each target that runs here, with 1, 2 and 3 threads,
and the values themselves from its run on one thread.

The faithful evaluation uses no libm, so its bits must be the same on every target. The
classic one takes sin and cos from the platform's libm, and its bits follow it: run as a
script, this file reports which classic values differ from those of GCC on Linux x86-64,
and by how many ulps."""

import pathlib

import numpy as np
import pytest

from tools.precise import ulps_apart

BUILD = pathlib.Path(__file__).resolve().parents[2] / "build"
# Target name and build directory; GCC's on Linux x86-64 is the reference.
TARGETS = {
    "gcc": "native",
    "clang": "clang",
    "no-openmp": "no-openmp",
    "aarch64": "aarch64",
    "windows": "windows",
}
REFERENCE = "gcc"
THREADS = [1, 2, 3]


def bits_directory(target):
    directory = BUILD / TARGETS[target] / "bits"
    if not (directory / "threads-1.txt").exists():
        pytest.skip(f"{directory} is made by scripts/platforms")
    return directory


# The evaluations that use no libm: the faithful Gauss-Legendre, Gauss-Hermite and Gauss-Laguerre rules.
FAITHFUL = ("faithful", "faithful-hermite", "faithful-laguerre")


def digests(target, threads=1, evaluations=None):
    """{(evaluation, group): digest} printed by the target's run on `threads` threads, of the
    named evaluations (all if None)."""
    lines = (bits_directory(target) / f"threads-{threads}.txt").read_text().splitlines()
    found = {tuple(line.split()[:2]): line.split()[2] for line in lines}
    return {key: value for key, value in found.items() if evaluations is None or key[0] in evaluations}


@pytest.mark.parametrize("target", [target for target in TARGETS if target != REFERENCE])
def test_faithful_bits_same_on_every_target(target):
    assert digests(target, evaluations=FAITHFUL) == digests(REFERENCE, evaluations=FAITHFUL)


@pytest.mark.parametrize("threads", THREADS[1:])
@pytest.mark.parametrize("target", TARGETS)
def test_bits_same_for_any_thread_count(target, threads):
    """Faithful and classic alike: no element depends on how the loop is split."""
    assert digests(target, threads) == digests(target, 1)


def test_every_group_digested():
    groups = ["whole-1-100", "whole-101-3000", "whole-1000000", "slices-2^31", "slices-2^32", "pairs", "all"]
    assert sorted(digests(REFERENCE)) == sorted((e, g) for e in ["classic", *FAITHFUL] for g in groups)


# Lengths of the rules and windows of each group of slices, in the order platform_bits
# writes them: for each, its x values, then its w values, then its thetas.
SLICE_LENGTHS = {
    "whole-1-100": list(range(1, 101)),
    "whole-101-3000": list(range(101, 3001, 37)),
    "whole-1000000": [10**6],
    "slices-2^31": [4096] * 3 * 4,
    "slices-2^32": [4096] * 3 * 3,
}


def components(group, values):
    """{"x": ..., "w": ..., "theta": ...} of one group's values as platform_bits wrote them."""
    if group == "pairs":
        # x, w and theta of each pair in turn.
        return {name: values[i::3] for i, name in enumerate(["x", "w", "theta"])}
    component = np.concatenate([np.repeat([0, 1, 2], length) for length in SLICE_LENGTHS[group]])
    assert component.size == values.size, group
    return {name: values[component == i] for i, name in enumerate(["x", "w", "theta"])}


def classic_differences(target):
    """Lines of which classic values of `target` differ from the reference's: per group and
    component (x, w, theta) how many, the most ulps, and the worst pair of values."""
    lines = []
    for path in sorted((bits_directory(REFERENCE) / "values").glob("classic-*.f64")):
        group = path.stem.removeprefix("classic-")
        want = components(group, np.fromfile(path))
        got = components(group, np.fromfile(bits_directory(target) / "values" / path.name))
        for name in want:
            a, b = want[name], got[name]
            if (a != b).any():
                # Differing libm results keep their sign.
                distance = ulps_apart(a, b)
                worst = int(np.argmax(distance))
                lines.append(
                    f"  {group:15} {name:5} {int((a != b).sum()):7} of {a.size:7} differ, by at most "
                    f"{int(distance.max())} ulps or {float(np.abs(a - b).max()):.1e}"
                    f" ({float(a[worst])!r} here, {float(b[worst])!r} there)"
                )
    return lines


@pytest.mark.parametrize("evaluation", ["classic", "faithful"])
def test_values_laid_out_as_written(evaluation):
    """The report reads x, w and theta where platform_bits wrote them: theta in (0, pi),
    x = cos theta within a few ulps of 1 (in [-1, 1]), weights positive."""
    for group in [*SLICE_LENGTHS, "pairs"]:
        path = bits_directory(REFERENCE) / "values" / f"{evaluation}-{group}.f64"
        values = components(group, np.fromfile(path))
        assert (0 < values["theta"]).all() and (values["theta"] < np.pi).all(), path.name
        assert np.allclose(values["x"], np.cos(values["theta"]), rtol=0, atol=1e-15), path.name
        assert (values["w"] > 0).all(), path.name


@pytest.mark.parametrize("family", ["hermite", "laguerre"])
def test_infinite_rule_values_laid_out_as_written(family):
    """x, w and ln w of the Hermite and Laguerre groups: w >= 0, ln w = ln(w) where w is
    normal, Hermite's whole rules symmetric and Laguerre's nodes positive."""
    for group in [*SLICE_LENGTHS, "pairs"]:
        path = bits_directory(REFERENCE) / "values" / f"faithful-{family}-{group}.f64"
        values = components(group, np.fromfile(path))
        x, w, log_w = values["x"], values["w"], values["theta"]
        assert (w >= 0).all() and np.isfinite(log_w).all(), path.name
        normal = w > 1e-300
        assert np.allclose(np.log(w[normal]), log_w[normal], rtol=1e-13, atol=0), path.name
        if family == "laguerre":
            assert (x > 0).all(), path.name
        elif group == "whole-1000000":
            assert (x == -x[::-1]).all(), path.name


if __name__ == "__main__":
    print(f"Classic values that differ from those of {REFERENCE} on Linux x86-64 (their libm's sin and cos differ):")
    for target in TARGETS:
        if target != REFERENCE and (BUILD / TARGETS[target] / "bits" / "values").exists():
            differences = classic_differences(target)
            print(f"{target}:", *(differences or ["  the same bits"]), sep="\n")

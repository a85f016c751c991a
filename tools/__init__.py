"""Kavlor's development tools: the generators of the checked-in tables and reference data, and
the high-precision module they, the tests and the benchmarks share (tools/precise.py).

Imported as the package `tools` from the repository's root, which scripts/setup puts on the path
of .venv and the test configuration on pytest's (pyproject.toml), so that
`python tools/gen_tables.py`, `python bench/accuracy.py` and the tests all import them alike.
"""

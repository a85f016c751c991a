#!/usr/bin/env bash
# Every benchmark: set up .venv and the module from the current sources, build the
# native benchmark in build/bench, run it, then bench/bench_hermite_laguerre.py and bench/bench_rules.py (which writes
# bench/rules.png). A few minutes on 2 cores; run it on an otherwise idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup

cmake -S . -B build/bench -DKAVLOR_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --parallel 2 >/dev/null
build/bench/bench_native
echo
build/bench/bench_fixed_ends
echo
build/bench/bench_recurrence_nodes
echo
build/bench/bench_bessel_zeros
echo
build/bench/bench_hermite
echo
build/bench/bench_laguerre
echo
.venv/bin/python bench/bench_hermite_laguerre.py
echo
.venv/bin/python bench/bench_rules.py

#!/usr/bin/env bash
# The benchmark command: builds the bench presets (the module as shipped and
# the benchmark-only targets) for x86_64 PyPy, CPython 3.11 and armhf PyPy,
# measures them and writes docs/benchmarks.md and docs/benchmarks.svg. Needs
# what `bash scripts/setup.sh test` installs (Google Benchmark among it).
# Takes several minutes; the armhf figures come from qemu-arm, so only their
# ratios mean anything.
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3.11 bench/run.py "$@"

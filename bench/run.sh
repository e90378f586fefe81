#!/usr/bin/env bash
# The benchmark command: builds the bench presets (the module as shipped and
# the benchmark-only targets) of every target in scripts/targets.py, measures
# them and writes docs/benchmarks.md and docs/benchmarks.svg. Needs what
# `bash scripts/setup.sh test` installs (Google Benchmark among it). Takes
# a quarter of an hour or more; the ARM figures come from qemu, so only their
# ratios mean anything.
#   bash bench/run.sh --lookup   the lookup figures alone (x86_64 and the
#       armhf count), measured again into the last run's results, and docs/
#       written from them
#   bash bench/run.sh --web   glyphora_web's did-you-mean and search
#       (bench/web.py) on x86_64 CPython and PyPy, written to
#       docs/benchmarks-web.md (seconds, with the two builds made)
#   bash bench/run.sh --compare PRESET PRESET   two targets' builds in one run,
#       in alternating passes: each ratio beside the run's own noise
#       (build/bench/compare.json; docs/ is left alone)
#   bash bench/run.sh --pure PRESET...   the native module beside its
#       pure-Python build on those targets, in absolute figures
#       (build/bench/pure.json; docs/ is left alone)
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3.11 bench/run.py "$@"

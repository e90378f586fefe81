#!/usr/bin/env bash
# The test command: installs what is missing, builds the extension for
# CPython 3.11 and PyPy 3.9 on x86_64 and for PyPy 3.9 on armhf (each also in
# its fault-injection test build), packs the three wheels into dist/, runs the
# native suites, the same pytest suite on all three interpreters, the
# packaging tests, the examples' tests on CPython and PyPy (x86_64) and the
# reliability checks.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

presets=(x86_64-cpython x86_64-pypy armhf-pypy x86_64-cpython-faults x86_64-pypy-faults armhf-pypy-faults)
for preset in "${presets[@]}"; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

echo "== wheels"
for preset in x86_64-cpython x86_64-pypy armhf-pypy; do /usr/bin/python3 packaging/build_wheel.py --build-dir "build/$preset" --dist-dir dist; done

echo "== native tests"
ctest --preset x86_64-cpython

run_pytest() {
    local name=$1 build=$2; shift 2
    echo "== pytest on $name"
    PYTHONPATH="$root/build/$build/python${EXTRA_PATH:+:$EXTRA_PATH}" \
    GLYPHORA_FAULT_BUILD="$root/build/$build-faults/python" \
        "$@" -m pytest -q -p no:cacheprovider "$root/tests/python"
}

run_pytest "CPython 3.11 (x86_64)" x86_64-cpython /usr/bin/python3.11
run_pytest "PyPy 3.9 (x86_64)" x86_64-pypy /usr/bin/pypy3
# The emulated interpreter has no Debian path of its own: pytest comes from
# the host's pure-Python packages, and subprocesses start through the launcher.
EXTRA_PATH=/usr/lib/python3/dist-packages GLYPHORA_PYTHON="$root/scripts/armhf-pypy" \
    run_pytest "PyPy 3.9 (armhf, under qemu-arm)" armhf-pypy "$root/scripts/armhf-pypy"

echo "== packaging tests: wheels on each interpreter, type stub, rendering, gallery"
PYTHONPATH="$root/build/x86_64-cpython/python" /usr/bin/python3.11 -m pytest -q -p no:cacheprovider "$root/tests/packaging"

# The README's Python blocks, the gallery and the web recipe, as a user runs
# them; the browser tests drive headless Chromium and keep their screenshots
# in build/browser-tests/.
run_examples() {
    local name=$1 build=$2; shift 2
    echo "== examples on $name: the README's Python blocks, the gallery and the web recipe in headless Chromium"
    PYTHONPATH="$root/build/$build/python" "$@" -m pytest -q -p no:cacheprovider "$root/tests/examples"
}
run_examples "CPython 3.11 (x86_64)" x86_64-cpython /usr/bin/python3.11
run_examples "PyPy 3.9 (x86_64)" x86_64-pypy /usr/bin/pypy3

bash scripts/test-reliability.sh

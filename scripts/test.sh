#!/usr/bin/env bash
# The test command: installs what is missing, builds the extension for every
# target in the table of targets (scripts/targets.py: PyPy 3.9, CPython 3.11
# and CPython 3.10 and later (abi3) on x86_64, armhf and aarch64, Debian 13's
# PyPy 3.11 and Debian 14's PyPy 8 on the same three in their releases' own
# userlands, and pyenv's CPython 3.9, 3.10, 3.12 and 3.13 on x86_64), each also in its
# fault-injection test build, packs a wheel
# per target into dist/, runs the native suites, the same pytest suite on
# every target's interpreter (the ARM ones under qemu; Debian 13's CPython
# 3.13 and Debian 14's 3.14 with the abi3 build of each machine, in their
# releases' own userlands), the packaging tests,
# the examples' tests on Debian's x86_64 interpreters and the reliability
# checks (scripts/test-reliability.sh). Each build and each suite says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
# Every target's interpreter must start: pyenv's CPython builds are not
# Debian's packages, and setup.sh does not install them.
/usr/bin/python3 scripts/targets.py check

# The targets (scripts/targets.py reads their table in CMakePresets.json).
mapfile -t targets < <(/usr/bin/python3 scripts/targets.py list builds | cut -f1)
builds_started=$SECONDS
for preset in "${targets[@]}" "${targets[@]/%/-faults}"; do
    echo "== build $preset"
    started=$SECONDS
    scripts/build-preset "$preset"
    echo "build $preset took $(( SECONDS - started )) s"
done
echo "the builds took $(( SECONDS - builds_started )) s"

echo "== wheels, each packed by its own interpreter, and glyphora_web's pure one"
for preset in "${targets[@]}"; do /usr/bin/python3 packaging/build_wheel.py "$preset" --dist-dir dist; done
/usr/bin/python3 packaging/build_companion.py --dist-dir dist

echo "== native tests"
ctest --preset x86_64-cpython

# The pytest suite on every target's interpreter, two at a time (one per
# core), each suite's output shown whole.
started=$SECONDS
bash scripts/pytest-side-by-side.sh tests/python
echo "the pytest suites took $(( SECONDS - started )) s"

echo "== packaging tests: the sdist built and installed by pip in fresh venvs, wheels on each interpreter and their manylinux tags, the CPython 3.9 wheel on Debian 11, type stub, rendering, gallery"
/usr/bin/python3 scripts/targets.py pytest x86_64-cpython "$root/tests/packaging"

# The README's Python blocks, the gallery, glyphora_web and its Jinja2,
# Flask and Django demos, as a user runs them; the browser tests drive
# headless Chromium and keep their screenshots in build/browser-tests/.
# Then glyphora_web's Django tests and Django demo again on Django 4.2 and
# 5.2 (unpacked by setup.sh), with every warning an error; Django 5 needs
# Python 3.10, so PyPy 3.9 runs 4.2 only.
/usr/bin/python3 scripts/targets.py list examples | while IFS=$'\t' read -r preset _ name; do
    echo "== examples on $name: the README's Python blocks, the gallery, glyphora_web and its demos in headless Chromium"
    started=$SECONDS
    /usr/bin/python3 scripts/targets.py pytest "$preset" "$root/tests/examples" </dev/null
    echo "examples on $name took $(( SECONDS - started )) s"
    for django in 4.2 5.2; do
        case "$preset:$django" in *pypy*:5.2) continue ;; esac
        echo "== glyphora_web on Django $django on $name"
        started=$SECONDS
        GLYPHORA_DJANGO="$root/build/django-$django/usr/lib/python3/dist-packages" \
            /usr/bin/python3 scripts/targets.py pytest "$preset" -W error -k "not jinja and not flask" \
            "$root/tests/examples/test_companion.py" "$root/tests/examples/test_web_demos.py" </dev/null
        echo "glyphora_web on Django $django on $name took $(( SECONDS - started )) s"
    done
done

bash scripts/test-reliability.sh

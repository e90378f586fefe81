#!/usr/bin/env bash
# The test command: installs what is missing, builds the extension for every
# target in the table of targets (scripts/targets.py: PyPy 3.9, CPython 3.11
# and CPython 3.10 and later (abi3) on x86_64, armhf and aarch64, Debian 13's
# PyPy 3.11 and Debian 14's PyPy 8 on the same three in their releases' own
# userlands, pyenv's CPython 3.9, 3.10, 3.12 and 3.13 on x86_64, and the
# free-threaded CPython 3.13 that setup.sh builds from Debian 13's source
# package), each also in its
# fault-injection test build, packs a wheel
# per target into dist/ and the pure-Python module's py3-none-any one,
# runs the native suites, the same pytest suite on
# every target's interpreter (the ARM ones under qemu; Debian 13's CPython
# 3.13 and Debian 14's 3.14 and 3.15 with the abi3 build of each machine, in
# their releases' own userlands) and on the pure-Python module with each
# interpreter of the pure rows (targets.py list pure), the packaging tests,
# the examples' tests on Debian's x86_64 interpreters and the reliability
# checks (scripts/test-reliability.sh); the suites run side by side, one
# per processor. Each build and each suite says how long it took.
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

# The wheels, each packed by its own interpreter (the ARM ones under qemu),
# and glyphora_web's pure one, side by side (scripts/lanes.sh) with the
# native tests.
source scripts/lanes.sh
for preset in "${targets[@]}"; do
    job "wheel of $preset" /usr/bin/python3 packaging/build_wheel.py "$preset" --dist-dir dist
done
job "wheel of the pure-Python module" /usr/bin/python3 packaging/build_wheel.py --pure --dist-dir dist
job "wheel of glyphora_web" /usr/bin/python3 packaging/build_companion.py --dist-dir dist
job "native tests" ctest --preset x86_64-cpython
run_jobs

# The suites, side by side, one per processor: the pytest
# suite on every target's interpreter; the packaging tests, where each case
# that runs pip in a venv of an emulated or another release's interpreter
# (minutes under qemu) is a job of its own and each file of the rest one
# more; and the examples' tests.
started=$SECONDS
packaging() { /usr/bin/python3 scripts/targets.py pytest x86_64-cpython "$@"; }
mapfile -t venv_cases < <(packaging "$root/tests/packaging/test_wheels.py" --collect-only \
    -k test_pip_in_a_venv_of_a_launched_interpreter | grep '::')
if [ ${#venv_cases[@]} -eq 0 ]; then
    echo "test.sh: error: no case of the venv test was collected from tests/packaging/test_wheels.py" >&2
    exit 1
fi
# The board recipe of docs/install.md on Debian 13 and 14, each release and
# interpreter in a userland of its own (minutes each: the userland, made
# once, and the build of the sdist), a job per case too.
mapfile -t recipe_cases < <(packaging "$root/tests/packaging/test_debian_recipe.py" --collect-only \
    -k test_the_recipe_builds_imports_and_uninstalls_the_sdist | grep '::')
if [ ${#recipe_cases[@]} -eq 0 ]; then
    echo "test.sh: error: no case of the recipe test was collected from tests/packaging/test_debian_recipe.py" >&2
    exit 1
fi
# The queue starts with the longest: the suites under qemu (minutes each),
# the venv cases, the rest of the packaging tests and the examples; the
# native suites (seconds each) fill the lanes at the end.
pytest_jobs() {  # pytest_jobs emulated|native|pure: the pytest suite on those rows of the table
    local key name
    while IFS=$'\t' read -r key _ name; do
        job "pytest on $name" /usr/bin/python3 scripts/targets.py pytest "$key" "$root/tests/python"
    done < <(/usr/bin/python3 scripts/targets.py list "$1")
}
pytest_jobs emulated
for case in "${recipe_cases[@]}" "${venv_cases[@]}"; do
    job "packaging: ${case#*::}" packaging "$case"
done
for file in tests/packaging/test_*.py; do
    if [ "$file" = tests/packaging/test_wheels.py ]; then
        job "packaging: $(basename "$file")" packaging "$root/$file" -k "not test_pip_in_a_venv_of_a_launched_interpreter"
    elif [ "$file" = tests/packaging/test_debian_recipe.py ]; then
        job "packaging: $(basename "$file")" packaging "$root/$file" -k "not test_the_recipe_builds_imports_and_uninstalls_the_sdist"
    else
        job "packaging: $(basename "$file")" packaging "$root/$file"
    fi
done

# The README's Python blocks, the gallery, glyphora_web and its Jinja2,
# Flask and Django demos, as a user runs them; the browser tests drive
# headless Chromium and keep their screenshots in build/browser-tests/.
# Then glyphora_web's Django tests and Django demo again on Django 4.2 and
# 5.2 (unpacked by setup.sh), with every warning an error; Django 5 needs
# Python 3.10, so PyPy 3.9 runs 4.2 only.
on_django() {  # on_django VERSION PRESET
    GLYPHORA_DJANGO="$root/build/django-$1/usr/lib/python3/dist-packages" \
        /usr/bin/python3 scripts/targets.py pytest "$2" -W error -k "not jinja and not flask" \
        "$root/tests/examples/test_companion.py" "$root/tests/examples/test_hostile_input.py" \
        "$root/tests/examples/test_sprite_pages.py" "$root/tests/examples/test_web_demos.py"
}
while IFS=$'\t' read -r preset _ name; do
    job "examples on $name: the README's Python blocks, the gallery, glyphora_web and its demos in headless Chromium" \
        /usr/bin/python3 scripts/targets.py pytest "$preset" "$root/tests/examples"
    for django in 4.2 5.2; do
        case "$preset:$django" in *pypy*:5.2) continue ;; esac
        job "glyphora_web on Django $django on $name" on_django "$django" "$preset"
    done
done < <(/usr/bin/python3 scripts/targets.py list examples)
# glyphora_web's tests and its demos' pages in headless Chromium on the
# pure-Python module, with Debian's own interpreters.
while IFS=$'\t' read -r key _ name; do
    job "glyphora_web and its demo pages on $name" /usr/bin/python3 scripts/targets.py pytest "$key" \
        "$root/tests/examples/test_companion.py" "$root/tests/examples/test_web_demos.py" \
        -k "test_companion or test_the_page_has_its_icons"
done < <(/usr/bin/python3 scripts/targets.py list pure examples)
pytest_jobs native
pytest_jobs pure
run_jobs
echo "the suites took $(( SECONDS - started )) s"

bash scripts/test-reliability.sh

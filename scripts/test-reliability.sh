#!/usr/bin/env bash
# The reliability checks, run at the end of scripts/test.sh (or alone, after
# it has built the presets once):
#   1. the lookup's edit test and a bounded libFuzzer run (preset fuzz);
#   2. the reliability suite (host-call fault sweep, threads, leaks, faults
#      under pressure) on every target's interpreter (scripts/targets.py),
#      the emulated ones under qemu with threads and leaks scaled down;
#   3. the pytest suite and the fault sweep on an ASan + UBSan build;
#   4. the pytest suite under valgrind memcheck on the product build.
# The builds come first, one after another; then the steps run side by side,
# one per processor (scripts/lanes.sh). Every step runs even when another
# one failed; the exit status is non-zero when any failed. Figures, logs and the fuzzer's corpus land in a
# folder of the run's own under build/reliability/ (the working tree is
# shared, and two runs must not clear each other's files).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mkdir -p "$root/build/reliability"
reports=$(mktemp -d "$root/build/reliability/run-$(date +%Y%m%d-%H%M%S)-XXXX")
started=$(date +%s)
failed=()
export GLYPHORA_RELIABILITY_REPORT_DIR="$reports"

run() {  # run NAME COMMAND...: runs a step and notes its failure
    local name=$1; shift
    echo "== $name"
    if ! "$@"; then
        echo "!! $name failed"
        failed+=("$name")
    fi
}

build() {
    "$root/scripts/build-preset" "$1" >"$reports/build-$1.log" 2>&1 || { tail -30 "$reports/build-$1.log"; return 1; }
}

mapfile -t targets < <(/usr/bin/python3 "$root/scripts/targets.py" list builds | cut -f1)
for preset in "${targets[@]}" "${targets[@]/%/-faults}" x86_64-cpython-asan x86_64-cpython-asan-faults fuzz; do
    run "build $preset" build "$preset"
done

# -- 1. Fuzzing the lookup against the icon data.
fuzz="$root/build/fuzz/fuzz"
fuzz_lookup() {
    local work="$reports/fuzz"
    mkdir -p "$work/corpus" "$work/artifacts"
    "$fuzz/seed_corpus" "$work/seeds" || return 1
    "$fuzz/find_icon_fuzzer" -max_total_time=60 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$work/seeds" >"$work/fuzzer.log" 2>&1
    local status=$?
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)' "$work/fuzzer.log"
    if [ "$status" -ne 0 ] || ls "$work/artifacts" | grep -q .; then
        tail -30 "$work/fuzzer.log"
        return 1
    fi
    echo "fuzzer: no disagreement, no sanitizer report"
}

# -- 2. The reliability suite on every target's interpreter.
# Under emulation the thread and leak workloads run at a tenth, and so they
# do on the other native targets than Debian's own interpreters with their
# per-version builds (pyenv's CPython builds, the abi3 build), to keep the
# test command within its time; the fault sweep and the faults under
# pressure run whole everywhere.
mapfile -t debian_native < <(/usr/bin/python3 "$root/scripts/targets.py" list examples | cut -f1)
reliability() (
    preset=$1 emulated=$2
    if [ "$emulated" = yes ] || [[ " ${debian_native[*]} " != *" $preset "* ]]; then
        export GLYPHORA_RELIABILITY_SCALE=0.1
    fi
    exec /usr/bin/python3 "$root/scripts/targets.py" pytest "$preset" "$root/tests/reliability"
)
# -- 3. ASan + UBSan. The interpreter is not built with ASan, so its runtime
# is preloaded; CPython's own allocations at exit are not the module's, so
# leak detection is left to memcheck. The module needs the sanitizer
# runtimes, so the check that it needs only the C library is left out.
asan() {
    LD_PRELOAD="$(g++ -print-file-name=libasan.so)" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:exitcode=86 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    PYTHONPATH="$root/build/x86_64-cpython-asan/python" \
    GLYPHORA_FAULT_BUILD="$root/build/x86_64-cpython-asan-faults/python" \
        /usr/bin/python3.11 -m pytest -q -p no:cacheprovider "$@"
}

# -- 4. valgrind memcheck over the pytest suite, product build. Children
# that the tests start run without valgrind.
memcheck() {
    PYTHONMALLOC=malloc PYTHONPATH="$root/build/x86_64-cpython/python" \
        valgrind --tool=memcheck --child-silent-after-fork=yes --leak-check=full \
        --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40 \
        --xml=yes --xml-file="$reports/memcheck.xml" \
        /usr/bin/python3.11 -m pytest -q -p no:cacheprovider "$root/tests/python" || return 1
    /usr/bin/python3.11 "$root/tests/reliability/memcheck_summary.py" "$reports/memcheck.xml" "$reports/memcheck.json"
}

# The steps, the longest first: the reliability suites under qemu (minutes
# each) and memcheck, then the other steps; the native suites fill the lanes
# at the end.
source "$root/scripts/lanes.sh"
reliability_jobs() {  # reliability_jobs emulated|native: the reliability suite on those rows of the table
    local preset emulated name
    while IFS=$'\t' read -r preset emulated name; do
        job "reliability on $name$([ "$emulated" = yes ] && echo ', under qemu')$([[ " ${debian_native[*]} " != *" $preset "* ]] && echo '; threads and leaks at 1/10')" \
            reliability "$preset" "$emulated"
    done < <(/usr/bin/python3 "$root/scripts/targets.py" list "$1")
}
reliability_jobs emulated
job "valgrind memcheck: pytest suite on CPython 3.11" memcheck
job "edit test: every one-byte edit of every key" "$root/build/fuzz/finder/tests/key_edits_test"
job "fuzz find_icon for 60 s" fuzz_lookup
job "ASan + UBSan: pytest suite on CPython 3.11" \
    asan tests/python --deselect tests/python/test_shared_object.py::test_needs_only_the_c_library
job "ASan + UBSan: fault sweep on CPython 3.11" asan "$root/tests/reliability/test_fault_sweep.py"
reliability_jobs native
run_jobs || failed+=("the steps named above")

echo "== figures"
for figures in "$reports"/*.json; do
    [ -e "$figures" ] && echo "$(basename "$figures" .json): $(head -c 400 "$figures")"
done
# The corpus is some thousands of small files; the figures and logs stay.
rm -rf "$reports/fuzz/seeds" "$reports/fuzz/corpus"
echo "figures and logs in $reports"
echo "reliability checks took $(( $(date +%s) - started )) s"
if [ "${#failed[@]}" -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
fi
echo "all reliability checks passed"

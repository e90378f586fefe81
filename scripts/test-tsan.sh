#!/usr/bin/env bash
# The ThreadSanitizer run on the free-threaded CPython, a command of its own
# (its interpreter build takes longer than the plain one, and every test
# under it runs several times slower, so the test command leaves it out):
#
#   bash scripts/test-tsan.sh
#
# Builds, when missing, a free-threaded CPython 3.13 configured
# --with-thread-sanitizer (scripts/build-cpython-ft --tsan, into
# build/cpython313t-tsan), then the module with -fsanitize=thread against
# it (preset x86_64-cpython313t-tsan), and runs under it what threads share:
# the first import raced from many threads, calls and attribute reads from
# many threads at once with the GIL off, and the reliability suite's threads
# test. Any report fails the run: each child interpreter halts on its first
# report with exit status 66, which its test sees, and so does pytest's own
# process. scripts/tsan.supp holds the suppressions, each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/build-cpython-ft --tsan
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} scripts/build-preset x86_64-cpython313t-tsan >/dev/null
python=$(/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from tooling import targets; print(targets.free_threaded_prefix("tsan"))' "$root")/bin/python3.13t

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
export PYTHONPATH="$root/build/x86_64-cpython313t-tsan/python:/usr/lib/python3/dist-packages"
export GLYPHORA_RELIABILITY_SCALE=${GLYPHORA_RELIABILITY_SCALE:-0.1}
unset GLYPHORA_PYTHON GLYPHORA_FAULT_BUILD
started=$SECONDS
# First, that the sanitizer reports at all here: a library with a plain
# data race, run from four threads, must end the interpreter with status 66.
probe=$root/build/x86_64-cpython313t-tsan/race-probe
mkdir -p "$probe"
printf 'volatile int counter;\nvoid bump(void) { for (int i = 0; i < 10000000; ++i) counter++; }\n' >"$probe/race.c"
gcc -O1 -fsanitize=thread -shared -fPIC -o "$probe/race.so" "$probe/race.c"
set +e
"$python" -c "import ctypes, sys, threading
bump = ctypes.CDLL(sys.argv[1]).bump
threads = [threading.Thread(target=bump) for _ in range(4)]
[thread.start() for thread in threads]
[thread.join() for thread in threads]" "$probe/race.so" 2>"$probe/report.txt"
probed=$?
set -e
if [ "$probed" -ne 66 ] || ! grep -q "WARNING: ThreadSanitizer: data race" "$probe/report.txt"; then
    echo "test-tsan.sh: error: ThreadSanitizer did not report the probe's data race (status $probed)" >&2
    exit 1
fi
status=0
races=$root/tests/python/test_threads_and_interpreters.py
"$python" -m pytest -q -p no:cacheprovider "$races::test_a_first_import_raced_from_many_threads_makes_one_whole_module" \
    "$races::test_on_a_free_threaded_cpython_the_module_leaves_the_gil_off_and_warns_nothing" || status=1
"$python" -m pytest -q -p no:cacheprovider "$root/tests/reliability/test_threads.py" || status=1
echo "the ThreadSanitizer run took $(( SECONDS - started )) s"
exit $status

#!/usr/bin/env bash
# Instructions that CPython 3.11 executes per get_icon call and per floor
# call (bench/floor.cpp: the no-op call for a miss, the allocation for a
# hit), counted by callgrind: the per-call ratios of bench/run.sh in a
# figure that does not move with the machine's load.
#
#   bash bench/call-instructions.sh MODULE_FOLDER [FLOOR_FOLDER]
#       MODULE_FOLDER holds a CPython 3.11 x86_64 module; FLOOR_FOLDER the
#       floor extension (default build/bench-x86_64-cpython/python)
#
# Each figure is 20000 calls in a loop, less the same loop with no call, per
# call; the texts are the benchmark's miss, part-0 key and part-10 key.
set -euo pipefail
cd "$(dirname "$0")/.."
module=$1
floor=${2:-build/bench-x86_64-cpython/python}
count() {  # count CODE: instructions of python3.11 -S -c CODE
    PYTHONHASHSEED=0 PYTHONPATH="$module:$floor" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        /usr/bin/python3.11 -S -c "$1" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
# The loop runs in a function, so that every case reads its callable and
# its text the same way (local variables), whatever their names.
setup='import glyphora_free_pack as g, glyphora_bench_floor as floor
def calls(f, text):
    for _ in range(20000): f(text)
def empty(f, text):
    for _ in range(20000): pass
'
loop() { count "${setup}$1"; }
empty=$(loop 'empty(g.get_icon, "")')
per_call() { echo $(( ($(loop "calls($1)") - empty) / 20000 )); }
get_miss=$(per_call 'g.get_icon, "solid/bookmarkx"')
floor_miss=$(per_call 'floor.none, "solid/bookmarkx"')
get_hit0=$(per_call 'g.get_icon, "solid/0"')
get_hit=$(per_call 'g.get_icon, "brands/zhihu"')
floor_hit=$(per_call 'floor.alloc, "brands/zhihu"')
python3 -c "print('miss:         get_icon $get_miss, floor call $floor_miss, ratio %.3f' % ($get_miss / $floor_miss))"
python3 -c "print('hit, part 0:  get_icon $get_hit0, floor allocation $floor_hit, ratio %.3f' % ($get_hit0 / $floor_hit))"
python3 -c "print('hit, part 10: get_icon $get_hit, floor allocation $floor_hit, ratio %.3f' % ($get_hit / $floor_hit))"

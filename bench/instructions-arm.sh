#!/usr/bin/env bash
# Instructions that one dispatched lookup (find_entry) executes on an ARM
# build, counted under qemu-user: valgrind's callgrind runs only natively,
# and Debian's qemu ships no counting plugin, so qemu runs one guest
# instruction per block (-singlestep) and logs each block it executes
# (-d exec,nochain), filtered to find_entry's own addresses (-dfilter); the
# log's lines over the lookups made are the count. What is counted is the
# lookup behind a call of its own (lookup() in bench/lookup_count.cpp) and
# what it calls: find_entry and find_entry_in, the way of texts shorter
# than a word (find_short_entry), and the dispatch's entry_for_key where a
# build has it apart.
#
#   bash bench/instructions-arm.sh [PRESET]   default armhf-pypy, built first
#
# Prints, per case, the instructions per lookup: the benchmark's
# hit and miss texts (brands/zhihu, solid/bookmarkx) looked up over and over,
# every key in catalogue order, and every key with "x" after it (misses,
# whose mean does not hang on one text's fingerprint). The loop around the
# call is not counted.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
preset=${1:-armhf-pypy}
build="$root/build/$preset"
[ -f "$build/finder/libglyphora_finder_parts.a" ] || { echo "build the preset first: scripts/build-preset $preset" >&2; exit 1; }
cache="$build/CMakeCache.txt"
# The cross tools as CMake found them: the compiler beside its nm.
nm=$(sed -n 's/^CMAKE_NM:[A-Z]*=//p' "$cache")
cxx=${nm%nm}g++
case "$preset" in
    armhf-* | bench-armhf-*) qemu=qemu-arm ;;
    aarch64-* | bench-aarch64-*) qemu=qemu-aarch64 ;;
    *) echo "$preset: not an ARM preset" >&2; exit 1 ;;
esac
work="$root/build/bench/instructions-$preset"
mkdir -p "$work"
# Static, so that qemu needs no ARM userland; optimised as the module is.
"$cxx" -std=c++20 -O2 -static -I"$root" -I"$build/generated" bench/lookup_count.cpp \
    "$build/finder/libglyphora_finder_parts.a" "$build/icon/libglyphora_icon_text.a" -o "$work/lookup_count"
ranges=$("$nm" -S -C --defined-only "$work/lookup_count" |
    awk '/ (lookup|glyphora::finder::find_entry|glyphora::finder::find_entry_in|glyphora::finder::entry_for_key|glyphora::finder::\(anonymous namespace\)::find_short_entry)\(/ {
        printf "%s0x%s+0x%s", sep, $1, $2; sep = "," }')
printf 'brands/zhihu\n' >"$work/hit.txt"
printf 'solid/bookmarkx\n' >"$work/miss.txt"
tail -n +2 catalogue/icons.tsv | cut -f1,2 | tr '\t' / >"$work/every.txt"
sed 's/$/x/' "$work/every.txt" >"$work/misses.txt"
count() {  # count CASE N: instructions per lookup
    "$qemu" -singlestep -d exec,nochain -dfilter "$ranges" -D "$work/$1.log" "$work/lookup_count" "$2" "$work/$1.txt" >/dev/null
    local lines
    lines=$(grep -c '^Trace' "$work/$1.log")
    rm -f "$work/$1.log"
    python3 -c "print('$1: %.1f instructions per lookup (%d over %d lookups)' % ($lines / $2, $lines, $2))"
}
count hit 20000
count miss 20000
count every $(( 4 * $(wc -l <"$work/every.txt") ))
count misses $(( 4 * $(wc -l <"$work/misses.txt") ))

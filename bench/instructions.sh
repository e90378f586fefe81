#!/usr/bin/env bash
# Instructions that CPython 3.11 executes for the module's import and for a
# fixed run of calls, counted by callgrind: a figure that does not move with
# the machine's load, for holding two builds of the module against each other
# (a change that must not cost anything, measured on a busy machine).
#
#   bash bench/instructions.sh FOLDER...   each FOLDER holds a CPython 3.11 x86_64 module
#
# Prints per folder the instructions of a bare start, of the import (the
# start with the import, less the bare start) and of the calls (20000 rounds
# of a get_icon hit, a get_icon miss, an svg read and a slug read).
set -euo pipefail
calls='import glyphora_free_pack as g
f = g.get_icon
for _ in range(20000): f("solid/bookmark"); f("solid/nothing"); g.SOLID_0.svg; g.SOLID_0.slug'
count() {  # count FOLDER CODE: instructions of python3.11 -S -c CODE
    PYTHONHASHSEED=0 PYTHONPATH=$1 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        /usr/bin/python3.11 -S -c "$2" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
for folder in "$@"; do
    bare=$(count "$folder" pass)
    imported=$(count "$folder" 'import glyphora_free_pack')
    called=$(count "$folder" "$calls")
    echo "$folder: bare start $bare, import $(( imported - bare )), calls $(( called - imported ))"
done

#!/usr/bin/env bash
# The run command: installs what is missing, cross-builds the module for
# today's board, Debian 13's PyPy 3.11 on 32-bit ARM Linux (preset
# armhf-pypy311), and shows it working in that PyPy, in Debian 13's own armhf
# userland under qemu-arm: an icon is looked up, printed and written to out/
# as an SVG file, and out/gallery.html shows every icon. Leaves that wheel in
# dist/. Then builds the module for the host's CPython 3.11 too
# (build/x86_64-cpython), which the README's examples and the web demos run
# with. Every other wheel: scripts/wheels.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
board=armhf-pypy311
key=${1:-solid/bookmark}

bash scripts/setup.sh run
cmake --preset "$board" >/dev/null
cmake --build --preset "$board"

module=$(ls "build/$board/python/"glyphora_free_pack*.so)
echo "== built $module"
file -b "$module" 2>/dev/null || true
mkdir -p out
on_board() { /usr/bin/python3 scripts/targets.py run "$board" "$@"; }
echo "== running examples/show_icon.py on Debian 13's armhf PyPy 3.11 (emulated)"
on_board examples/show_icon.py "$key" "out/$(echo "$key" | tr / -).svg"
echo "== writing the gallery of all icons on Debian 13's armhf PyPy 3.11 (emulated); open it in a browser"
on_board examples/gallery.py out/gallery.html
echo "== packing the wheel (the build backend run by that PyPy, emulated)"
/usr/bin/python3 packaging/build_wheel.py "$board" --dist-dir dist
echo "== building the module for this machine's CPython 3.11, which the README's examples use (build/x86_64-cpython/python)"
cmake --preset x86_64-cpython >/dev/null
cmake --build --preset x86_64-cpython
echo "== the icons in a web page's markup, through glyphora_web (companion/) on CPython 3.11"
PYTHONPATH=build/x86_64-cpython/python:companion /usr/bin/python3 -m glyphora_web search bookmark --limit 3

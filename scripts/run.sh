#!/usr/bin/env bash
# The run command: installs what is missing, cross-builds the module for PyPy
# 3.9 on 32-bit ARM Linux and shows it working in Debian's armhf PyPy under
# qemu-arm: an icon is looked up, printed and written to out/ as an SVG file,
# and out/gallery.html shows every icon. Leaves the wheel in dist/. Then
# builds the module for the host's CPython 3.11 too (build/x86_64-cpython),
# which the README's examples and the web demos run with.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run
cmake --preset armhf-pypy >/dev/null
cmake --build --preset armhf-pypy

module=$(ls build/armhf-pypy/python/glyphora_free_pack*.so)
echo "== built $module"
file -b "$module" 2>/dev/null || true
mkdir -p out
echo "== running examples/show_icon.py on armhf PyPy (emulated)"
PYTHONPATH=build/armhf-pypy/python scripts/emulated-python arm .deps/armhf-pypy examples/show_icon.py "${1:-solid/bookmark}" "out/$(echo "${1:-solid/bookmark}" | tr / -).svg"
echo "== writing the gallery of all icons on armhf PyPy (emulated); open it in a browser"
PYTHONPATH=build/armhf-pypy/python scripts/emulated-python arm .deps/armhf-pypy examples/gallery.py out/gallery.html
echo "== packing the wheel (the build backend run by armhf PyPy, emulated)"
/usr/bin/python3 packaging/build_wheel.py armhf-pypy --dist-dir dist
echo "== building the module for this machine's CPython 3.11, which the README's examples use (build/x86_64-cpython/python)"
cmake --preset x86_64-cpython >/dev/null
cmake --build --preset x86_64-cpython
echo "== the icons in a web page's markup, through glyphora_web (companion/) on CPython 3.11"
PYTHONPATH=build/x86_64-cpython/python:companion /usr/bin/python3 -m glyphora_web search bookmark --limit 3

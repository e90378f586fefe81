#!/usr/bin/env bash
# The wheels command: every artefact a user installs, without the tests.
# Installs what is missing (scripts/setup.sh, as for the test command), then
# side by side (scripts/lanes.sh) builds every target of the table of
# targets (scripts/targets.py list builds) and packs its wheel, each by its
# own interpreter (the ARM ones under qemu) and held against its manylinux
# tag (packaging/build_wheel.py), packs the pure-Python module's wheel and
# glyphora_web's, and makes the
# sdist (offline, with Debian's wheels); then holds every module wheel's tag
# against its module once more (packaging/manylinux.py) and writes
# SHA256SUMS. Everything goes to a fresh folder and then into dist/ (or
# DIST); SHA256SUMS lists exactly what this run made.
#
#   bash scripts/wheels.sh [DIST]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dist=${1:-dist}
case "$dist" in /*) ;; *) dist="$root/$dist" ;; esac

bash scripts/setup.sh
/usr/bin/python3 scripts/targets.py check

work="$dist/.wheels-partial"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

wheel() {  # wheel PRESET: builds the preset and packs its wheel into the work folder
    scripts/build-preset "$1"
    /usr/bin/python3 packaging/build_wheel.py "$1" --dist-dir "$work"
}
sdist() {  # the sdist of the files git tracks, offline (build isolation takes Debian's wheels)
    local clean status
    clean=$(mktemp -d)
    git ls-files -z | xargs -0 cp --parents -t "$clean"
    PIP_NO_INDEX=1 PIP_FIND_LINKS=/usr/share/python-wheels PIP_DISABLE_PIP_VERSION_CHECK=1 \
        /usr/bin/python3 -m build --sdist --outdir "$work" "$clean" && status=0 || status=$?
    rm -rf "$clean"
    return "$status"
}

source scripts/lanes.sh
# The ARM builds first: their packing runs under qemu.
mapfile -t targets < <(/usr/bin/python3 scripts/targets.py list builds | sort -s -t$'\t' -k2,2r | cut -f1)
for preset in "${targets[@]}"; do
    job "wheel of $preset" wheel "$preset"
done
job "wheel of glyphora_web" /usr/bin/python3 packaging/build_companion.py --dist-dir "$work"
job "sdist" sdist
run_jobs
# The pure-Python module's wheel (py3-none-any), which pip takes only where
# no native wheel fits: the generator wrote the module in the build of the
# table's pure_build, which the jobs above have made.
/usr/bin/python3 packaging/build_wheel.py --pure --dist-dir "$work"

shopt -s nullglob
modules=("$work"/glyphora_free_pack-*.whl)
if [ "${#modules[@]}" -ne $(( ${#targets[@]} + 1 )) ]; then
    echo "wheels.sh: error: ${#modules[@]} module wheels for ${#targets[@]} targets and the pure module" >&2
    exit 1
fi
# A wheel with a manylinux tag holds a native module, whose symbols must
# hold to it; a pure one (py3-none-any) has none to check.
native=("$work"/glyphora_free_pack-*manylinux*.whl)
/usr/bin/python3 packaging/manylinux.py "${native[@]}"
(cd "$work" && sha256sum -- *.whl *.tar.gz >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
for made in "$work"/*.whl "$work"/*.tar.gz "$work"/SHA256SUMS; do
    mv -f "$made" "$dist/"
done
echo "== $(( $(wc -l <"$dist/SHA256SUMS") )) artefacts in $dist, their sums in $dist/SHA256SUMS"

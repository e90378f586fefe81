#!/usr/bin/env bash
# Installs from Debian 12's packages what the project needs, and unpacks
# Debian's armhf PyPy (with its C-API headers) into .deps/armhf-pypy so it
# can run under qemu-arm. Idempotent: when everything is in place it only
# checks.
#
#   bash scripts/setup.sh run    what the run command needs: the cross build,
#                                the armhf PyPy under qemu-arm, the wheel
#   bash scripts/setup.sh [test] that and what the test command needs too
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}
case "$mode" in run|test) ;; *) echo "usage: setup.sh [run|test]" >&2; exit 2 ;; esac

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then sudo "$@"; else echo "setup: run as root to install: $*" >&2; exit 1; fi
    else
        "$@"
    fi
}

# The cross build (a host-built generator, the armhf compiler), the armhf
# PyPy under qemu, and the wheel: Python and pip on the host to read the
# target table and stage setuptools and wheel from Debian's wheels.
run_packages=(
    cmake make g++ g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf qemu-user
    python3 python3-pip python3-setuptools-whl python3-wheel-whl
)
# The x86_64 builds, the native tests, the pytest suites, the packaging
# tests (sdist, venvs, mypy, librsvg), the browser tests and the
# reliability checks.
test_packages=(
    googletest libgtest-dev
    pypy3 pypy3-dev pypy3-venv python3.11 python3.11-dev python3.11-venv python3-build
    python3-pytest python3-exceptiongroup python3-tomli
    python3-wheel python3-mypy librsvg2-bin git
    python3-jinja2 chromium chromium-driver python3-selenium
    clang-14 libclang-rt-14-dev llvm-14 valgrind libbenchmark-dev
)
# The armhf libraries that Debian's armhf PyPy depends on, installed beside
# the host's through multiarch.
armhf_packages=(
    libc6:armhf libgcc-s1:armhf libbz2-1.0:armhf libexpat1:armhf libffi8:armhf
    libgdbm6:armhf liblzma5:armhf libncursesw6:armhf libsqlite3-0:armhf
    libssl3:armhf libtinfo6:armhf zlib1g:armhf
)
packages=("${run_packages[@]}" "${armhf_packages[@]}")
if [ "$mode" = test ]; then packages+=("${test_packages[@]}"); fi

missing() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || echo "$package"
    done
}

export DEBIAN_FRONTEND=noninteractive
updated=no
apt_update() {
    if [ "$updated" = no ]; then need_root apt-get update -q >/dev/null; updated=yes; fi
}

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    need_root dpkg --add-architecture armhf
    updated=no
fi

mapfile -t todo < <(missing "${packages[@]}")
if [ "${#todo[@]}" -gt 0 ]; then
    echo "setup: installing ${todo[*]}"
    apt_update
    need_root apt-get install -y -q --no-install-recommends "${todo[@]}" >/dev/null
fi

# Debian's armhf PyPy cannot be installed beside the host's, so it is
# unpacked into the project instead: the interpreter, its library and its
# C-API headers (pypy3-dev; the headers that differ between machines come
# with pypy3 itself), laid out as on an armhf system, where its sysconfig
# finds them.
pypy_root=.deps/armhf-pypy
if [ ! -x "$pypy_root/usr/bin/pypy3.9" ] || [ ! -f "$pypy_root/usr/include/pypy3.9/Python.h" ]; then
    echo "setup: unpacking armhf PyPy into $pypy_root"
    apt_update
    download=$(mktemp -d)
    trap 'rm -rf "$download"' EXIT
    if ! (cd "$download" && apt-get download -q pypy3:armhf pypy3-lib:armhf pypy3-dev >"$download/log" 2>&1); then
        cat "$download/log" >&2
        echo "setup: error: could not download armhf PyPy (pypy3:armhf pypy3-lib:armhf pypy3-dev)" >&2
        exit 1
    fi
    rm -rf "$pypy_root.partial"
    mkdir -p "$pypy_root.partial"
    for deb in "$download"/*.deb; do dpkg-deb -x "$deb" "$pypy_root.partial"; done
    rm -rf "$pypy_root"
    mv "$pypy_root.partial" "$pypy_root"
fi

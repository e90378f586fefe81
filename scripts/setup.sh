#!/usr/bin/env bash
# Installs from Debian 12's packages what the project needs, and unpacks
# Debian's interpreters for the ARM targets (with their C-API headers) into
# .deps/<preset> so they can run under qemu-user through the launchers
# scripts/emulated-python. Idempotent: when everything is in place it only checks.
#
#   bash scripts/setup.sh run    what the run command needs: the cross build,
#                                Debian 13's armhf userland (its PyPy 3.11,
#                                under qemu-arm), the wheel
#   bash scripts/setup.sh [test] that and what the test and wheels commands
#                                need too: Debian 12's PyPy 3.9 and CPython
#                                3.11 on armhf and aarch64, under qemu-arm and
#                                qemu-aarch64, and the other userlands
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

# The cross build (a host-built generator, the armhf compiler; the presets
# build with Ninja, a build from the sdist with make), qemu for Debian 13's
# armhf PyPy, and the wheel: Python and pip on the host to read the target
# table and stage setuptools and wheel from Debian's wheels; the host
# CPython's headers for the x86_64 build the examples use.
run_packages=(
    cmake ninja-build make g++ g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf qemu-user
    python3 python3-pip python3-setuptools-whl python3-wheel-whl python3.11-dev
)
# The x86_64 builds (the test command compiles through ccache), the native
# tests, the pytest suites, the packaging tests (sdist, venvs, mypy,
# librsvg), the browser tests and the reliability checks.
test_packages=(
    ccache googletest libgtest-dev
    pypy3 pypy3-dev pypy3-venv python3.11 python3.11-dev python3.11-venv python3-build
    python3-pytest python3-exceptiongroup python3-tomli
    python3-wheel python3-mypy librsvg2-bin git
    python3-jinja2 python3-django python3-flask chromium chromium-driver python3-selenium
    clang-14 libclang-rt-14-dev llvm-14 valgrind libbenchmark-dev
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu
    # The Debian 11 userland in which the packaging tests install the
    # CPython 3.9 wheel (made once into build/debian11-x86_64).
    mmdebstrap
    # What the free-threaded CPython's standard library builds against
    # (scripts/build-cpython-ft).
    libffi-dev zlib1g-dev libssl-dev libbz2-dev liblzma-dev libsqlite3-dev libexpat1-dev
    libreadline-dev libncurses-dev uuid-dev
)
# The libraries that Debian's PyPy depends on, and those that Debian's
# CPython and its standard library's extension modules add, installed for a
# foreign architecture beside the host's through multiarch.
pypy_libraries=(
    libc6 libgcc-s1 libbz2-1.0 libexpat1 libffi8 libgdbm6 liblzma5 libncursesw6
    libsqlite3-0 libssl3 libtinfo6 zlib1g
)
cpython_libraries=("${pypy_libraries[@]}" libcrypt1 libdb5.3 libnsl2 libreadline8 libtirpc3 libuuid1)
for_architecture() {  # for_architecture ARCH PACKAGE...: the packages for ARCH
    local architecture=$1; shift
    printf '%s\n' "${@/%/:$architecture}"
}
# The run command's interpreter brings its own libraries (its release's
# userland): only the test command needs the foreign architectures.
packages=("${run_packages[@]}")
architectures=()
if [ "$mode" = test ]; then
    packages+=("${test_packages[@]}")
    architectures+=(armhf arm64)
    mapfile -t -O "${#packages[@]}" packages < <(for_architecture armhf "${cpython_libraries[@]}"
                                                  for_architecture arm64 "${cpython_libraries[@]}")
fi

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

for architecture in ${architectures[@]+"${architectures[@]}"}; do
    if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        need_root dpkg --add-architecture "$architecture"
        updated=no
    fi
done

mapfile -t todo < <(missing "${packages[@]}")
if [ "${#todo[@]}" -gt 0 ]; then
    echo "setup: installing ${todo[*]}"
    apt_update
    need_root apt-get install -y -q --no-install-recommends "${todo[@]}" >/dev/null
fi

# Debian 12's interpreters for the ARM targets cannot be installed beside the
# host's (and CPython's headers would have to be the host's version's), so
# each is unpacked into the project instead, into .deps/<preset>: the
# interpreter, its library and its C-API headers, laid out as on a system of
# that machine, where its sysconfig finds them (scripts/debian-unpack puts a
# folder in place only whole).
unpack() {  # unpack PRESET ARCH MARKER PACKAGE...: Debian 12's packages for ARCH
    local preset=$1 architecture=$2 marker=$3; shift 3
    scripts/debian-unpack bookworm "$architecture" ".deps/$preset" "$marker" "$@"
}
# PyPy's C-API headers come partly with pypy3 (those that differ between
# machines) and partly with pypy3-dev (the same for all). Debian's CPython
# is five packages; libpython3.11-dev holds its headers and the machine's
# pyconfig.h.
cpython=(python3.11 python3.11-minimal libpython3.11-minimal libpython3.11-stdlib libpython3.11-dev)
mkdir -p .deps
if [ "$mode" = test ]; then
    unpack armhf-pypy armhf usr/include/pypy3.9/Python.h pypy3 pypy3-lib pypy3-dev
    unpack aarch64-pypy arm64 usr/include/pypy3.9/Python.h pypy3 pypy3-lib pypy3-dev
    unpack armhf-cpython armhf usr/include/python3.11/Python.h "${cpython[@]}"
    unpack aarch64-cpython arm64 usr/include/python3.11/Python.h "${cpython[@]}"
fi
# The newer Django releases that glyphora_web's tests run on beside Debian
# 12's 3.2: 4.2 from Debian 13 and 5.2 from Debian 14, pure Python, unpacked
# into the build tree (the tests put build/django-VERSION/usr/lib/python3/
# dist-packages first on their path through GLYPHORA_DJANGO).
if [ "$mode" = test ]; then
    for django in trixie:4.2 forky:5.2; do
        scripts/debian-unpack "${django%%:*}" amd64 "build/django-${django#*:}" \
            usr/lib/python3/dist-packages/django/__init__.py python3-django python3-asgiref python3-sqlparse
    done
fi

# The build backends of Debian 13 and 14 (setuptools 78.1 and 84, their
# wheel and the packaging wheel needs), Debian's wheels of each release in
# build/python-wheels-RELEASE/usr/share/python-wheels: the packaging tests
# build the sdist and the wheels with them and with Debian 12's own.
if [ "$mode" = test ]; then
    for release in trixie forky; do
        scripts/debian-unpack "$release" amd64 "build/python-wheels-$release" usr/share/python-wheels \
            python3-setuptools-whl python3-wheel-whl python3-packaging-whl
    done
fi

# The interpreters of Debian 13 (PyPy 7.3.19 and CPython 3.13) and Debian 14
# (PyPy 8.0.1 and CPython 3.14 and 3.15), for each machine: each release's userland,
# with its own C library and everything its interpreters need, their C-API
# headers, venv and pip, and pytest, unpacked into build/userlands/RELEASE-ARCH
# (scripts/emulated-python runs them), for the test command; the run command
# needs Debian 13's armhf one alone.
userland() {  # userland RELEASE ARCH CPYTHON...: that release's userland for ARCH
    local release=$1 architecture=$2 cpython; shift 2
    local packages=(pypy3 pypy3-dev pypy3-venv python3-pytest)
    for cpython in "$@"; do packages+=("$cpython" "$cpython-venv"); done
    # The last CPython named marks the userland as whole: a userland
    # unpacked before it was added is unpacked again, with it.
    scripts/debian-unpack --userland "$release" "$architecture" "build/userlands/$release-$architecture" \
        "usr/bin/${!#}" "${packages[@]}"
}
userland trixie armhf python3.13
if [ "$mode" = test ]; then
    for architecture in arm64 amd64; do userland trixie "$architecture" python3.13; done
    for architecture in armhf arm64 amd64; do userland forky "$architecture" python3.14 python3.15; done
fi

# The free-threaded CPython 3.13 (3.13t) of the table's row of that name,
# built from Debian 13's source package into the build tree when it is not
# there (scripts/build-cpython-ft: minutes, once per clone). Its configure
# finds the standard library's dependencies among Debian 12's development
# packages.
if [ "$mode" = test ]; then
    scripts/build-cpython-ft
fi

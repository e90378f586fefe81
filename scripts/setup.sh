#!/usr/bin/env bash
# Installs what building and testing the module needs on Debian 12, and
# unpacks Debian's armhf PyPy into .deps/armhf-pypy so it can run under
# qemu-arm. Idempotent: when everything is in place it only checks.
set -euo pipefail
cd "$(dirname "$0")/.."

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then sudo "$@"; else echo "setup: run as root to install: $*" >&2; exit 1; fi
    else
        "$@"
    fi
}

host_packages=(
    cmake make g++ googletest libgtest-dev
    g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf
    pypy3 pypy3-dev python3.11 python3.11-dev
    python3-pytest python3-exceptiongroup python3-tomli
    python3-wheel python3-pip python3-mypy librsvg2-bin
    python3-jinja2 chromium chromium-driver python3-selenium
    qemu-user clang-14 libclang-rt-14-dev llvm-14 valgrind
)
# The armhf libraries that Debian's armhf PyPy depends on, installed beside
# the host's through multiarch.
armhf_packages=(
    libc6:armhf libgcc-s1:armhf libbz2-1.0:armhf libexpat1:armhf libffi8:armhf
    libgdbm6:armhf liblzma5:armhf libncursesw6:armhf libsqlite3-0:armhf
    libssl3:armhf libtinfo6:armhf zlib1g:armhf
)

missing() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || echo "$package"
    done
}

export DEBIAN_FRONTEND=noninteractive
updated=no
apt_install() {
    if [ "$updated" = no ]; then need_root apt-get update -q >/dev/null; updated=yes; fi
    need_root apt-get install -y -q --no-install-recommends "$@" >/dev/null
}

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    need_root dpkg --add-architecture armhf
    updated=no
fi

mapfile -t todo < <(missing "${host_packages[@]}" "${armhf_packages[@]}")
if [ "${#todo[@]}" -gt 0 ]; then
    echo "setup: installing ${todo[*]}"
    apt_install "${todo[@]}"
fi

# Debian's armhf PyPy cannot be installed beside the host's, so it is
# unpacked into the project instead.
pypy_root=.deps/armhf-pypy
if [ ! -x "$pypy_root/usr/bin/pypy3.9" ]; then
    echo "setup: unpacking armhf PyPy into $pypy_root"
    if [ "$updated" = no ]; then need_root apt-get update -q >/dev/null; updated=yes; fi
    download=$(mktemp -d)
    trap 'rm -rf "$download"' EXIT
    (cd "$download" && apt-get download -q pypy3:armhf pypy3-lib:armhf >/dev/null 2>&1)
    rm -rf "$pypy_root.partial"
    mkdir -p "$pypy_root.partial"
    for deb in "$download"/*.deb; do dpkg-deb -x "$deb" "$pypy_root.partial"; done
    rm -rf "$pypy_root"
    mv "$pypy_root.partial" "$pypy_root"
fi

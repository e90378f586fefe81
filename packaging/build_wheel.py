#!/usr/bin/env python3
"""Packs one built extension module into a binary wheel.

    build_wheel.py --build-dir build/armhf-pypy [--dist-dir dist]

The build directory is a configured and built CMake tree of this project.
Its cache gives the project name and version and the module's file name
suffix, from which the wheel's tag follows (".pypy39-pp73-arm-linux-
gnueabihf.so" is "pp39-pypy39_pp73-linux_armv7l"). The wheel holds the
module and its type stub at the top level and a .dist-info with METADATA
and WHEEL; the wheel tool ("python3 -m wheel pack") writes RECORD and the
archive. A build with the fault-injection seam is refused.

The stub beside the module serves editors and tools that look next to a
module. Type checkers that follow PEP 561 only find typing for installed
packages, and a single-file module is none, so the same stub also goes into
a stub-only package, glyphora_free_pack-stubs/__init__.pyi (no py.typed:
PEP 561 gives it no meaning for a module or a stub-only package).

Problems are reported as "PATH: error: MESSAGE" with exit status 1 (2 for a
bad command line); nothing is left in the dist directory then. The archive
is made beside its target and moved into place only when it is complete.
Entry times come from SOURCE_DATE_EPOCH when it is set, so equal inputs
give equal wheels.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PACKAGING_DIR = Path(__file__).resolve().parent
DESCRIPTION = PACKAGING_DIR / "description.md"

# Interpreter part of an extension suffix.
_CPYTHON = re.compile(r"cpython-(?P<major>3)(?P<minor>\d+)")
_PYPY = re.compile(r"pypy(?P<major>3)(?P<minor>\d+)-pp(?P<pp>\d+)")
# Platform triplet of an extension suffix: (wheel platform tag, ELF class, ELF machine).
PLATFORMS = {
    "x86_64-linux-gnu": ("linux_x86_64", 64, 62),
    "arm-linux-gnueabihf": ("linux_armv7l", 32, 40),
    "aarch64-linux-gnu": ("linux_aarch64", 64, 183),
}
_ELF_MACHINE_NAMES = {62: "x86_64", 40: "ARM", 183: "AArch64", 3: "i386"}
_VERSION = re.compile(r"\d+(\.\d+)*")
_NAME = re.compile(r"[A-Za-z0-9_]+")
REQUIRES_PYTHON = ">=3.9"


class PackError(Exception):
    """A problem with the input, reported against `path`."""

    def __init__(self, path, message):
        super().__init__(f"{path}: error: {message}")


def read_cmake_cache(build_dir):
    cache = build_dir / "CMakeCache.txt"
    if not cache.is_file():
        raise PackError(build_dir, "no CMakeCache.txt: not a configured build directory")
    values = {}
    for line in cache.read_text(encoding="utf-8", errors="replace").splitlines():
        if not line or line.startswith(("#", "//")):
            continue
        match = re.match(r"([^:=]+)(?::[A-Z]+)?=(.*)$", line)
        if match:
            values[match.group(1)] = match.group(2)
    return cache, values


def cache_value(cache, values, key):
    value = values.get(key, "")
    if not value:
        raise PackError(cache, f"{key} is not set")
    return value


def wheel_tag(cache, suffix):
    """The wheel tag of a module suffix, and the suffix's platform triplet."""
    match = re.fullmatch(r"\.(?P<interp>[a-z0-9-]+?)-(?P<triplet>[a-z0-9_]+-linux-gnu[a-z]*)\.so", suffix)
    if not match:
        raise PackError(cache, f"GLYPHORA_EXTENSION_SUFFIX {suffix!r} is not an extension module suffix")
    interp, triplet = match.group("interp"), match.group("triplet")
    if triplet not in PLATFORMS:
        raise PackError(cache, f"GLYPHORA_EXTENSION_SUFFIX {suffix!r}: no wheel platform known for {triplet!r}")
    platform = PLATFORMS[triplet][0]
    if m := _CPYTHON.fullmatch(interp):
        version = f"{m['major']}{m['minor']}"
        python, abi = f"cp{version}", f"cp{version}"
    elif m := _PYPY.fullmatch(interp):
        version = f"{m['major']}{m['minor']}"
        python, abi = f"pp{version}", f"pypy{version}_pp{m['pp']}"
    else:
        raise PackError(cache, f"GLYPHORA_EXTENSION_SUFFIX {suffix!r}: unknown interpreter {interp!r}")
    return f"{python}-{abi}-{platform}", triplet


def check_elf(module, triplet):
    """The module must be a shared object for the suffix's platform."""
    _, want_class, want_machine = PLATFORMS[triplet]
    with open(module, "rb") as file:
        header = file.read(20)
    if len(header) < 20 or header[:4] != b"\x7fELF":
        raise PackError(module, "not an ELF file")
    elf_class = {1: 32, 2: 64}.get(header[4])
    byteorder = {1: "little", 2: "big"}.get(header[5], "little")
    elf_type = int.from_bytes(header[16:18], byteorder)
    machine = int.from_bytes(header[18:20], byteorder)
    if elf_class != want_class or machine != want_machine:
        found = _ELF_MACHINE_NAMES.get(machine, f"machine {machine}")
        raise PackError(module, f"built for {found} ({elf_class}-bit), but its suffix names {triplet}")
    if elf_type != 3:
        raise PackError(module, "not a shared object")


def metadata_text(name, version, tag):
    implementation = "PyPy" if tag.startswith("pp") else "CPython"
    headers = [
        ("Metadata-Version", "2.1"),
        ("Name", name),
        ("Version", version),
        ("Summary", "The free Glyphora icon set, 2089 SVG icons, compiled into a native extension module"),
        # The oldest Python the project builds for; each wheel's tag names
        # the one interpreter it is for.
        ("Requires-Python", REQUIRES_PYTHON),
        ("Classifier", "Operating System :: POSIX :: Linux"),
        ("Classifier", "Programming Language :: C++"),
        ("Classifier", "Programming Language :: Python :: 3"),
        ("Classifier", f"Programming Language :: Python :: Implementation :: {implementation}"),
        ("Classifier", "Topic :: Multimedia :: Graphics"),
        ("Classifier", "Typing :: Typed"),
        ("Description-Content-Type", "text/markdown; charset=UTF-8"),
    ]
    text = "".join(f"{key}: {value}\n" for key, value in headers)
    return text + "\n" + DESCRIPTION.read_text(encoding="utf-8")


def wheel_text(tag):
    return ("Wheel-Version: 1.0\n"
            "Generator: glyphora_free_pack packaging/build_wheel.py\n"
            "Root-Is-Purelib: false\n"
            f"Tag: {tag}\n")


def build_wheel(build_dir, dist_dir):
    """Writes the wheel into dist_dir and returns its path."""
    cache, values = read_cmake_cache(build_dir)
    name = cache_value(cache, values, "CMAKE_PROJECT_NAME")
    version = cache_value(cache, values, "CMAKE_PROJECT_VERSION")
    suffix = cache_value(cache, values, "GLYPHORA_EXTENSION_SUFFIX")
    if not _NAME.fullmatch(name):
        raise PackError(cache, f"CMAKE_PROJECT_NAME {name!r} is not a module name")
    if not _VERSION.fullmatch(version):
        raise PackError(cache, f"CMAKE_PROJECT_VERSION {version!r} is not a release version")
    if values.get("GLYPHORA_FAULT_INJECTION", "OFF").upper() in ("ON", "1", "TRUE", "YES"):
        raise PackError(cache, "GLYPHORA_FAULT_INJECTION is on: a fault-injection test build is not packaged")
    tag, triplet = wheel_tag(cache, suffix)

    module = build_dir / "python" / f"{name}{suffix}"
    stub = build_dir / "python" / f"{name}.pyi"
    for path, what in ((module, "extension module"), (stub, "type stub")):
        if not path.is_file():
            raise PackError(path, f"no {what}: build the directory first (cmake --build)")
    check_elf(module, triplet)
    if not DESCRIPTION.is_file():
        raise PackError(DESCRIPTION, "the package description is missing")

    dist_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=".wheel-", dir=dist_dir) as scratch:
        tree = Path(scratch) / "tree"
        dist_info = tree / f"{name}-{version}.dist-info"
        dist_info.mkdir(parents=True)
        shutil.copy2(module, tree / module.name)
        shutil.copy2(stub, tree / stub.name)
        (tree / f"{name}-stubs").mkdir()
        shutil.copy2(stub, tree / f"{name}-stubs" / "__init__.pyi")
        (dist_info / "METADATA").write_text(metadata_text(name, version, tag), encoding="utf-8")
        (dist_info / "WHEEL").write_text(wheel_text(tag), encoding="utf-8")
        packed = Path(scratch) / "packed"
        packed.mkdir()
        result = subprocess.run([sys.executable, "-m", "wheel", "pack", "--dest-dir", str(packed), str(tree)],
                                capture_output=True, text=True)
        made = list(packed.glob("*.whl"))
        if result.returncode != 0 or len(made) != 1:
            detail = (result.stderr or result.stdout).strip().splitlines()
            raise PackError(tree, "wheel pack failed" + (f": {detail[-1]}" if detail else ""))
        target = dist_dir / made[0].name
        os.replace(made[0], target)
    return target


def main(argv=None):
    parser = argparse.ArgumentParser(prog="build_wheel", description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True, type=Path, help="a built CMake tree, e.g. build/armhf-pypy")
    parser.add_argument("--dist-dir", default=Path("dist"), type=Path, help="where the wheel goes (default: dist)")
    args = parser.parse_args(argv)
    try:
        wheel = build_wheel(args.build_dir, args.dist_dir)
    except PackError as error:
        print(error, file=sys.stderr)
        return 1
    except OSError as error:
        print(f"{error.filename or args.build_dir}: error: {error.strerror or error}", file=sys.stderr)
        return 1
    print(f"wheel {wheel} ({wheel.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

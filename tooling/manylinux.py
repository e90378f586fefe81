"""Holds a wheel's manylinux platform tag against the shared objects it
carries, with the rule of PEP 600's checkers: each object may name in
NEEDED only the C library, the machine's loader and the C library's own
libm, libpthread and libdl; it may need no version of the C++ runtime
(GLIBCXX_, CXXABI_) or of libgcc (GCC_); the newest GLIBC_ version it needs
is no newer than the tag's; and its machine is the tag's.

    packaging/manylinux.py WHEEL...

Prints "WHEEL: ok (newest GLIBC_X.Y)" per wheel, or "PATH: error: MESSAGE"
for each fault with exit status 1 (2 for a bad command line). The ELF
files are read with `readelf` (binutils), which reads every machine's."""

import argparse
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path
from typing import Optional, Sequence, Union

PathLike = Union[str, Path]
GlibcVersion = tuple[int, ...]

# Each wheel machine: the ELF machine readelf names, and its loader.
MACHINES = {
    "x86_64": ("Advanced Micro Devices X86-64", "ld-linux-x86-64.so.2"),
    "aarch64": ("AArch64", "ld-linux-aarch64.so.1"),
    "armv7l": ("ARM", "ld-linux-armhf.so.3"),
}
C_LIBRARY = ("libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2")
FOREIGN_VERSIONS = ("GLIBCXX_", "CXXABI_", "GCC_")
# PEP 600's names for the tags of PEP 513, 571 and 599.
LEGACY_ALIASES = {(2, 5): "manylinux1", (2, 12): "manylinux2010", (2, 17): "manylinux2014"}
TAG = re.compile(r"manylinux_(\d+)_(\d+)_(\w+)$")


class CheckError(Exception):
    def __init__(self, path: PathLike, message: str) -> None:
        super().__init__(f"{path}: error: {message}")


def platform_tag(floor: str, machine: str) -> str:
    """The platform tag of a wheel that needs glibc `floor` ("2.17") on
    `machine`, with its legacy alias where it has one."""
    major, minor = (int(part) for part in floor.split("."))
    tag = f"manylinux_{major}_{minor}_{machine}"
    alias = LEGACY_ALIASES.get((major, minor))
    return f"{tag}.{alias}_{machine}" if alias else tag


def parse_platform(wheel_name: str) -> tuple[GlibcVersion, str]:
    """The (glibc version, machine) a wheel's file name promises; every
    platform tag of a compressed set must promise the same."""
    platforms = Path(wheel_name).stem.split("-")[-1].split(".")
    promised: set[tuple[GlibcVersion, str]] = set()
    for platform in platforms:
        match = TAG.match(platform)
        if match:
            promised.add(((int(match[1]), int(match[2])), match[3]))
            continue
        legacy = next(((version, platform[len(alias) + 1:]) for version, alias in LEGACY_ALIASES.items()
                       if platform.startswith(alias + "_")), None)
        if legacy is None:
            raise CheckError(wheel_name, f"platform tag {platform!r} is not a manylinux tag")
        promised.add(legacy)
    if len(promised) != 1:
        raise CheckError(wheel_name, f"platform tags {'.'.join(platforms)} promise different systems")
    return promised.pop()


def readelf(path: PathLike, *options: str) -> str:
    result = subprocess.run(["readelf", "-W", *options, str(path)], capture_output=True, text=True)
    if result.returncode != 0:
        raise CheckError(path, "not an ELF file: " + (result.stderr.strip() or "readelf failed"))
    return result.stdout


def elf_facts(path: PathLike) -> tuple[str, list[str], dict[str, list[str]]]:
    """An ELF file's machine, its NEEDED entries and the versions it needs
    of each library (from .gnu.version_r)."""
    machine = re.search(r"^\s*Machine:\s*(.+?)\s*$", readelf(path, "-h"), re.M)
    if machine is None:
        raise CheckError(path, "its ELF header names no machine")
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", readelf(path, "-d"))
    versions: dict[str, list[str]] = {}
    library = None
    for line in readelf(path, "-V").splitlines():
        file_match = re.search(r"File: (\S+)", line)
        if file_match:
            library = file_match[1]
        name = re.search(r"Name: (\S+)\s+Flags:", line)
        if name and library:
            versions.setdefault(library, []).append(name[1])
    return machine[1], needed, versions


def glibc_version(name: str) -> GlibcVersion:
    return tuple(int(part) for part in name[len("GLIBC_"):].split("."))


def check_object(path: PathLike, promised: GlibcVersion, machine: str) -> tuple[list[str], str]:
    """The faults of one shared object against the promise; and the newest
    GLIBC_ version it needs."""
    elf_machine, needed, versions = elf_facts(path)
    want_machine, loader = MACHINES[machine]
    faults = []
    if elf_machine != want_machine:
        faults.append(f"built for {elf_machine}, but the tag names {machine}")
    for library in needed:
        if library not in C_LIBRARY and library != loader:
            faults.append(f"needs {library}, which is not the C library's")
    newest: GlibcVersion = (0,)
    newest_name = "no GLIBC_ version"
    for library, names in sorted(versions.items()):
        for name in names:
            if name.startswith(FOREIGN_VERSIONS):
                faults.append(f"needs {name} of {library}")
            elif name.startswith("GLIBC_") and re.fullmatch(r"GLIBC_\d+(\.\d+)*", name):
                if glibc_version(name) > newest:
                    newest, newest_name = glibc_version(name), name
    if newest > promised:
        faults.append(f"needs {newest_name}, newer than the tag's glibc {promised[0]}.{promised[1]}")
    return faults, newest_name


def check_wheel(path: PathLike) -> tuple[list[CheckError], str]:
    """The faults of a wheel, as CheckErrors; and a summary of what it needs."""
    wheel = Path(path)
    promised, machine = parse_platform(wheel.name)
    if machine not in MACHINES:
        raise CheckError(wheel, f"no loader known for the machine {machine!r}")
    errors: list[CheckError] = []
    newest: list[str] = []
    with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(wheel) as archive:
        objects = [name for name in archive.namelist() if name.endswith(".so") or ".so." in name]
        if not objects:
            raise CheckError(wheel, "holds no shared object, so no manylinux tag applies")
        for name in objects:
            path = Path(archive.extract(name, scratch))
            faults, reached = check_object(path, promised, machine)
            errors += [CheckError(f"{wheel}!{name}", fault) for fault in faults]
            newest.append(reached)
    return errors, ", ".join(newest)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="manylinux", description=__doc__.split("\n\n")[0])
    parser.add_argument("wheels", nargs="+", type=Path, help="wheels to check")
    args = parser.parse_args(argv)
    status = 0
    for wheel in args.wheels:
        try:
            errors, newest = check_wheel(wheel)
        except (CheckError, zipfile.BadZipFile, OSError) as failure:
            errors, newest = [failure if isinstance(failure, CheckError) else CheckError(wheel, str(failure))], ""
        for error in errors:
            print(error, file=sys.stderr)
        if errors:
            status = 1
        else:
            print(f"{wheel}: ok (newest {newest})")
    return status

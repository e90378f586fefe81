"""The shared object itself: one exported symbol, and nothing needed from
the system beyond the C library."""

import shutil
import subprocess
from dataclasses import dataclass

import pytest

from conftest import native_only

pytestmark = native_only

ARM = 40  # e_machine of 32-bit ARM
AARCH64 = 183  # e_machine of 64-bit ARM
X86_64 = 62


@dataclass(frozen=True)
class Machine:
    elf_class: int  # 1 for ELF32, 2 for ELF64
    tool_prefix: str  # of the binutils that read its objects
    loader: str


MACHINES = {
    ARM: Machine(1, "arm-linux-gnueabihf-", "ld-linux-armhf.so.3"),
    AARCH64: Machine(2, "aarch64-linux-gnu-", "ld-linux-aarch64.so.1"),
    X86_64: Machine(2, "", "ld-linux-x86-64.so.2"),
}


def elf_header(path):
    with open(path, "rb") as file:
        header = file.read(64)
    assert header[:4] == b"\x7fELF"
    elf_class = header[4]
    machine = int.from_bytes(header[18:20], "little")
    flags_offset = 36 if elf_class == 1 else 48
    flags = int.from_bytes(header[flags_offset:flags_offset + 4], "little")
    return elf_class, machine, flags


def machine_of(path):
    _, machine, _ = elf_header(path)
    assert machine in MACHINES, f"{path}: e_machine {machine} is not a target's"
    return MACHINES[machine]


def binutil(path, name):
    tool = machine_of(path).tool_prefix + name
    if shutil.which(tool) is None:
        pytest.skip(f"{tool} is not installed")
    return tool


def test_exports_only_the_entry_point(gfp):
    output = subprocess.run([binutil(gfp.__file__, "nm"), "-D", "--defined-only", gfp.__file__],
                            capture_output=True, text=True, check=True).stdout
    symbols = [line.split()[-1] for line in output.splitlines() if line.strip()]
    assert symbols == ["PyInit_glyphora_free_pack"]


def test_needs_only_the_c_library(gfp):
    output = subprocess.run([binutil(gfp.__file__, "readelf"), "-d", gfp.__file__],
                            capture_output=True, text=True, check=True).stdout
    needed = {line.split("[")[1].rstrip("]") for line in output.splitlines() if "(NEEDED)" in line}
    assert "libc.so.6" in needed
    # The C library, the maths library and the machine's own dynamic loader:
    # present on every Debian system that runs PyPy or CPython.
    assert needed <= {"libc.so.6", "libm.so.6", machine_of(gfp.__file__).loader}, needed


def test_build_has_the_word_size_of_its_machine(gfp):
    elf_class, _, _ = elf_header(gfp.__file__)
    assert elf_class == machine_of(gfp.__file__).elf_class


def test_arm_build_is_32_bit_hard_float(gfp):
    elf_class, machine, flags = elf_header(gfp.__file__)
    if machine != ARM:
        pytest.skip("not the ARM build")
    assert flags >> 24 == 5  # EABI version 5
    assert flags & 0x400  # EF_ARM_ABI_FLOAT_HARD

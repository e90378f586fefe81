"""The shared object itself: one exported symbol, and nothing needed from
the system beyond the C library."""

import shutil
import subprocess

import pytest

ARM = 40  # e_machine of 32-bit ARM
# The C library, the maths library and the dynamic loader: present on every
# Debian system that runs PyPy.
ALLOWED_NEEDED = {"libc.so.6", "libm.so.6", "ld-linux-armhf.so.3", "ld-linux-x86-64.so.2"}


def elf_header(path):
    with open(path, "rb") as file:
        header = file.read(64)
    assert header[:4] == b"\x7fELF"
    elf_class = header[4]
    machine = int.from_bytes(header[18:20], "little")
    flags_offset = 36 if elf_class == 1 else 48
    flags = int.from_bytes(header[flags_offset:flags_offset + 4], "little")
    return elf_class, machine, flags


def binutil(path, name):
    _, machine, _ = elf_header(path)
    tool = f"arm-linux-gnueabihf-{name}" if machine == ARM else name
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
    assert needed <= ALLOWED_NEEDED, needed


def test_arm_build_is_32_bit_hard_float(gfp):
    elf_class, machine, flags = elf_header(gfp.__file__)
    if machine != ARM:
        pytest.skip("not the ARM build")
    assert elf_class == 1  # ELF32
    assert flags >> 24 == 5  # EABI version 5
    assert flags & 0x400  # EF_ARM_ABI_FLOAT_HARD

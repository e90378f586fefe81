"""Each target's build took its interpreter's facts from that interpreter:
the C-API headers the build compiled against and the module's file name are
the ones its sysconfig names (for an ARM target, asked under qemu: its own
headers, whose sizes are those of its machine)."""

import re
from pathlib import Path

import pytest

from support import TARGETS, clean_env, run

ASK = ("import struct, sysconfig; print(sysconfig.get_paths()['include']); "
       "print(sysconfig.get_config_var('EXT_SUFFIX')); print(struct.calcsize('P')); "
       "print(sysconfig.get_config_var('MULTIARCH'))")


def cache_value(target, key):
    for line in (target.build_dir / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(key + ":"):
            return line.split("=", 1)[1]
    raise AssertionError(f"{key} not in {target.build_dir}/CMakeCache.txt")


@pytest.mark.parametrize("target", TARGETS, ids=[target.preset for target in TARGETS])
def test_the_build_used_the_headers_and_suffix_its_interpreter_names(target):
    asked = run(list(target.interpreter) + ["-c", ASK], env=clean_env())
    assert asked.returncode == 0, asked.stderr
    include, suffix, pointer, multiarch = asked.stdout.split()
    assert cache_value(target, "_GLYPHORA_ASKED_INCLUDE") == include
    assert cache_value(target, "_GLYPHORA_ASKED_SUFFIX") == suffix
    assert [path.name for path in target.module_dir.glob("glyphora_free_pack*.so")] == [f"glyphora_free_pack{suffix}"]
    # The compiler saw those headers, and their idea of the machine matches it.
    flags = (target.build_dir / "capi" / "CMakeFiles" / "glyphora_capi.dir" / "flags.make").read_text()
    assert f"-isystem {include}" in flags
    if "pypy" in suffix:
        machine_header = Path(include) / "pypy_macros.h"
    else:
        # Debian's CPython: the include folder's pyconfig.h hands over to
        # the machine's, <MULTIARCH/python3.11/pyconfig.h> beside it.
        machine_header = Path(include).parent / multiarch / Path(include).name / "pyconfig.h"
    assert re.search(rf"^#define SIZEOF_VOID_P {pointer}$", machine_header.read_text(), re.M), \
        (machine_header, pointer)

"""The manylinux check (tooling/manylinux.py) on small shared objects
that break its rule one way each, packed as wheels with the tag they would
claim; the packed wheels themselves are checked in test_wheels.py. And the
platform tags the table's glibc floor gives."""

import subprocess
import sys
import zipfile

import pytest

from support import MANYLINUX, TARGETS, run
from tooling import manylinux

SOURCES = {
    # Today's glibc lookup of unwind tables: a symbol of glibc 2.35.
    "glibc_2_35": ('#include <dlfcn.h>\n'
                   'extern "C" int probe(void* pc) { dl_find_object found; return _dl_find_object(pc, &found); }\n'),
    # The C++ runtime linked as a shared library: NEEDED libstdc++, GLIBCXX_ versions.
    "libstdcxx": ('#include <string>\n'
                  'extern "C" unsigned long probe(const char* text) { return std::string(text).find(\'/\'); }\n'),
    # Only old symbols.
    "plain": ('#include <cstring>\n'
              'extern "C" unsigned long probe(const char* text) { return std::strlen(text); }\n'),
}


@pytest.fixture(scope="module")
def objects(tmp_path_factory):
    folder = tmp_path_factory.mktemp("objects")
    made = {}
    for name, source in SOURCES.items():
        (folder / f"{name}.cpp").write_text(source)
        made[name] = folder / f"{name}.so"
        runtime = [] if name == "libstdcxx" else ["-static-libstdc++", "-static-libgcc"]
        result = subprocess.run(["g++", "-shared", "-fPIC", "-O1", *runtime, "-o", made[name], folder / f"{name}.cpp"],
                                capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
    return made


def pack(folder, shared_object, platform):
    """A wheel holding the object as a module, under the given platform tag."""
    wheel = folder / f"probe-1.0-cp311-cp311-{platform}.whl"
    with zipfile.ZipFile(wheel, "w") as archive:
        archive.write(shared_object, "probe.cpython-311-x86_64-linux-gnu.so")
        archive.writestr("probe-1.0.dist-info/WHEEL", f"Wheel-Version: 1.0\nTag: cp311-cp311-{platform}\n")
    return wheel


FAULTS = [
    ("newer glibc than the tag", "glibc_2_35", "manylinux_2_17_x86_64.manylinux2014_x86_64",
     ["needs GLIBC_2.35, newer than the tag's glibc 2.17"]),
    ("the legacy alias alone promises 2.17", "glibc_2_35", "manylinux2014_x86_64",
     ["needs GLIBC_2.35, newer than the tag's glibc 2.17"]),
    ("the C++ runtime as a library", "libstdcxx", "manylinux_2_35_x86_64",
     ["needs libstdc++.so.6, which is not the C library's", "needs GLIBCXX_"]),
    ("another machine's tag", "plain", "manylinux_2_17_aarch64",
     ["built for Advanced Micro Devices X86-64, but the tag names aarch64"]),
]


@pytest.mark.parametrize("source, platform, faults", [case[1:] for case in FAULTS], ids=[case[0] for case in FAULTS])
def test_a_tag_that_promises_too_much_is_refused(objects, tmp_path, source, platform, faults):
    wheel = pack(tmp_path, objects[source], platform)
    errors, _ = manylinux.check_wheel(wheel)
    messages = [str(error) for error in errors]
    assert messages and all(message.startswith(f"{wheel}!probe.cpython-311-x86_64-linux-gnu.so: error: ")
                            for message in messages)
    for fault in faults:
        assert any(fault in message for message in messages), (fault, messages)


def test_the_same_object_under_a_tag_it_meets_passes(objects, tmp_path):
    errors, newest = manylinux.check_wheel(pack(tmp_path, objects["glibc_2_35"], "manylinux_2_35_x86_64"))
    assert (errors, newest) == ([], "GLIBC_2.35")


@pytest.mark.parametrize("platform, message", [
    ("linux_x86_64", "platform tag 'linux_x86_64' is not a manylinux tag"),
    ("manylinux_2_17_x86_64.manylinux_2_28_x86_64", "promise different systems"),
    ("manylinux_2_17_riscv64", "no loader known for the machine 'riscv64'"),
])
def test_a_wheel_without_one_manylinux_promise_is_refused(objects, tmp_path, platform, message):
    with pytest.raises(manylinux.CheckError, match=message):
        manylinux.check_wheel(pack(tmp_path, objects["plain"], platform))


def test_the_command_reports_each_wheel_and_fails_on_any_fault(objects, tmp_path):
    good = pack(tmp_path, objects["plain"], "manylinux_2_17_x86_64")
    (tmp_path / "bad").mkdir()
    bad = pack(tmp_path / "bad", objects["glibc_2_35"], "manylinux_2_17_x86_64")
    result = run([sys.executable, MANYLINUX, good, bad])
    assert result.returncode == 1
    assert result.stdout.splitlines() == [f"{good}: ok (newest GLIBC_2.2.5)"]
    assert result.stderr == (f"{bad}!probe.cpython-311-x86_64-linux-gnu.so: error: "
                             "needs GLIBC_2.35, newer than the tag's glibc 2.17\n")


@pytest.mark.parametrize("floor, machine, tag", [
    ("2.17", "armv7l", "manylinux_2_17_armv7l.manylinux2014_armv7l"),
    ("2.5", "x86_64", "manylinux_2_5_x86_64.manylinux1_x86_64"),
    ("2.28", "aarch64", "manylinux_2_28_aarch64"),
])
def test_platform_tag_of_a_floor(floor, machine, tag):
    assert manylinux.platform_tag(floor, machine) == tag
    assert manylinux.parse_platform(f"x-1.0-py3-none-{tag}.whl") == (
        tuple(int(part) for part in floor.split(".")), machine)


def test_every_target_names_a_machine_the_check_knows():
    """A row's own tag ends in linux_MACHINE, from which its manylinux tag
    is made; a machine without a known loader could never pass the check."""
    for target in TARGETS:
        assert target.tag.split("-")[2] == f"linux_{target.machine}"
        assert target.machine in manylinux.MACHINES, target.preset

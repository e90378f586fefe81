"""Each target's build took its interpreter's facts from that interpreter:
the C-API headers the build compiled against and the module's file name are
the ones its sysconfig names (for an ARM target, asked under qemu: its own
headers, whose sizes are those of its machine)."""

import json
import re
from pathlib import Path

import pytest

from support import BUILT, HOST_PYTHON, REPO, TARGETS, clean_env, run

ASK = ("import struct, sysconfig; print(sysconfig.get_paths()['include']); "
       "print(sysconfig.get_config_var('EXT_SUFFIX')); print(struct.calcsize('P')); "
       "print(sysconfig.get_config_var('MULTIARCH'))")


def cache_value(target, key):
    for line in (target.build_dir / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(key + ":"):
            return line.split("=", 1)[1]
    raise AssertionError(f"{key} not in {target.build_dir}/CMakeCache.txt")


@pytest.mark.parametrize("target", BUILT, ids=[target.key for target in BUILT])
def test_the_build_used_the_headers_and_suffix_its_interpreter_names(target):
    asked = run(list(target.interpreter) + ["-c", ASK], env=clean_env())
    assert asked.returncode == 0, asked.stderr
    include, suffix, pointer, multiarch = asked.stdout.split()
    assert cache_value(target, "_GLYPHORA_ASKED_INCLUDE") == include
    assert cache_value(target, "_GLYPHORA_ASKED_SUFFIX") == suffix
    if cache_value(target, "GLYPHORA_LIMITED_API"):
        suffix = ".abi3.so"  # a build for the Limited API loads on every later CPython
    assert [path.name for path in target.module_dir.glob("glyphora_free_pack*.so")] == [f"glyphora_free_pack{suffix}"]
    # The compiler saw those headers, and their idea of the machine matches it.
    commands = json.loads((target.build_dir / "compile_commands.json").read_text())
    capi = [entry["command"] for entry in commands if " capi/CMakeFiles/glyphora_capi.dir/" in entry["command"]]
    assert capi and all(f"-isystem {include} " in command for command in capi)
    if "pypy" in suffix:
        machine_header = Path(include) / "pypy_macros.h"
    elif target.debian:
        # Debian's CPython: the include folder's pyconfig.h hands over to
        # the machine's, <MULTIARCH/python3.11/pyconfig.h> beside it.
        machine_header = Path(include).parent / multiarch / Path(include).name / "pyconfig.h"
    else:
        machine_header = Path(include) / "pyconfig.h"  # pyenv's build: one machine's own
    assert re.search(rf"^#define SIZEOF_VOID_P {pointer}$", machine_header.read_text(), re.M), \
        (machine_header, pointer)


# -- Adding a target is one row of the table: every other place that lists
# the targets either derives from it or is held against it here.

PRESETS = json.loads((REPO / "CMakePresets.json").read_text(encoding="utf-8"))
CONFIGURE = {preset["name"]: preset for preset in PRESETS["configurePresets"]}
BUILD = {preset["name"]: preset["configurePreset"] for preset in PRESETS["buildPresets"]}
README = (REPO / "README.md").read_text(encoding="utf-8")
TARGETS_DOC = (REPO / "docs" / "targets.md").read_text(encoding="utf-8")


def readme_table(heading, text=README):
    """The rows of the first table under a heading of the README (or of
    `text`), as lists of cells."""
    section = text.split("\n## " + heading + "\n", 1)[1].split("\n## ", 1)[0]
    lines = [line for line in section.splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in line.strip("|").split("|")] for line in lines[2:]]


def test_every_place_that_lists_the_targets_has_each_row():
    missing = []
    for target in TARGETS:
        for preset in (target.preset, target.preset + "-faults"):
            if preset not in CONFIGURE:
                missing.append(f"CMakePresets.json configurePresets: {preset}")
            if BUILD.get(preset) != preset:
                missing.append(f"CMakePresets.json buildPresets: {preset}")
        # An interpreter of another release runs in that release's userland,
        # which setup.sh unpacks into build/userlands/RELEASE-ARCH; another
        # emulated interpreter is one that setup.sh unpacks into .deps/<folder>
        # (the per-version and the abi3 build of a machine share one).
        if target.release is not None:
            if target.userland.parent != REPO / "build" / "userlands" or \
                    not target.userland.name.startswith(target.release + "-") or \
                    f"userland {target.release} " not in (REPO / "scripts" / "setup.sh").read_text():
                missing.append(f"scripts/setup.sh: userland {target.release} (the interpreter of {target.preset})")
        elif target.emulated:
            folder = Path(target.interpreter[2])
            if folder.parent != REPO / ".deps" or \
                    f"unpack {folder.name} " not in (REPO / "scripts" / "setup.sh").read_text():
                missing.append(f"scripts/setup.sh: unpack {folder.name} (the interpreter of {target.preset})")
        if not any(row[0] == target.name and f"build/{target.preset}/python/" in row[1]
                   for row in readme_table("Targets", TARGETS_DOC)):
            missing.append(f"docs/targets.md, Targets: a row '{target.name}' with build/{target.preset}/python/")
        if not any(f"-{target.wheel_tag}.whl" in row[1] for row in readme_table("Install")):
            missing.append(f"README.md, Install: the wheel of tag {target.wheel_tag}")
        version = re.match(r"(?:CPython|PyPy) (3\.\d+)\b", target.name)
        classifier = f'"Programming Language :: Python :: {version[1] if version else "?"}"'
        if classifier not in (REPO / "pyproject.toml").read_text():
            missing.append(f"pyproject.toml classifiers: {classifier}")
        if "bench-" + target.preset in CONFIGURE and not target.emulated \
                and f'"{target.preset}"' not in (REPO / "bench" / "run.py").read_text():
            missing.append(f"bench/run.py IMPORT_ROUNDS: {target.preset}")
    assert missing == []


# The run command starts its demos through `targets.py run`: the target's own
# interpreter (one of a release's userland here), its build first on the path,
# the arguments passed on whole; an unknown target is a diagnostic.
RUN_CASES = [target for target in TARGETS if target.own_build and target.release is not None and not target.emulated]


@pytest.mark.parametrize("target", RUN_CASES[:1], ids=[target.key for target in RUN_CASES[:1]])
def test_targets_run_starts_the_targets_interpreter_with_its_build(target):
    shown = run([HOST_PYTHON, REPO / "scripts" / "targets.py", "run", target.key, "-c",
                 "import sys, glyphora_free_pack as g; print(sys.executable); print(g.__file__); print(sys.argv[1:])",
                 "a b", "--c"])
    assert shown.returncode == 0, shown.stderr
    executable, module, argv = shown.stdout.splitlines()
    assert executable.startswith(str(target.userland))
    assert Path(module).parent == target.module_dir
    assert argv == "['a b', '--c']"
    unknown = run([HOST_PYTHON, REPO / "scripts" / "targets.py", "run", "no-such-target", "-c", "pass"])
    assert (unknown.returncode, unknown.stderr) == (
        2, f"targets.py: error: no target with the preset 'no-such-target' in {REPO / 'CMakePresets.json'}\n")

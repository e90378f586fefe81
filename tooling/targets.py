"""The table of targets: each interpreter the project is built, tested and
packed for, with its CMake preset, its interpreter's own wheel tag, the
manylinux tag its packed wheel carries (from the table's glibc floor) and
whether it runs emulated. The table is the vendor section "glyphora_free_pack/targets" of
CMakePresets.json, beside the presets it names; a target's interpreter is
its preset's GLYPHORA_TARGET_PYTHON (a cross build: the command that runs the
target interpreter) or else its Python_EXECUTABLE.

    targets.py list                      key (the preset, or the name of a row that runs
                                         another row's build), emulated (yes/no) and name,
                                         tab-separated
    targets.py list builds               the same for the targets with builds of their own
    targets.py list emulated | native    the same for the targets whose interpreter runs
                                         under qemu, or does not
    targets.py list pure                 the same for the rows that run the suite on the
                                         pure-Python build of the module (pure-KEY)
    targets.py list pure examples        the same for those pure rows that run the examples'
                                         tests too: Debian's own interpreters on this machine
    targets.py list examples             the same for the targets that run the examples'
                                         tests: Debian's own interpreters on this machine,
                                         each with its own per-version build
    targets.py check                     starts every target's interpreter; names each one
                                         that does not start, and fails then
    targets.py pytest KEY ARGS...        pytest on the target, with its build (and its
                                         fault-injection build) on the path
    targets.py run KEY ARGS...           the target's interpreter with ARGS, its build
                                         on the path (the run command's demos)

The commands are scripts/targets.py. The test command, the reliability
checks, the benchmark, module_facts.py and the packaging tests read the
table through this module."""

import json
import os
import shlex
import sys
from dataclasses import dataclass, replace
from pathlib import Path
from typing import Any, Mapping, MutableMapping, Optional, Sequence, Union

from tooling.manylinux import platform_tag

ROOT = Path(__file__).resolve().parents[1]

PRESETS = ROOT / "CMakePresets.json"
TABLE = "glyphora_free_pack/targets"
# An emulated interpreter, or one that is not Debian's (pyenv's builds), has
# no Debian path of its own: pytest and the other pure-Python packages come
# from the host's. (Another machine's or version's CPython passes over the
# host's compiled modules there: their names carry the host's machine and
# version.)
HOST_PURE_PACKAGES = "/usr/lib/python3/dist-packages"


@dataclass(frozen=True)
class Target:
    preset: str
    name: str
    tag: str
    emulated: bool
    interpreter: tuple[str, ...]
    glibc_floor: str
    # The Debian release whose userland the interpreter runs in, with that
    # release's own C library and packages (pytest among them), unpacked by
    # scripts/setup.sh into build/userlands/RELEASE-ARCH; None for Debian 12's
    # own interpreters and pyenv's builds, which run on this machine's.
    release: str | None = None
    # The target's own name in the table: its preset's, or for an
    # interpreter that runs another target's build (Debian 13's CPython 3.13
    # with the abi3 build) a name of its own.
    key: str = ""
    # A row that runs the pure-Python build of the module (the generator's,
    # from the build of the table's pure_build) with this target's
    # interpreter, in place of a native build.
    pure_dir: Optional[Path] = None

    @property
    def own_build(self) -> bool:
        """Whether the target has a build of its own, not another target's."""
        return self.key == self.preset

    @property
    def machine(self) -> str:
        """The wheel machine: x86_64, aarch64, armv7l."""
        return self.tag.split("-")[2].removeprefix("linux_")

    @property
    def cpython_minor(self) -> Optional[int]:
        """CPython's minor version from the tag (12 for cp312, 10 for an abi3
        build for 3.10 and later); None for PyPy."""
        python = self.tag.split("-")[0]
        return int(python[3:]) if python.startswith("cp3") else None

    @property
    def wheel_tag(self) -> str:
        """The tag of the packed wheel: the interpreter's, with the manylinux
        platform of the glibc floor (pp39-pypy39_pp73-manylinux_2_17_x86_64.manylinux2014_x86_64)."""
        python, abi, _ = self.tag.split("-")
        return f"{python}-{abi}-{platform_tag(self.glibc_floor, self.machine)}"

    @property
    def debian(self) -> bool:
        """Debian's own interpreter (an emulated one is Debian's for its
        machine); the others are pyenv's builds."""
        return self.emulated or self.release is not None or self.interpreter[0].startswith("/usr/bin/")

    @property
    def debian_native(self) -> bool:
        """Debian's own interpreter of this machine, with Debian's packages."""
        return self.debian and not self.emulated and self.release is None

    @property
    def free_threaded(self) -> bool:
        """A free-threaded CPython's (its ABI tag ends in t: cp313t), which
        runs without the GIL and takes no abi3 wheel."""
        abi = self.tag.split("-")[1]
        return abi.startswith("cp") and abi.endswith("t")

    @property
    def limited_api(self) -> bool:
        """A build for CPython's Limited API (abi3): one build for a version
        and every later one."""
        return "-abi3-" in self.tag

    @property
    def userland(self) -> Optional[Path]:
        """The folder of the release's userland the interpreter runs in (the
        tree its launcher is given), or None."""
        if self.release is None:
            return None
        interpreter = Path(self.interpreter[2])
        return interpreter.parents[2] if interpreter.parts[-3:-1] == ("usr", "bin") else interpreter

    @property
    def build_dir(self) -> Path:
        return ROOT / "build" / self.preset

    @property
    def module_dir(self) -> Path:
        return self.pure_dir if self.pure_dir is not None else self.build_dir / "python"

    @property
    def bytecode_cache(self) -> Path:
        """Where an interpreter of a release's userland keeps its compiled
        modules (PYTHONPYCACHEPREFIX)."""
        return ROOT / "build" / "pycache" / self.key

    def keep_bytecode(self, env: MutableMapping[str, str]) -> MutableMapping[str, str]:
        """Has an interpreter of a release's userland keep what it compiles,
        in `env`. The userland is unpacked without the byte-compiling that
        installing its packages does, so each start of such an interpreter
        would compile the standard library, pytest or setuptools from source
        again, for PyPy under qemu the larger part of a start. They are compiled once,
        into a cache of the target's own in the build tree, never beside the
        sources."""
        if self.release is not None:
            env.pop("PYTHONDONTWRITEBYTECODE", None)
            env["PYTHONPYCACHEPREFIX"] = str(self.bytecode_cache)
        return env

    @property
    def fault_module_dir(self) -> Path:
        return ROOT / "build" / f"{self.preset}-faults" / "python"

    def env(self, base: Optional[Mapping[str, str]] = None,
            module_dir: Optional[Path] = None) -> dict[str, str]:
        """The environment for running tests on this target with its build
        (or `module_dir`) first on the path."""
        env = dict(os.environ if base is None else base)
        path = [str(module_dir or self.module_dir)]
        if not self.debian_native and self.release is None:
            path.append(HOST_PURE_PACKAGES)
        if self.emulated or self.release is not None:
            # Such an interpreter cannot be started from its own executable:
            # tests start further interpreters through this command.
            env["GLYPHORA_PYTHON"] = shlex.join(self.interpreter)
        if self.emulated:
            env["GLYPHORA_EMULATED"] = "1"
        self.keep_bytecode(env)
        env["PYTHONPATH"] = os.pathsep.join(path)
        env["GLYPHORA_TARGET"] = self.key
        if self.pure_dir is not None:
            env["GLYPHORA_PURE"] = "1"  # and no fault-injection build: the pure module has no seams
        else:
            env["GLYPHORA_FAULT_BUILD"] = str(self.fault_module_dir)
        return env


def _cache_variables(presets: Mapping[str, Any], name: str) -> dict[str, str]:
    """A configure preset's cache variables, with those it inherits."""
    preset = presets[name]
    values: dict[str, str] = {}
    inherits = preset.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else reversed(inherits):
        values.update(_cache_variables(presets, parent))
    for key, value in preset.get("cacheVariables", {}).items():
        values[key] = value["value"] if isinstance(value, dict) else value
    return values


def pure_module_dir(table: Mapping[str, Any]) -> Path:
    """The folder of the generated pure-Python module, in the generated
    sources of the table's pure_build."""
    return ROOT / "build" / str(table["pure_build"]) / "generated" / "pure"


def load_pure(path: Union[str, Path] = PRESETS) -> list[Target]:
    """The rows that run the suite on the pure-Python module: each a target
    of the table, keyed pure-KEY, with the pure module in place of its build."""
    document = json.loads(Path(path).read_text(encoding="utf-8"))
    table = document["vendor"][TABLE]
    by_key = {candidate.key: candidate for candidate in load(path)}
    rows: list[Target] = []
    for key in table["pure"]:
        if key not in by_key:
            raise ValueError(f"{path}: the pure row {key!r} names no target of the table")
        base = by_key[key]
        rows.append(replace(base, key=f"pure-{key}", name=f"{base.name.split(', with ')[0]}, pure-Python module",
                            pure_dir=pure_module_dir(table)))
    return rows


def load(path: Union[str, Path] = PRESETS) -> list[Target]:
    document = json.loads(Path(path).read_text(encoding="utf-8"))
    presets = {preset["name"]: preset for preset in document["configurePresets"]}
    table = document["vendor"][TABLE]
    targets: list[Target] = []
    for row in table["targets"]:
        variables = _cache_variables(presets, row["preset"])
        command = row.get("interpreter") or variables.get("GLYPHORA_TARGET_PYTHON") or variables.get("Python_EXECUTABLE")
        if not command:
            raise ValueError(f"{path}: preset {row['preset']} names no interpreter")
        command = command.replace("${sourceDir}", str(ROOT))
        targets.append(Target(row["preset"], row["name"], row["tag"], bool(row["emulated"]),
                              tuple(shlex.split(command)), table["glibc_floor"], row.get("release"),
                              row.get("key", row["preset"])))
    return targets


TARGETS = load()
PURE_TARGETS = load_pure()


def target(key: str) -> Target:
    """The target of that name: a preset, or the key of a row that runs
    another target's build."""
    for candidate in TARGETS + PURE_TARGETS:
        if candidate.key == key:
            return candidate
    raise KeyError(f"no target with the preset {key!r} in {PRESETS}")


# The row of the free-threaded CPython (3.13t), which scripts/build-cpython-ft
# builds into the build tree, and the preset of the module's
# ThreadSanitizer build, which names that script's ThreadSanitizer build of
# the interpreter: each folder is that of its preset's interpreter.
FREE_THREADED = "x86_64-cpython313t"
FREE_THREADED_PRESETS = {"plain": FREE_THREADED, "tsan": FREE_THREADED + "-tsan"}


def free_threaded_prefix(variant: str = "plain") -> Path:
    """The folder of a free-threaded CPython that scripts/build-cpython-ft
    builds: the table's row's ("plain") or its ThreadSanitizer build
    ("tsan"); its interpreter is bin/python3.13t inside."""
    if variant not in FREE_THREADED_PRESETS:
        raise ValueError(f"no free-threaded build {variant!r}: plain or tsan")
    document = json.loads(PRESETS.read_text(encoding="utf-8"))
    presets = {preset["name"]: preset for preset in document["configurePresets"]}
    command = _cache_variables(presets, FREE_THREADED_PRESETS[variant])["GLYPHORA_TARGET_PYTHON"]
    return Path(shlex.split(command.replace("${sourceDir}", str(ROOT)))[0]).parents[1]


def main(argv: Sequence[str]) -> int:
    argv = list(argv)
    if argv[:1] == ["list"] and argv[1:] in ([], ["examples"], ["builds"], ["emulated"], ["native"], ["pure"],
                                             ["pure", "examples"]):
        for candidate in PURE_TARGETS if argv[1:2] == ["pure"] else TARGETS:
            if argv[-1:] == ["examples"] and (not candidate.debian_native or candidate.limited_api):
                continue
            if argv[1:] == ["builds"] and not candidate.own_build:
                continue
            if argv[1:] == ["emulated"] and not candidate.emulated:
                continue
            if argv[1:] == ["native"] and candidate.emulated:
                continue
            print(f"{candidate.key}\t{'yes' if candidate.emulated else 'no'}\t{candidate.name}")
        return 0
    if argv == ["check"]:
        import subprocess
        missing = 0
        for candidate in TARGETS:
            started = subprocess.run([*candidate.interpreter, "-c", "pass"], capture_output=True, text=True)
            if started.returncode != 0:
                missing += 1
                reason = (started.stderr.strip().splitlines() or [f"exit status {started.returncode}"])[-1]
                print(f"{PRESETS}: error: the interpreter of {candidate.preset} ({candidate.name}) does not "
                      f"start: {reason}", file=sys.stderr)
        return 1 if missing else 0
    if argv[:1] in (["pytest"], ["run"]) and len(argv) >= 2:
        try:
            chosen = target(argv[1])
        except KeyError as error:
            print(f"targets.py: error: {error.args[0]}", file=sys.stderr)
            return 2
        tool = ["-m", "pytest", "-q", "-p", "no:cacheprovider"] if argv[0] == "pytest" else []
        command = [*chosen.interpreter, *tool, *argv[2:]]
        sys.stdout.flush()
        os.execvpe(command[0], command, chosen.env())
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2

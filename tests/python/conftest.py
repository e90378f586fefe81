"""Shared fixtures: the module under test, an oracle read straight from the
project's icon data, independent of the generated code, and the release's
figures (`release`, read from the generator's table of them)."""

import os
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

from tooling import release_figures as release  # noqa: F401  (for the tests: from conftest import release)

REPO = Path(__file__).resolve().parents[2]

ICON_DATA = REPO / "catalogue" / "icons.tsv"
SVG_NS = "http://www.w3.org/2000/svg"
FAMILY_ORDER = {"solid": 0, "regular": 1, "brands": 2}


@dataclass(frozen=True)
class Entry:
    family: str
    slug: str
    label: str
    width: int
    height: int
    last_modified: int
    svg: str

    @property
    def key(self):
        return f"{self.family}/{self.slug}"

    @property
    def constant(self):
        return f"{self.family.upper()}_{self.slug.upper().replace('-', '_')}"


def catalogue_order(entry):
    numeric = entry.slug.isdigit()
    return (0 if numeric else 1, int(entry.slug) if numeric else 0,
            entry.slug.encode(), FAMILY_ORDER[entry.family])


def read_catalogue():
    rows = ICON_DATA.read_text(encoding="ascii").splitlines()[1:]
    entries = []
    for row in rows:
        family, slug, label, width, height, last_modified, path = row.split("\t")
        svg = (f'<svg xmlns="{SVG_NS}" viewBox="0 0 {width} {height}">'
               f'<path fill="currentColor" d="{path}"/></svg>')
        entries.append(Entry(family, slug, label, int(width), int(height), int(last_modified), svg))
    return sorted(entries, key=catalogue_order)


CATALOGUE = read_catalogue()


@pytest.fixture(scope="session")
def catalogue():
    return CATALOGUE


@pytest.fixture(scope="session")
def gfp():
    import glyphora_free_pack
    return glyphora_free_pack


def is_cpython():
    return sys.implementation.name == "cpython"


def is_free_threaded():
    """Whether the interpreter is a free-threaded CPython (3.13t and the
    like), whose GIL may be off."""
    import sysconfig
    return bool(sysconfig.get_config_var("Py_GIL_DISABLED"))


def is_pure():
    """Whether the run is on the pure-Python build of the module (the test
    command says so in GLYPHORA_PURE; test_shared_object.py holds the module
    under test to it)."""
    return os.environ.get("GLYPHORA_PURE") == "1"


def is_native_cpython():
    """The native module on CPython: where CPython's own machinery (its slot
    wrappers, its type flags) stands between Python code and the module."""
    return is_cpython() and not is_pure()


# A test of the shared object or of its loading by the host (its symbols, its
# entry point, the fault-injection build): the pure module has none of
# them, which test_shared_object.py asserts.
native_only = pytest.mark.skipif(is_pure(), reason="about the shared object, which the pure module does not have")


def keeps_attribute_docs():
    """Whether the host keeps the doc of a C-level attribute: CPython and
    PyPy 3.10 and later do, PyPy 3.9 gives None. The pure module's
    properties keep theirs everywhere."""
    return is_pure() or is_cpython() or sys.version_info >= (3, 10)


def is_emulated():
    """Whether the interpreter runs under qemu-user (the test command says so
    in GLYPHORA_EMULATED)."""
    return os.environ.get("GLYPHORA_EMULATED") == "1"


def fault_module_dir():
    """The folder of the fault-injection build of the module, if the run has one."""
    value = os.environ.get("GLYPHORA_FAULT_BUILD")
    return Path(value) if value else None


def python_command():
    """How to start another interpreter of the kind running the tests. An
    emulated interpreter cannot be started from its own executable, so the
    test command names its launcher in GLYPHORA_PYTHON."""
    launcher = os.environ.get("GLYPHORA_PYTHON")
    return launcher.split() if launcher else [sys.executable]


def run_python(script, *, args=(), module_dir=None, env=None, timeout=300):
    """Runs `script` in a fresh interpreter with `args` as its arguments;
    returns the completed process. `module_dir` goes first on the path, ahead
    of the module under test; `env` adds variables to the environment."""
    import subprocess
    env = dict(os.environ, **(env or {}))
    if module_dir is not None:
        env["PYTHONPATH"] = os.pathsep.join([str(module_dir), env.get("PYTHONPATH", "")])
    return subprocess.run(python_command() + ["-c", script, *args], capture_output=True, text=True,
                          env=env, timeout=timeout)

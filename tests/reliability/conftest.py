"""The reliability suite: fault sweeps, threads and leaks. It shares the
oracle, the subprocess helpers and the reference-count reader of the main
suite (tests/python), loaded under names of their own so the two conftest
modules do not collide."""

import importlib.util
import json
import os
import sys
from pathlib import Path

import pytest

_MAIN_TESTS = Path(__file__).resolve().parents[1] / "python"
_spec = importlib.util.spec_from_file_location("glyphora_main_conftest", _MAIN_TESTS / "conftest.py")
support = importlib.util.module_from_spec(_spec)
sys.modules[_spec.name] = support
_spec.loader.exec_module(support)

_spec = importlib.util.spec_from_file_location("glyphora_refcounts", _MAIN_TESTS / "refcounts.py")
refcounts = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(refcounts)

CATALOGUE = support.CATALOGUE
counts_around = refcounts.counts_around
release = support.release
REPO = support.REPO
fault_module_dir = support.fault_module_dir
run_python = support.run_python
is_cpython = support.is_cpython


def scale():
    """How much of the full workload to run: GLYPHORA_RELIABILITY_SCALE,
    a fraction (1 by default). An emulated interpreter runs a part of it."""
    return float(os.environ.get("GLYPHORA_RELIABILITY_SCALE", "1"))


def interpreter_name():
    """The run's name in its report files: the target's key when the table
    of targets started it (two targets may share an implementation and a
    machine, and their suites run side by side), else what the interpreter
    says of itself."""
    target = os.environ.get("GLYPHORA_TARGET")
    if target:
        return target
    emulated = "-emulated" if os.environ.get("GLYPHORA_EMULATED") == "1" else ""
    return f"{sys.implementation.name}-{os.uname().machine}{emulated}"


def report(topic, figures):
    """Keeps a run's figures as JSON in GLYPHORA_RELIABILITY_REPORT_DIR, if
    set, one file per topic and target, for the test command to show."""
    folder = os.environ.get("GLYPHORA_RELIABILITY_REPORT_DIR")
    if folder:
        Path(folder).mkdir(parents=True, exist_ok=True)
        Path(folder, f"{topic}-{interpreter_name()}.json").write_text(json.dumps(figures) + "\n")


@pytest.fixture(scope="session")
def gfp():
    import glyphora_free_pack
    return glyphora_free_pack

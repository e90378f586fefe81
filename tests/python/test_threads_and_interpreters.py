"""The module among threads and among interpreters: its first import raced
from many threads, its calls made from many at once (on a free-threaded
CPython truly at once, with the GIL left off), and every build of it
loaded by a CPython it was not built for refused with an ImportError that
names the wheel that serves that interpreter, never a crash."""

import json
import platform
import re
import sys

import pytest

from conftest import REPO, is_cpython, is_emulated, is_free_threaded, is_pure, release, run_python

FREE_THREADED = is_free_threaded()
THREADS = 16

# Runs in a child process: THREADS threads start together and import the
# module, half through the import statement and half by loading its file
# (importlib's per-module lock serialises the first; the second calls the
# module's entry from every thread at once). The pure-Python module is
# imported by the statement alone: a source file loaded by hand is a module
# of its own each time. Prints what each one got.
FIRST_IMPORT_RACE = r"""
import importlib.util, json, sys, threading
PATH, THREADS, STATEMENT_ONLY = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "statement"
start = threading.Barrier(THREADS)
got = [None] * THREADS

def statement():
    import glyphora_free_pack
    return glyphora_free_pack

def by_file():
    spec = importlib.util.spec_from_file_location("glyphora_free_pack", PATH)
    return importlib.util.module_from_spec(spec)

def run(index):
    start.wait()
    try:
        module = (statement if index % 2 or STATEMENT_ONLY else by_file)()
        got[index] = [id(module), len(module.__all__), module.get_icon("brands/zhihu").slug, module.SOLID_0.width]
    except BaseException as error:
        got[index] = [type(error).__name__, str(error)]

threads = [threading.Thread(target=run, args=(index,)) for index in range(THREADS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
gil = sys._is_gil_enabled() if hasattr(sys, "_is_gil_enabled") else True
print(json.dumps({"got": got, "gil": gil, "in sys.modules": id(sys.modules["glyphora_free_pack"])}))
"""


# Under qemu-user, PyPy's loader entered by many threads at once, each loading
# the file by hand, was seen to end the process with SIGSEGV inside PyPy's own
# loader, before the module's entry had been found or called: in its table of
# loaded extensions (State_find_extension, PyPy 3.9 armhf) and in dlsym
# (PyPy 8.0.1 armhf), a round in ten or more. That is the host's (the README
# lists it among the host differences), out of the module's reach. There the
# race goes through the import statement alone, which still calls the entry
# with every other thread waiting for it.
BY_STATEMENT_ONLY = is_pure() or (is_emulated() and not is_cpython())

# What PyPy's memory manager prints at start where it cannot read the
# processor's caches, as under qemu-user: the host's, not the module's.
CACHE_WARNING = re.compile(r"^Warning: cannot find your CPU L2 & L3 cache size in .*\n", re.M)


@pytest.mark.parametrize("round_", range(3))
def test_a_first_import_raced_from_many_threads_makes_one_whole_module(gfp, round_):
    how = "statement" if BY_STATEMENT_ONLY else "both"
    result = run_python(FIRST_IMPORT_RACE, args=[gfp.__file__, str(THREADS), how], timeout=300,
                        env={"PYTHONWARNINGS": "error"})
    assert result.returncode == 0, result.stderr
    assert CACHE_WARNING.sub("", result.stderr) == ""
    seen = json.loads(result.stdout.splitlines()[-1])
    whole = [seen["in sys.modules"], release.ALL_NAMES, "zhihu", 320]
    assert seen["got"] == [whole] * THREADS
    assert seen["gil"] is not FREE_THREADED


# Runs in a child process under -W error: imports the module, then has
# THREADS threads call get_icon and read the constants' attributes at once,
# each checking what it gets; prints the GIL's state before and after.
GIL_LEFT_OFF = r"""
import json, sys, threading
before = sys._is_gil_enabled()
import glyphora_free_pack as g
after_import = sys._is_gil_enabled()
THREADS = int(sys.argv[1])
start = threading.Barrier(THREADS)
wrong = []

def run(index):
    start.wait()
    for round_ in range(2000):
        icon = g.get_icon("solid/bookmark" if round_ % 2 else "brands/zhihu")
        if icon.slug not in ("bookmark", "zhihu") or g.get_icon("solid/no-such-icon") is not None:
            wrong.append((index, round_, "get_icon"))
        if g.SOLID_0.width != 320 or g.SOLID_0.svg != g.SOLID_0.svg or repr(g.REGULAR_BOOKMARK) != \
                "< Icon object for slug bookmark >":
            wrong.append((index, round_, "attributes"))

threads = [threading.Thread(target=run, args=(index,)) for index in range(THREADS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(json.dumps([before, after_import, sys._is_gil_enabled(), wrong[:5]]))
"""


@pytest.mark.skipif(not FREE_THREADED, reason="only a free-threaded CPython can run without its GIL")
def test_on_a_free_threaded_cpython_the_module_leaves_the_gil_off_and_warns_nothing():
    result = run_python(GIL_LEFT_OFF, args=[str(THREADS)], timeout=300, env={"PYTHONWARNINGS": "error"})
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert json.loads(result.stdout.splitlines()[-1]) == [False, False, False, []]


# The CPython builds of x86_64 in this build tree, by the interpreter each
# serves: (major, minor, free-threaded), a minor of None for the abi3 build
# (3.10 and later with the GIL). Test builds (fault seams, sanitizers,
# benchmarks) are left out: they are the same module.
SUFFIX = re.compile(r"glyphora_free_pack\.(?:cpython-3(\d+)(t?)-x86_64-linux-gnu|(abi3))\.so$")


def cpython_builds():
    found = []
    if platform.machine() != "x86_64":
        return found  # another machine's interpreter cannot load these at all
    for module in sorted(REPO.glob("build/x86_64-cpython*/python/glyphora_free_pack.*.so")):
        if any(part in module.parent.parent.name for part in ("-faults", "-asan", "-tsan")):
            continue
        match = SUFFIX.search(module.name)
        if match:
            minor, threaded, abi3 = match.groups()
            found.append(pytest.param(module, None if abi3 else int(minor), threaded == "t",
                                      id=module.parent.parent.name))
    return found


def serves(minor, free_threaded):
    running = sys.version_info[:2]
    if free_threaded != FREE_THREADED:
        return False
    return running >= (3, 10) if minor is None else running == (3, minor)


def built_text(minor, free_threaded):
    if minor is None:
        return "the abi3 build, for CPython 3.10 and later with the GIL"
    if free_threaded:
        return f"the build for free-threaded CPython 3.{minor} (cp3{minor}t)"
    return f"the build for CPython 3.{minor} with the GIL (cp3{minor})"


def serving_wheel():
    minor = sys.version_info.minor
    if FREE_THREADED:
        return "the wheel tagged cp313-cp313t" if minor == 13 else "the pure-Python wheel (py3-none-any)"
    return "the abi3 wheel (cp310-abi3)" if minor >= 10 else "the wheel tagged cp39-cp39"


# Runs in a child process: loads a module file by its path, as importlib
# lets any file be loaded, and prints what that gave.
LOAD_FILE = r"""
import importlib.util, json, sys
spec = importlib.util.spec_from_file_location("glyphora_free_pack", sys.argv[1])
try:
    module = importlib.util.module_from_spec(spec)
    print(json.dumps(["module", len(module.__all__)]))
except ImportError as error:
    print(json.dumps(["ImportError", str(error), "glyphora_free_pack" in sys.modules]))
"""


@pytest.mark.skipif(not is_cpython(), reason="PyPy's loader takes no CPython build")
@pytest.mark.parametrize("module, minor, free_threaded", cpython_builds())
def test_a_build_for_another_cpython_refuses_to_load_and_names_the_wheel_that_serves(module, minor,
                                                                                      free_threaded):
    if serves(minor, free_threaded):
        pytest.skip("this build serves this interpreter")
    result = run_python(LOAD_FILE, args=[str(module)], timeout=120)
    assert result.returncode == 0, f"the load ended the process ({result.returncode}): {result.stderr}"
    running = f"{sys.version_info.major}.{sys.version_info.minor}{' (free-threaded)' if FREE_THREADED else ''}"
    refused, message, registered = json.loads(result.stdout.splitlines()[-1])
    assert (refused, registered) == ("ImportError", False), message
    if message.startswith(f"{module}: undefined symbol: "):
        return  # the loader stops it: it needs a function this interpreter lacks
    assert message == (f"glyphora_free_pack: this module file is {built_text(minor, free_threaded)}, and cannot "
                       f"run on this CPython {running}: {serving_wheel()} serves it")

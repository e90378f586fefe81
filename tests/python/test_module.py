"""The module as Python code sees it after import: __all__, the function,
the class and the constants, and the identity of the module object."""

import ctypes
import json
from pathlib import Path
import sys

import pytest

from conftest import (CATALOGUE, is_cpython, is_emulated, is_free_threaded, is_native_cpython, is_pure, native_only,
                      release, run_python)

FREE_THREADED = is_free_threaded()


def test_all_lists_function_class_then_every_constant_in_catalogue_order(gfp):
    expected = ["get_icon", "Icon"] + [entry.constant for entry in CATALOGUE]
    assert len(expected) == len(set(expected)) == release.ALL_NAMES  # the icon data names each constant once
    assert type(gfp.__all__) is list
    assert gfp.__all__ == expected
    assert all(type(name) is str for name in gfp.__all__)


def test_star_import_binds_exactly_the_listed_names(gfp):
    namespace = {}
    exec("from glyphora_free_pack import *", namespace)
    namespace.pop("__builtins__")
    assert sorted(namespace) == sorted(gfp.__all__)
    assert namespace["SOLID_0"] is gfp.SOLID_0


def test_module_names_and_function_binding(gfp):
    # The module's doc and get_icon.__self__ are rows of the Icon contract table.
    assert gfp.__name__ == "glyphora_free_pack"
    assert gfp.get_icon.__module__ == gfp.__name__
    assert gfp.get_icon.__name__ == "get_icon"
    assert gfp.Icon is type(gfp.SOLID_0)


def test_constants_by_family_and_position(gfp):
    names = gfp.__all__[2:]
    for family, count in release.PER_FAMILY.items():
        assert sum(n.startswith(family.upper() + "_") for n in names) == count, family
    assert names[:12] == [f"SOLID_{d}" for d in range(10)] + ["BRANDS_42_GROUP", "BRANDS_500PX"]
    assert names[399] == "SOLID_CIRCLE_LEFT" and names[400] == "REGULAR_CIRCLE_LEFT"
    # The release's first and last keys name the first and the last constant.
    assert (CATALOGUE[0].key, CATALOGUE[-1].key) == (release.FIRST_KEY, release.LAST_KEY)
    assert (names[0], names[-1]) == (CATALOGUE[0].constant, CATALOGUE[-1].constant)
    # A constant's name is as long as its key.
    assert (min(map(len, names)), max(map(len, names))) == (release.MIN_KEY_BYTES, release.MAX_KEY_BYTES)
    assert sum(len(n) == release.MIN_KEY_BYTES for n in names) == 36


def test_every_constant_carries_its_own_icon(gfp):
    for entry in CATALOGUE:
        icon = getattr(gfp, entry.constant)
        assert (icon.svg, icon.slug, icon.last_modified, icon.family, icon.width, icon.height, icon.label) == (
            entry.svg, entry.slug, entry.last_modified, entry.family, entry.width, entry.height, entry.label
        ), entry.key
        # The name follows from the object's own family and slug.
        assert f"{icon.family.upper()}_{icon.slug.upper().replace('-', '_')}" == entry.constant


def test_constants_are_objects_made_at_import_not_on_access(gfp):
    # Each constant is an entry of the module's dictionary, and no module
    # __getattr__ makes objects when a name is read.
    namespace = vars(gfp)
    assert "__getattr__" not in namespace
    assert all(type(namespace[entry.constant]) is gfp.Icon for entry in CATALOGUE)


@pytest.mark.skipif(not hasattr(ctypes, "PyDLL"), reason="this ctypes cannot call C-API functions")
@native_only
def test_calling_the_entry_again_returns_the_same_module_and_registers_nothing(gfp):
    entry = ctypes.PyDLL(gfp.__file__).PyInit_glyphora_free_pack
    entry.restype = ctypes.py_object
    names_before = list(gfp.__all__)
    again = entry()
    assert again is gfp
    assert gfp.__all__ == names_before


def test_importing_again_keeps_the_constants():
    # A fresh interpreter, so that the module's own first import is observed.
    script = (
        "import sys, glyphora_free_pack as first\n"
        "first.extra = 1\n"
        "del sys.modules['glyphora_free_pack']\n"
        "import glyphora_free_pack as again\n"
        f"assert len(again.__all__) == {release.ALL_NAMES} and len(set(again.__all__)) == {release.ALL_NAMES}\n"
        "print(again is first, hasattr(again, 'extra'), again.SOLID_0 is first.SOLID_0)\n"
    )
    result = run_python(script)
    assert result.returncode == 0, result.stderr
    # CPython gives back the process's one module, with what a program
    # changed in it; PyPy makes a new module of the same objects. The pure
    # module runs again, as any Python module does: new constants.
    if is_pure():
        assert result.stdout.split() == ["False", "False", "False"]
    else:
        assert result.stdout.split() == (["True", "True", "True"] if is_cpython() else ["False", "False", "True"])


# Runs in a child process. Sub-interpreters of each kind the host can make
# import the module before and after the main interpreter does; every one is
# destroyed before the next is made, and glibc is told to keep freed blocks
# in its heap, so that a new interpreter state takes the address of a
# destroyed one. Prints what each import gave and what the main interpreter's
# module holds at the end.
SUB_INTERPRETERS = r"""
import json, sys
try:
    import _interpreters as interpreters  # 3.13 and later
except ImportError:
    import _xxsubinterpreters as interpreters  # 3.9 to 3.12

KIND = sys.argv[1]
RESULT = sys.argv[2]


def create():
    if hasattr(interpreters, "new_config"):  # 3.13 and later
        return interpreters.create(interpreters.new_config(KIND))
    if sys.version_info >= (3, 12):
        return interpreters.create(isolated=KIND == "isolated")
    assert KIND == "legacy"
    return interpreters.create()


def import_in_sub_interpreter():
    interpreter = create()
    code = (
        "import json\n"
        "try:\n"
        "    import glyphora_free_pack as m\n"
        "    seen = ['imported', len(m.__all__), repr(m.SOLID_0), m.get_icon('solid/0') is not None]\n"
        "except ImportError as error:\n"
        "    seen = ['ImportError', str(error)]\n"
        "except BaseException as error:\n"
        "    seen = [type(error).__name__, str(error)]\n"
        "with open(%r, 'w') as out:\n"
        "    json.dump(seen, out)\n" % RESULT
    )
    try:
        failed = interpreters.run_string(interpreter, code)  # 3.13 returns what failed
    except Exception as error:  # 3.9 to 3.12 raise it
        failed = error
    interpreters.destroy(interpreter)
    if failed is not None:
        return ["failed", str(failed)]
    with open(RESULT) as result:
        return json.load(result)


def main_module():
    try:
        import glyphora_free_pack as m
    except ImportError as error:
        return ["ImportError", str(error)]
    return [len(m.__all__), m.get_icon("brands/zhihu").slug, m.SOLID_0.width, repr(m.REGULAR_BOOKMARK),
            sum(type(getattr(m, name)) is m.Icon for name in m.__all__[2:])]


seen = {}
seen["sub before main"] = [import_in_sub_interpreter() for _ in range(3)]
seen["in sys.modules before main"] = "glyphora_free_pack" in sys.modules
seen["main"] = main_module()
seen["sub after main"] = [import_in_sub_interpreter() for _ in range(3)]
seen["main at the end"] = main_module()
print(json.dumps(seen))
"""
NOT_HERE = ("glyphora_free_pack cannot be imported in this interpreter: it belongs to the main "
            "interpreter of the process and does not support sub-interpreters")
# What a host that refuses a single-phase module in an isolated interpreter
# says itself, when it asks before the module's entry runs.
HOST_REFUSAL = "module glyphora_free_pack does not support loading in subinterpreters"


def sub_interpreter_kinds():
    if sys.implementation.name != "cpython":
        return []
    return ["legacy", "isolated"] if sys.version_info >= (3, 12) else ["legacy"]


@pytest.mark.skipif(not is_cpython(), reason="only CPython has sub-interpreters")
@pytest.mark.parametrize("kind", sub_interpreter_kinds())
def test_the_module_belongs_to_the_main_interpreter_whatever_imports_first(kind, tmp_path):
    result = run_python(SUB_INTERPRETERS, args=[kind, str(tmp_path / "seen.json")], timeout=120,
                        env={"MALLOC_MMAP_THRESHOLD_": "1073741824"})
    assert result.returncode == 0, result.stderr
    seen = json.loads(result.stdout.splitlines()[-1])
    subs = seen.pop("sub before main") + seen.pop("sub after main")
    whole = [release.ALL_NAMES, "zhihu", 320, "< Icon object for slug bookmark >", release.ENTRIES]
    if is_pure():
        # A Python module of its own in every interpreter.
        assert subs == [["imported", release.ALL_NAMES, "< Icon object for slug 0 >", True]] * len(subs)
        assert seen == {"in sys.modules before main": False, "main": whole, "main at the end": whole}
        return
    for outcome in subs:
        assert outcome[0] == "ImportError", outcome
        if FREE_THREADED:
            # A free-threaded CPython checks every kind of sub-interpreter,
            # the legacy one too, for a module's support of them.
            assert outcome[1] == HOST_REFUSAL, outcome
        else:
            assert outcome[1] == NOT_HERE or (kind == "isolated" and outcome[1] == HOST_REFUSAL), outcome
    assert seen == {"in sys.modules before main": False, "main": whole, "main at the end": whole}


# Runs in a child process. The file is loaded under another name than the
# program's module has; prints what the load gave and what the program's
# module looks like afterwards.
ANOTHER_NAME = r"""
import importlib, importlib.util, json, sys
import glyphora_free_pack as program
spec = importlib.util.spec_from_file_location("pkg.glyphora_free_pack", program.__file__)
try:
    loaded = importlib.util.module_from_spec(spec)
    got = ["module", loaded is program]
except ImportError as error:
    got = ["ImportError", str(error)]
importlib.reload(program)
print(json.dumps([got, program.__spec__.name, program.__name__, sys.modules.get("pkg.glyphora_free_pack") is program,
                  program.__file__ == spec.origin, len(program.__all__)]))
"""


def test_loading_the_file_under_another_name_leaves_the_programs_module_as_it_was():
    result = run_python(ANOTHER_NAME, timeout=120)
    assert result.returncode == 0, result.stderr
    got, *program = json.loads(result.stdout.splitlines()[-1])
    # CPython would hand over the process's one module and rewrite its spec;
    # the module refuses. PyPy makes a module of its own for the load, as
    # any host does of the pure module.
    assert got == (["ImportError", "cannot load glyphora_free_pack as 'pkg.glyphora_free_pack': this process has "
                    "loaded it as 'glyphora_free_pack', and it is one module per process"]
                   if is_native_cpython() else ["module", False])
    assert program == ["glyphora_free_pack", "glyphora_free_pack", False, True, release.ALL_NAMES]


# Runs in a child process with a watchdog. A thread is inside the module's
# first import, in a gc callback that sleeps (and so lets go of the
# interpreter lock), when the main thread forks; in the child, the main
# thread or a new thread (MODE) then loads the module. Without its own
# start in the child, the first waits for ever for the parent's filling
# thread, and the second, which glibc gives the dead thread's id, is refused
# as an import nested in its own.
FORK_DURING_IMPORT = r"""
import gc, importlib.util, os, signal, sys, threading
MODE, PATH = sys.argv[1], sys.argv[2]
importer = None
inside = threading.Event()
release = threading.Event()

def in_the_entry():
    # Inside create_dynamic, once the entry has made the module object.
    caller = sys._getframe(2)
    return (caller.f_code.co_name == "_call_with_frames_removed"
            and getattr(caller.f_locals.get("f"), "__name__", "") == "create_dynamic"
            and any(type(o) is type(sys) and o.__dict__.get("__name__") == "glyphora_free_pack"
                    for o in gc.get_objects()))

def sleep_inside(phase, info):
    if phase == "start" and threading.current_thread() is importer and not inside.is_set() and in_the_entry():
        inside.set()
        release.wait(30)

def load():
    spec = importlib.util.spec_from_file_location("glyphora_free_pack", PATH)
    return len(importlib.util.module_from_spec(spec).__all__)

gc.callbacks.append(sleep_inside)
gc.set_threshold(1)
importer = threading.Thread(target=load)
importer.start()
if not inside.wait(30):
    print("no collection inside the entry", flush=True)
    release.set()
    sys.exit(0)
pid = os.fork()
if pid == 0:
    gc.callbacks.clear()
    gc.set_threshold(700)
    signal.alarm(30)  # the watchdog: SIGALRM ends a child that waits for ever
    got = []
    def attempt():
        try:
            got.append(load())
        except BaseException as error:
            got.append(f"{type(error).__name__}: {error}")
    if MODE == "thread":
        worker = threading.Thread(target=attempt)
        worker.start()
        worker.join()
    else:
        attempt()
    print(got[0], flush=True)
    os._exit(0)
release.set()
importer.join()
_, status = os.waitpid(pid, 0)
print("child", "exit" if os.WIFEXITED(status) else "signal",
      os.WEXITSTATUS(status) if os.WIFEXITED(status) else os.WTERMSIG(status), flush=True)
"""


@pytest.mark.skipif(not is_cpython() or sys.version_info >= (3, 12),
                    reason="only CPython 3.9 to 3.11 run a collection inside the module's entry")
@native_only  # the fork falls inside the host's loading of the shared object
@pytest.mark.parametrize("mode", ["main", pytest.param("thread", marks=pytest.mark.skipif(
    is_emulated(), reason="qemu-user aborts in its own set-up of a thread that a forked child starts "
                          "while the parent had other threads (\"qemu_plugin_vcpu_init_hook: assertion failed\")"))])
def test_a_fork_during_another_threads_first_import_leaves_the_child_able_to_import(gfp, mode):
    result = run_python(FORK_DURING_IMPORT, args=[mode, gfp.__file__], timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split("\n")[:2] == [str(release.ALL_NAMES), "child exit 0"], result.stdout


def test_the_module_is_the_kind_the_run_names(gfp):
    # The pure run must not test a native module found first on the path,
    # nor a native run the pure one.
    import importlib.machinery
    name = Path(gfp.__file__).name
    suffix = name[len("glyphora_free_pack"):]
    if is_pure():
        assert suffix == ".py"
        with open("/proc/self/maps", encoding="utf-8") as maps:
            assert "glyphora_free_pack" not in maps.read()  # no shared object of it was loaded
    else:
        assert suffix in importlib.machinery.EXTENSION_SUFFIXES

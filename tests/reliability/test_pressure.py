"""Faults under pressure, each in a child interpreter with a time limit, so
that a hang or a crash fails the test and not the run: an import of the
module from code that runs during its own first import, memory running out
under an address-space limit, and a daemon thread inside a module call when
the interpreter exits."""

import json
import os
import signal
import subprocess
import sysconfig

import pytest

from conftest import fault_module_dir, is_cpython, release, report, run_python

EMULATED = os.environ.get("GLYPHORA_EMULATED") == "1"


def run_child(script, timeout, env=None):
    try:
        return run_python(script, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the child did not finish within {timeout} s")


def last_json(result):
    lines = [line for line in result.stdout.splitlines() if line.startswith(("{", "["))]
    assert lines, f"rc {result.returncode}, no result; stderr: {result.stderr[-2000:]}"
    return json.loads(lines[-1])


# Python code that runs while the first import is inside the module's entry
# imports the module again on the same thread. On CPython a gc callback runs
# on every collection, and a threshold of 1 starts one at the entry's first
# allocation. While that nested import is going on, another thread calls the
# entry directly (past the import system's own lock) and must wait for the
# filling thread, then get its module. PyPy runs gc hooks and __del__ only
# between bytecodes, never inside the entry; there the child records whether
# one ran inside it, and the outer import must still succeed.
REENTRY = r"""
import gc, json, sys, threading, time
nested = []
waiter = {}

def inside_module_entry():
    frame = sys._getframe(1)
    while frame is not None:
        if (frame.f_code.co_name == "create_module"
                and type(frame.f_locals.get("self")).__name__ == "ExtensionFileLoader"):
            return frame.f_locals.get("spec")
        frame = frame.f_back
    return None

def call_entry_directly(spec):
    import _imp
    try:
        waiter["module"] = _imp.create_dynamic(spec)
    except BaseException as error:
        waiter["error"] = repr(error)

def during_collection(*_):
    if waiter:
        return
    spec = inside_module_entry()
    if spec is None:
        return
    waiter["spec"] = spec.name
    other = threading.Thread(target=call_entry_directly, args=(spec,))
    other.start()
    time.sleep(0.3)  # lets the other thread reach the entry and wait there
    waiter["waiting"] = other.is_alive()
    waiter["thread"] = other
    try:
        import glyphora_free_pack
        nested.append(["imported", None])
    except BaseException as error:
        nested.append([type(error).__name__, str(error)])

class Finalised:
    def __del__(self):
        during_collection()

if hasattr(gc, "callbacks"):
    gc.callbacks.append(lambda phase, info: phase == "start" and during_collection())
    gc.set_threshold(1)
else:
    gc.hooks.on_gc_minor = during_collection
    for _ in range(20000):
        a, b = Finalised(), Finalised()
        a.other, b.other = b, a
import glyphora_free_pack as m
gc.set_threshold(700) if hasattr(gc, "callbacks") else setattr(gc.hooks, "on_gc_minor", None)
thread = waiter.pop("thread", None)
if thread is not None:
    thread.join(60)
other = waiter.pop("module", None)
import glyphora_free_pack as again
print(json.dumps({"nested": nested, "all": len(m.__all__), "same_again": again is m,
                  "other_waited": waiter.get("waiting"), "other_error": waiter.get("error"),
                  "other_same": other is m if thread is not None else None,
                  "hit": m.get_icon("solid/0").slug}))
"""


def test_an_import_from_code_run_during_the_first_import_fails_at_once():
    result = run_child(REENTRY, timeout=120)
    assert result.returncode == 0, result.stderr[-3000:]
    outcome = last_json(result)
    report("reentry", outcome)
    assert (outcome["all"], outcome["same_again"], outcome["hit"]) == (release.ALL_NAMES, True, "0")
    refused = [["ImportError", "cannot import glyphora_free_pack while this thread is "
                "initialising it (an import from code that runs during its first import)"]]
    # A free-threaded CPython runs no collection inside the entry (it
    # collects far less often than the threshold of 1 asks): then nothing
    # imports during the first import, and there is nothing to refuse.
    quiet = [[]] if sysconfig.get_config_var("Py_GIL_DISABLED") else []
    if is_cpython() and outcome["nested"] not in [[["imported", None]], *quiet]:
        assert outcome["nested"] == refused
        assert outcome["other_waited"] is True, "the other thread did not wait for the filling one"
        assert outcome["other_error"] is None
        assert outcome["other_same"] is True
    else:
        # Where the host's first collection inside the import came before the
        # entry, or waited for the next bytecode (as CPython's builds other
        # than Debian's 3.11 do here), the nested import is a whole import of
        # its own and the outer one takes its module.
        # PyPy runs __del__ and gc hooks between bytecodes only: the nested
        # import may come during the import's Python-level steps (and then
        # succeeds on its own), never inside the entry; had it, it would have
        # been refused in the same way.
        assert all(kind in ("imported", "ImportError") for kind, _ in outcome["nested"]), outcome["nested"]
        assert outcome["other_error"] is None


# Memory runs out under an address-space limit a little above the size of the
# process, while a loop keeps icons and their attribute values, or only small
# attribute values (then the memory that handing over an internal error
# needs is gone too). Every run must end in an exception that the loop
# catches, whichever allocation fails first: the host's MemoryError, or the
# internal-error exception of an attribute read whose value could not be
# made.
LOOPS = {
    "icons": 'icon = m.get_icon("brands/github"); kept.append((icon, icon.label, icon.width, icon.slug, icon.svg))',
    "values": "kept.append((m.BRANDS_GITHUB.label, m.BRANDS_GITHUB.last_modified))",
}
# Where memory runs out first depends on the layout of the process, which
# changes from run to run; a scan over many limits meets most of the ways.
HEADROOMS = [n * (200 << 10) for n in range(41)]  # 0 to 8 MB

ADDRESS_SPACE = r"""
import json, resource, sys
import glyphora_free_pack as m

def size():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

kept = []
caught = None
_, hard = resource.getrlimit(resource.RLIMIT_AS)
limit = size() + int(sys.argv[-1])
resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
try:
    while True:
        LOOP
except BaseException as error:
    kept = None
    caught = type(error)
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
print(json.dumps({"caught": caught.__name__, "bases": [b.__name__ for b in caught.__bases__]}))
"""

# The module's own ways of ending the process. PyPy itself ends the process
# when it cannot get memory, for pure Python code too (its collector aborts
# with "out of memory"), and its C-API layer ends it, sometimes with no word
# on standard error, when a call such as PyUnicode_FromKindAndData fails
# with a MemoryError: there the host leaves nothing to catch, and a run must
# only never end in one of the module's aborts.
MODULE_ABORTS = ("uncaught panic at ffi boundary", "glyphora_free_pack: out of memory")
# A free-threaded CPython allocates through mimalloc, which reserves its
# address space a gigabyte at a time: a limit a little above the process's
# size would bind only once that is used up, minutes later. Told to reserve
# little at a time, its process's size is its use, as with the others.
SMALL_RESERVE = {"MIMALLOC_ARENA_RESERVE": "4MiB"} if sysconfig.get_config_var("Py_GIL_DISABLED") else None


@pytest.mark.skipif(EMULATED, reason="qemu-user does not apply an address-space limit to its guest")
def test_memory_exhaustion_ends_in_an_exception_the_caller_catches():
    runs = []
    for loop, body in LOOPS.items():
        for headroom in HEADROOMS:
            script = ADDRESS_SPACE.replace("int(sys.argv[-1])", str(headroom)).replace("LOOP", body)
            result = run_child(script, timeout=120, env=SMALL_RESERVE)
            caught = last_json(result)["caught"] if result.returncode == 0 and result.stdout else None
            runs.append({"loop": loop, "headroom": headroom, "returncode": result.returncode, "caught": caught,
                         "stderr": result.stderr[:600] + result.stderr[-600:]})
    report("address-space", {"runs": [{k: r[k] for k in ("loop", "headroom", "returncode", "caught")}
                                      for r in runs]})
    for run in runs:
        assert not any(text in run["stderr"] for text in MODULE_ABORTS), run
    if is_cpython():
        wrong = [r for r in runs if r["returncode"] != 0 or r["caught"] not in ("MemoryError", "InternalError")]
        if wrong and all(r["returncode"] < 0 for r in wrong) and host_ends_the_process_itself():
            # Only the host's own way of ending: the module gave no abort of
            # its own (above), and the host ends pure Python code the same way.
            wrong = []
        assert not wrong, wrong


# The same scan with a pure-Python loop and no module: where that too ends
# by a signal (Debian 14's CPython 3.15.0 crashes so when memory runs out),
# the host cannot keep the promise under this limit, whatever a module does.
def host_ends_the_process_itself():
    pure = ADDRESS_SPACE.replace("import glyphora_free_pack as m\n", "").replace(
        "LOOP", "kept.append((str(len(kept)) * 3, len(kept) + 10 ** 6))")
    for headroom in HEADROOMS:
        result = run_child(pure.replace("int(sys.argv[-1])", str(headroom)), timeout=120, env=SMALL_RESERVE)
        if result.returncode < 0:
            return True
    return False


# A daemon thread is inside get_icon, in Python code that the call runs (a
# metaclass __getattribute__ read for the TypeError message) and that sleeps,
# when the interpreter exits. CPython ends such a thread with pthread_exit
# once finalisation has begun (the __del__ below keeps the main thread in
# finalisation long enough for the sleeper to wake); PyPy leaves it to the
# end of the process. Either way the process ends normally.
DAEMON = r"""
import sys, threading, time
import glyphora_free_pack as m
inside = threading.Event()

class Sleepy(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            inside.set()
            while True:
                time.sleep(0.001)
        return type.__getattribute__(cls, name)

class Slow(metaclass=Sleepy):
    pass

class SlowToGo:
    def __del__(self):
        for _ in range(100):
            time.sleep(0.002)

threading.Thread(target=lambda: m.get_icon(Slow()), daemon=True).start()
assert inside.wait(60)
keep = SlowToGo()
print("leaving", flush=True)
"""


def test_a_daemon_thread_inside_a_module_call_at_exit_ends_quietly():
    results = [run_child(DAEMON, timeout=120) for _ in range(3)]
    report("daemon-at-exit", {"returncodes": [r.returncode for r in results]})
    for result in results:
        assert result.stdout.strip() == "leaving", result.stderr[-2000:]
        assert result.returncode == 0, (signal.Signals(-result.returncode).name if result.returncode < 0
                                        else result.returncode, result.stderr[-2000:])
        assert "uncaught panic" not in result.stderr


# The same forced unwind, made by the test build on a native thread of its
# own from inside a boundary with a cleanup: it must step over the module's
# frames on every target, also where the host never ends threads this way.
@pytest.mark.skipif(fault_module_dir() is None, reason="no fault-injection build given")
def test_a_forced_unwind_steps_over_the_modules_frames():
    script = ("import ctypes, glyphora_free_pack as m\n"
              "probe = ctypes.CDLL(m.__file__).glyphora_probe_forced_unwind\n"
              "probe.restype = ctypes.c_long\n"
              "print(probe(), probe())\n")
    try:
        result = run_python(script, module_dir=fault_module_dir(), timeout=120)
    except subprocess.TimeoutExpired:
        pytest.fail("the probe did not finish within 120 s")
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.split() == ["0", "0"]

"""Runs inside a fresh interpreter against the fault-injection build of the
module: arms one host call to fail, runs one operation, and records what
Python saw. Prints one JSON line per scenario. Scenarios come as JSON on the
command line: [phase, site, occurrence, raise_kind] each; phase "import"
scenarios run before the first successful import, the others after it."""

import ctypes
import importlib.machinery
import json
import os
import sys

RAISE = {"none": 0, "RuntimeError": 1, "TypeError": 2, "KeyError": 3}


def load_seam():
    for folder in sys.path:
        for suffix in importlib.machinery.EXTENSION_SUFFIXES:
            candidate = os.path.join(folder or ".", "glyphora_free_pack" + suffix)
            if os.path.exists(candidate):
                seam = ctypes.CDLL(candidate)
                seam.glyphora_fault_arm.argtypes = [ctypes.c_char_p, ctypes.c_long, ctypes.c_int]
                seam.glyphora_fault_calls.argtypes = [ctypes.c_char_p]
                seam.glyphora_fault_calls.restype = ctypes.c_long
                return seam
    raise SystemExit("no fault-injection build of glyphora_free_pack on the path")


def describe(error):
    cause = error.__cause__
    return {
        "type": type(error).__name__,
        "module": type(error).__module__,
        "bases": [base.__name__ for base in type(error).__bases__],
        "is_exception": isinstance(error, Exception),
        "args": [str(arg) for arg in error.args],
        "message": str(error),
        "cause": None if cause is None else [type(cause).__name__, str(cause)],
    }


def attempt(operation):
    try:
        operation()
    except BaseException as error:  # the internal-error class is a BaseException
        return describe(error)
    return None


def import_module():
    import glyphora_free_pack  # noqa: F401


OPERATIONS = {
    "import": import_module,
    "get_icon hit": lambda: sys.modules["glyphora_free_pack"].get_icon("brands/zhihu"),
    "get_icon miss": lambda: sys.modules["glyphora_free_pack"].get_icon("solid/nothing"),
    "read svg": lambda: sys.modules["glyphora_free_pack"].SOLID_0.svg,
    "read width": lambda: sys.modules["glyphora_free_pack"].SOLID_0.width,
    "read last_modified": lambda: sys.modules["glyphora_free_pack"].SOLID_0.last_modified,
    "repr": lambda: repr(sys.modules["glyphora_free_pack"].SOLID_0),
    "construct": lambda: sys.modules["glyphora_free_pack"].Icon(),
}


def main():
    seam = load_seam()
    scenarios = json.loads(sys.argv[1])
    imported = False
    for phase, site, occurrence, raise_kind in scenarios:
        if phase != "import" and not imported:
            assert attempt(import_module) is None, "the import after the faults failed"
            imported = True
        assert seam.glyphora_fault_arm(site.encode(), occurrence, RAISE[raise_kind]) == 0, site
        outcome = attempt(OPERATIONS[phase])
        fired = bool(seam.glyphora_fault_fired())
        seam.glyphora_fault_clear()
        print(json.dumps({
            "scenario": [phase, site, occurrence, raise_kind],
            "fired": fired,
            "error": outcome,
            "module_left": "glyphora_free_pack" in sys.modules and phase == "import",
        }), flush=True)
    # Whatever failed before, the module is complete now.
    if not imported:
        assert attempt(import_module) is None, "the import after the faults failed"
    module = sys.modules["glyphora_free_pack"]
    print(json.dumps({"final_all": len(module.__all__), "distinct": len(set(module.__all__)),
                      "hit": module.get_icon("brands/zhihu").slug}), flush=True)


if __name__ == "__main__":
    main()

"""Failures of host calls, injected through the test build's seam: each one
reaches Python as the exception that belongs to it, the process survives, a
failed import leaves no module behind and the next import is complete."""

import json
from pathlib import Path

import pytest

from conftest import fault_module_dir, is_cpython, release, run_python

NONE_SET = "attempted to fetch exception but none was set"
API_FAILED = "Python API call failed"

pytestmark = pytest.mark.skipif(fault_module_dir() is None, reason="no fault-injection build given")

# The host call that makes an attribute's str: each host's build takes its
# fastest constructor, so the tests ask the built module which one it calls.
TEXT = "the text constructor"
# The host call that makes the Icon type: PyPy readies a type defined in
# static storage (the one kind of type whose attributes PyPy lets no Python
# code set), CPython makes it from a PyType_Spec.
TYPE_SITE = "PyType_FromSpec" if is_cpython() else "PyType_Ready"
TEXT_CONSTRUCTORS = ("PyUnicode_FromKindAndData", "PyUnicode_FromStringAndSize")


def driver_script(tail):
    driver = Path(__file__).with_name("faults_driver.py").read_text()
    return driver.replace("if __name__ == \"__main__\":\n    main()", "") + tail


@pytest.fixture(scope="module")
def text_site():
    result = run_python(driver_script(
        "\nimport glyphora_free_pack as m\nseam = load_seam()\nseam.glyphora_fault_clear()\nm.SOLID_0.svg\n"
        "print(json.dumps([site for site in %r if seam.glyphora_fault_calls(site.encode())]))\n"
        % (TEXT_CONSTRUCTORS,)), module_dir=fault_module_dir())
    assert result.returncode == 0, result.stderr
    called = json.loads(result.stdout.splitlines()[-1])
    assert len(called) == 1, called
    return called[0]

# phase, site, occurrence, raised by the fault -> exception type, message, cause
SCENARIOS = [
    # The internal-error class is the first thing an import makes.
    ("import", "PyErr_NewExceptionWithDoc", 1, "none", "SystemError", NONE_SET, None),
    ("import", "PyErr_NewExceptionWithDoc", 1, "RuntimeError", "RuntimeError",
     "injected fault in PyErr_NewExceptionWithDoc", None),
    ("import", "PyModule_Create2", 1, "none", "SystemError", NONE_SET, None),
    ("import", "PyModule_Create2", 1, "RuntimeError", "RuntimeError", "injected fault in PyModule_Create2", None),
    ("import", "PyModule_GetDict", 1, "RuntimeError", "InternalError", API_FAILED, None),
    ("import", "PyObject_GetItem", 1, "KeyError", "AttributeError", "__name__", None),
    ("import", "PyObject_GetItem", 1, "RuntimeError", "RuntimeError", "injected fault in PyObject_GetItem", None),
    ("import", "PyCMethod_New", 1, "none", "SystemError", NONE_SET, None),
    ("import", "PyCMethod_New", 1, "RuntimeError", "RuntimeError", "injected fault in PyCMethod_New", None),
    ("import", TYPE_SITE, 1, "RuntimeError", "RuntimeError",
     "An error occurred while initializing class Icon", ["RuntimeError", f"injected fault in {TYPE_SITE}"]),
    ("import", TYPE_SITE, 1, "none", "RuntimeError",
     "An error occurred while initializing class Icon", ["SystemError", NONE_SET]),
    ("import", "PyList_New", 1, "RuntimeError", "InternalError", API_FAILED, None),
    ("import", "PyList_Append", 1, "RuntimeError", "InternalError",
     "could not append __name__ to __all__: RuntimeError: injected fault in PyList_Append", None),
    ("import", "PyList_Append", 1000, "RuntimeError", "InternalError",
     "could not append __name__ to __all__: RuntimeError: injected fault in PyList_Append", None),
    # The last append to __all__.
    ("import", "PyList_Append", release.ALL_NAMES, "RuntimeError", "InternalError",
     "could not append __name__ to __all__: RuntimeError: injected fault in PyList_Append", None),
    ("import", "PyObject_SetAttr", 2, "RuntimeError", "RuntimeError", "injected fault in PyObject_SetAttr", None),
    # The last attribute set: __all__ itself first, then every name it lists.
    ("import", "PyObject_SetAttr", release.ALL_NAMES + 1, "none", "SystemError", NONE_SET, None),
    ("import", "PyType_GenericAlloc", 1, "none", "SystemError", NONE_SET, None),
    # The last constant's instance.
    ("import", "PyType_GenericAlloc", release.ENTRIES, "RuntimeError", "RuntimeError", "injected fault in PyType_GenericAlloc", None),
    ("import", "PyUnicode_FromStringAndSize", 1000, "RuntimeError", "InternalError", API_FAILED, None),
    ("import", "PyObject_GetAttr", 1, "RuntimeError", "RuntimeError", "injected fault in PyObject_GetAttr", None),
    ("get_icon hit", "PyType_GenericAlloc", 1, "none", "SystemError", NONE_SET, None),
    ("get_icon hit", "PyType_GenericAlloc", 1, "RuntimeError", "RuntimeError", "injected fault in PyType_GenericAlloc", None),
    ("get_icon miss", "PyUnicode_AsUTF8AndSize", 1, "none", "SystemError", NONE_SET, None),
    ("get_icon miss", "PyUnicode_AsUTF8AndSize", 1, "RuntimeError", "RuntimeError",
     "injected fault in PyUnicode_AsUTF8AndSize", None),
    ("get_icon miss", "PyUnicode_AsUTF8AndSize", 1, "TypeError", "TypeError",
     "argument 'slug': injected fault in PyUnicode_AsUTF8AndSize", None),
    ("read svg", TEXT, 1, "RuntimeError", "InternalError", API_FAILED, None),
    ("read width", "PyLong_FromLong", 1, "none", "InternalError", API_FAILED, None),
    ("read last_modified", "PyLong_FromUnsignedLong", 1, "RuntimeError", "InternalError", API_FAILED, None),
    ("repr", "PyUnicode_FromStringAndSize", 1, "RuntimeError", "InternalError", API_FAILED, None),
    ("construct", "PyObject_GetAttr", 1, "RuntimeError", "TypeError",
     "cannot create '<unknown>.Icon' instances", None),
]


def resolved(site, text_site):
    return text_site if site == TEXT else site


@pytest.fixture(scope="module")
def outcomes(text_site):
    scenarios = [[phase, resolved(site, text_site), occurrence, raised]
                 for phase, site, occurrence, raised, *_ in SCENARIOS]
    script = driver_script("\nsys.argv[1:] = [%r]\nmain()\n" % json.dumps(scenarios))
    result = run_python(script, module_dir=fault_module_dir())
    assert result.returncode == 0, result.stdout + result.stderr
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    return lines, result.stderr


@pytest.mark.parametrize("index", range(len(SCENARIOS)),
                         ids=[f"{s[0]}-{s[1]}@{s[2]}-{s[3]}" for s in SCENARIOS])
def test_fault_reaches_python_as_its_exception(outcomes, text_site, index):
    lines, _ = outcomes
    phase, site, occurrence, raised, type_name, message, cause = SCENARIOS[index]
    line = lines[index]
    assert line["scenario"] == [phase, resolved(site, text_site), occurrence, raised]
    assert line["fired"], "the armed call never happened"
    error = line["error"]
    assert error is not None, "the operation succeeded despite the fault"
    assert error["type"] == type_name
    assert error["message"] == message
    assert error["cause"] == cause
    if type_name == "InternalError":
        # How a caller recognises it: the class is no attribute of the module.
        assert error["module"] == "glyphora_free_pack"
        assert error["bases"] == ["BaseException"] and not error["is_exception"]
        assert error["args"] == [message]
    assert not line["module_left"], "a failed import left a module behind"


def test_after_every_failure_the_import_is_complete(outcomes):
    lines, _ = outcomes
    final = lines[len(SCENARIOS)]
    assert final == {"final_all": release.ALL_NAMES, "distinct": release.ALL_NAMES, "hit": "zhihu"}


def test_internal_errors_are_reported_on_standard_error(outcomes):
    _, stderr = outcomes
    assert "could not append __name__ to __all__" in stderr
    assert API_FAILED in stderr


# Host calls that fail while an internal error is being handed to Python:
# the caller gets the host's own pending error in its place (a SystemError
# when the host left none), and the process goes on. The internal-error
# class is made first thing at import, so a failure to make it fails the
# import at its first step, and later it is never made, nor fails to be
# made, at that point.
# operation, faults (site, occurrence, raised) -> type, message
HANDOVER = [
    # the class cannot be made: the import fails at its first step
    ("import", [("PyList_New", 1, 1), ("PyErr_NewExceptionWithDoc", 1, 1)],
     "RuntimeError", "injected fault in PyErr_NewExceptionWithDoc"),
    # the import's internal error cannot have its message made, and the host left no error
    ("import", [("PyModule_GetDict", 1, 0), ("PyUnicode_FromStringAndSize", 1, 0)], "SystemError", NONE_SET),
    # an attribute read whose internal error's message cannot be made
    ("m.SOLID_0.width", [("PyLong_FromLong", 1, 1), ("PyUnicode_FromStringAndSize", 1, 2)],
     "TypeError", "injected fault in PyUnicode_FromStringAndSize"),
    ("m.SOLID_0.svg", [(TEXT, 1, 1), ("PyUnicode_FromStringAndSize", 1, 0)],
     "SystemError", NONE_SET),
    # the class exists by then, so a failure to make one never comes, with
    # an error pending or none
    ("repr(m.SOLID_0)", [("PyUnicode_FromStringAndSize", 1, 1), ("PyErr_NewExceptionWithDoc", 1, 1)],
     "InternalError", API_FAILED),
    ("repr(m.SOLID_0)", [("PyUnicode_FromStringAndSize", 1, 0), ("PyErr_NewExceptionWithDoc", 1, 0)],
     "InternalError", API_FAILED),
]


@pytest.mark.parametrize("operation, faults, type_name, message", HANDOVER,
                         ids=[f"{o}-{f[-1][0]}-{f[-1][2]}" for o, f, _, _ in HANDOVER])
def test_a_fault_while_handing_over_an_internal_error_raises_the_hosts_error(operation, faults, type_name,
                                                                             message, text_site):
    faults = [(resolved(site, text_site), n, kind) for site, n, kind in faults]
    if len({site for site, _, _ in faults}) < len(faults):
        pytest.skip("here the attribute's str and the handed-over message come from one constructor, "
                    "which can fail only once; the width case covers the hand-over")
    arm = "".join(f"seam.glyphora_fault_arm({site.encode()!r}, {n}, {kind})\n" for site, n, kind in faults)
    importing = operation == "import"
    script = driver_script(
        "\nseam = load_seam()\n" + ("" if importing else "import glyphora_free_pack as m\n") + arm +
        "before = seam.glyphora_fault_calls(b'PyErr_NewExceptionWithDoc')\n" +
        ("error = attempt(lambda: __import__('glyphora_free_pack'))\n" if importing else
         f"error = attempt(lambda: {operation})\n") +
        "classes_made = seam.glyphora_fault_calls(b'PyErr_NewExceptionWithDoc') - before\n"
        # Right after the failure, with the seam still armed, the module
        # answers; so does a whole import with the seam cleared.
        "at_once = None if 'm' not in globals() else m.get_icon('solid/0').slug\n"
        "seam.glyphora_fault_clear()\nimport glyphora_free_pack as m\n"
        "print(json.dumps([error, classes_made, at_once, len(m.__all__), m.get_icon('solid/0').slug]))\n")
    result = run_python(script, module_dir=fault_module_dir())
    assert result.returncode == 0, result.stderr[-3000:]
    assert "uncaught panic" not in result.stderr
    error, classes_made, at_once, names, slug = json.loads(result.stdout.splitlines()[-1])
    assert error is not None, "the operation succeeded despite the faults"
    assert (error["type"], error["message"]) == (type_name, message)
    # An import makes the class once, as its first step; nothing after it does.
    assert classes_made == (1 if importing else 0)
    assert at_once == (None if importing else "0")
    assert (names, slug) == (release.ALL_NAMES, "0")


def test_dropping_instances_gives_back_their_reference_to_the_type():
    # The count is read natively, so this holds on every interpreter; PyPy
    # drops its references to native objects when it collects garbage.
    script = Path(__file__).with_name("refcounts.py").read_text() + (
        "\nimport ctypes, gc, glyphora_free_pack as m\n"
        "probe = ctypes.CDLL(m.__file__).glyphora_probe_icon_type_refcount\n"
        "probe.restype = ctypes.c_long\n"
        "def settle():\n"
        "    for _ in range(100000): m.get_icon('solid/0')\n"
        "    gc.collect()\n"
        "[(before, holding, after)] = counts_around(\n"
        "    [probe], lambda: [m.get_icon('brands/zhihu') for _ in range(1000)], settle)\n"
        "print(holding - before, after - before, m.Icon.__flags__ & (1 << 9))\n"
    )
    result = run_python(script, module_dir=fault_module_dir())
    assert result.returncode == 0, result.stderr
    # An instance of a heap type holds a reference to its type; where the
    # Icon type is none (CPython 3.9, PyPy: see test_icon_contract.py), the
    # type lives as long as the process and instances hold none.
    holding, after, heap_type = map(int, result.stdout.split())
    assert (holding, after) == ((1000 if heap_type else 0), 0)

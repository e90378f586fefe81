"""The module as Python code sees it after import: __all__, the function,
the class and the constants, and the identity of the module object."""

import ctypes
import json

import pytest

from conftest import CATALOGUE, is_cpython, release, run_python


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
        "del sys.modules['glyphora_free_pack']\n"
        "import glyphora_free_pack as again\n"
        "assert again.SOLID_0 is first.SOLID_0\n"
        f"assert len(again.__all__) == {release.ALL_NAMES} and len(set(again.__all__)) == {release.ALL_NAMES}\n"
        "print('ok')\n"
    )
    result = run_python(script)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


SUB_INTERPRETER = """
import json, _xxsubinterpreters as interpreters
{first}
interpreter = interpreters.create()
try:
    interpreters.run_string(interpreter, "import glyphora_free_pack")
    in_sub = "imported"
except interpreters.RunFailedError as error:
    in_sub = str(error)
interpreters.destroy(interpreter)
try:
    import glyphora_free_pack as m
    after = [len(m.__all__), m.get_icon("brands/zhihu").slug, m.SOLID_0.width, repr(m.REGULAR_BOOKMARK)]
except ImportError as error:
    after = str(error)
print(json.dumps([in_sub, after]))
"""
NOT_HERE = ("glyphora_free_pack cannot be imported in this interpreter: it belongs to the interpreter "
            "of this process that imported it first, and does not support sub-interpreters")


@pytest.mark.skipif(not is_cpython(), reason="only CPython has sub-interpreters")
@pytest.mark.parametrize("first, in_sub, after", [
    # The main interpreter imports first: the sub-interpreter is refused, and
    # its end leaves the main interpreter's module whole.
    ("import glyphora_free_pack", "<class 'ImportError'>: " + NOT_HERE,
     [release.ALL_NAMES, "zhihu", 320, "< Icon object for slug bookmark >"]),
    # The sub-interpreter imports first: the module is its, and ends with it.
    ("", "imported", NOT_HERE),
], ids=["main-first", "sub-first"])
def test_the_module_belongs_to_the_interpreter_that_imported_it_first(first, in_sub, after):
    result = run_python(SUB_INTERPRETER.format(first=first), timeout=120)
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout.splitlines()[-1]) == [in_sub, after]

"""The module as Python code sees it after import: __all__, the function,
the class and the constants, and the identity of the module object."""

import ctypes

import pytest

from conftest import CATALOGUE, is_cpython, run_python


def test_all_lists_function_class_then_every_constant_in_catalogue_order(gfp):
    assert type(gfp.__all__) is list
    assert gfp.__all__ == ["get_icon", "Icon"] + [entry.constant for entry in CATALOGUE]
    assert len(gfp.__all__) == 2091
    assert all(type(name) is str for name in gfp.__all__)
    assert len(set(gfp.__all__)) == 2091


def test_star_import_binds_exactly_the_listed_names(gfp):
    namespace = {}
    exec("from glyphora_free_pack import *", namespace)
    namespace.pop("__builtins__")
    assert sorted(namespace) == sorted(gfp.__all__)
    assert namespace["SOLID_0"] is gfp.SOLID_0


def test_module_names_and_function_binding(gfp):
    assert gfp.__name__ == "glyphora_free_pack"
    if is_cpython():
        # The definition's documentation is empty text; PyPy does not set a
        # module doc from empty text.
        assert gfp.__doc__ == ""
    assert gfp.get_icon.__module__ == gfp.__name__
    if is_cpython():  # PyPy's built-in functions do not show __self__
        assert gfp.get_icon.__self__ is gfp
    assert gfp.get_icon.__name__ == "get_icon"
    assert gfp.Icon is type(gfp.SOLID_0)


def test_constants_by_family_and_position(gfp):
    names = gfp.__all__[2:]
    assert sum(n.startswith("SOLID_") for n in names) == 1407
    assert sum(n.startswith("REGULAR_") for n in names) == 169
    assert sum(n.startswith("BRANDS_") for n in names) == 513
    assert names[:12] == [f"SOLID_{d}" for d in range(10)] + ["BRANDS_42_GROUP", "BRANDS_500PX"]
    assert names[399] == "SOLID_CIRCLE_LEFT" and names[400] == "REGULAR_CIRCLE_LEFT"
    assert names[-1] == "BRANDS_ZHIHU"
    assert max(map(len, names)) == 44
    assert sum(len(n) == 7 for n in names) == 36


def test_every_constant_carries_its_own_icon(gfp):
    for entry in CATALOGUE:
        icon = getattr(gfp, entry.constant)
        assert (icon.svg, icon.slug, icon.last_modified, icon.family, icon.width, icon.height, icon.label) == (
            entry.svg, entry.slug, entry.last_modified, entry.family, entry.width, entry.height, entry.label
        ), entry.key
        # The name follows from the object's own family and slug.
        assert f"{icon.family.upper()}_{icon.slug.upper().replace('-', '_')}" == entry.constant


def test_a_constant_is_one_object_made_at_import(gfp):
    assert gfp.SOLID_0 is gfp.SOLID_0
    assert gfp.REGULAR_BOOKMARK.family == "regular" and gfp.REGULAR_BOOKMARK.slug == "bookmark"


@pytest.mark.skipif(not hasattr(ctypes, "PyDLL"), reason="this ctypes cannot call C-API functions")
def test_calling_the_entry_again_returns_the_same_module_and_registers_nothing(gfp):
    entry = ctypes.PyDLL(gfp.__file__).PyInit_glyphora_free_pack
    entry.restype = ctypes.py_object
    names_before = list(gfp.__all__)
    again = entry()
    assert again is gfp
    assert gfp.__all__ == names_before and len(gfp.__all__) == 2091


def test_importing_again_keeps_the_constants():
    # A fresh interpreter, so that the module's own first import is observed.
    script = (
        "import sys, glyphora_free_pack as first\n"
        "del sys.modules['glyphora_free_pack']\n"
        "import glyphora_free_pack as again\n"
        "assert again.SOLID_0 is first.SOLID_0\n"
        "assert len(again.__all__) == 2091 and len(set(again.__all__)) == 2091\n"
        "print('ok')\n"
    )
    result = run_python(script)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"

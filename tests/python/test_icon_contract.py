"""The Icon contract, one table for every interpreter: what Python code can
and cannot do with the class and its instances. Where the hosts still differ,
the table says what each one gives (the README's host differences)."""

import gc
import json
from pathlib import Path

import pytest

from conftest import is_cpython, run_python
from icon_contract import NOT_MADE, outcome

ICON = "glyphora_free_icons_pack.Icon"
NO_ATTRIBUTE = f"'{ICON}' object has no attribute '{{}}'"
REFUSED = f"cannot create '{ICON}' instances"


def raises(kind, message):
    return ["raises", kind.__name__, message]


class Either(list):
    """Outcomes of which the host may give any: CPython's own wording of a
    refusal that the module leaves to the host moves between versions."""


# CPython 3.13 tells why a new attribute cannot be stored.
NO_NEW_ATTRIBUTE = " and no __dict__ for setting new attributes"


def refused_new_attribute(name):
    return Either([raises(AttributeError, NO_ATTRIBUTE.format(name)),
                   raises(AttributeError, NO_ATTRIBUTE.format(name) + NO_NEW_ATTRIBUTE)])


def value(v):
    return ["value", v]


UNREADABLE = ["unreadable"]  # made, but every attribute read and repr() raise TypeError(NOT_MADE)
SAME = object()              # PyPy gives what CPython gives

# name, code, outcome on CPython, outcome on PyPy, whether the code changes the
# class or the icon (those run in a fresh interpreter each)
CASES = [
    ("new attribute", "SOLID_0.extra = 1", refused_new_attribute("extra"), SAME, False),
    ("delete a missing attribute", "del SOLID_0.extra", refused_new_attribute("extra"), SAME, False),
    ("instance dictionary", "result = SOLID_0.__dict__",
     raises(AttributeError, NO_ATTRIBUTE.format("__dict__")), SAME, False),
    ("vars()", "result = vars(SOLID_0)",
     raises(TypeError, "vars() argument must have __dict__ attribute"), SAME, False),
    ("replace the dictionary", "SOLID_0.__dict__ = {}", refused_new_attribute("__dict__"), SAME, False),
    ("shadow a class attribute", "SOLID_0.__doc__ = 'x'",
     raises(AttributeError, f"'{ICON}' object attribute '__doc__' is read-only"), SAME, False),
    ("set one of the seven", "SOLID_0.svg = ''",
     raises(AttributeError, f"attribute 'svg' of '{ICON}' objects is not writable"),
     raises(AttributeError, "attribute 'svg' of 'Icon' objects is not writable"), False),
    ("delete one of the seven", "del SOLID_0.slug",
     raises(AttributeError, f"attribute 'slug' of '{ICON}' objects is not writable"),
     raises(AttributeError, "can't delete ?.slug"), False),
    ("assign __class__", "SOLID_0.__class__ = object",
     # CPython 3.9 says "heap types" where later versions say "mutable types".
     Either([raises(TypeError, "__class__ assignment only supported for mutable types or ModuleType subclasses"),
             raises(TypeError, "__class__ assignment only supported for heap types or ModuleType subclasses")]),
     raises(TypeError, "__class__ assignment only supported for heap types or ModuleType subclasses"), False),
    ("read a missing attribute", "result = SOLID_0.extra",
     raises(AttributeError, NO_ATTRIBUTE.format("extra")),
     raises(AttributeError, "'Icon' object has no attribute 'extra'"), False),
    ("subclass", "class Sub(Icon): pass",
     raises(TypeError, f"type '{ICON}' is not an acceptable base type"), SAME, False),
    ("subclass through type()", "result = type('Sub', (Icon,), {})",
     raises(TypeError, f"type '{ICON}' is not an acceptable base type"), SAME, False),
    ("Icon()", "result = Icon()", raises(TypeError, REFUSED), SAME, False),
    ("Icon with arguments", "result = Icon('x', y=1)", raises(TypeError, REFUSED), SAME, False),
    ("Icon.__new__(Icon)", "result = Icon.__new__(Icon)", raises(TypeError, REFUSED), SAME, False),
    ("Icon.__new__ of another type", "result = Icon.__new__(int)",
     raises(TypeError, f"{ICON}.__new__(int): int is not a subtype of {ICON}"), SAME, False),
    ("Icon.__new__ of a non-type", "result = Icon.__new__('x')",
     raises(TypeError, f"{ICON}.__new__(X): X is not a type object (str)"), SAME, False),
    ("object.__new__(Icon)", "result = object.__new__(Icon)",
     raises(TypeError, f"object.__new__({ICON}) is not safe, use {ICON}.__new__()"), UNREADABLE, False),
    ("Icon.__new__ replaced",
     "Icon.__new__ = staticmethod(lambda cls: object.__new__(cls))\nresult = Icon()",
     raises(TypeError, REFUSED), UNREADABLE, True),
    ("Icon.__new__ deleted", "del Icon.__new__\nresult = Icon()",
     raises(TypeError, REFUSED), UNREADABLE, True),
    ("object.__setattr__", "object.__setattr__(SOLID_0, 'extra', 1)\nresult = SOLID_0.extra",
     refused_new_attribute("extra"), value(1), True),
    ("weak reference", "import weakref\nresult = weakref.ref(SOLID_0)() is SOLID_0",
     raises(TypeError, f"cannot create weak reference to '{ICON}' object"), value(True), False),
    ("module doc", "result = gfp.__doc__", value(""), SAME, False),
    ("attribute doc", "result = Icon.svg.__doc__", value("The SVG data."), value(None), False),
    ("class doc", "result = Icon.__doc__", value("A Generic structure to describe a single icon."), SAME, False),
    ("get_icon.__self__", "result = gfp.get_icon.__self__ is gfp",
     value(True), raises(AttributeError, "'builtin_function_or_method' object has no attribute '__self__'"),
     False),
    ("the class's own names", "result = sorted(n for n in Icon.__dict__ if n.startswith('__'))",
     value(["__doc__", "__module__", "__new__", "__repr__"]),
     value(["__delattr__", "__dict__", "__doc__", "__init_subclass__", "__module__", "__new__", "__repr__",
            "__setattr__", "__weakref__"]), False),
    ("copy", "import copy\nresult = copy.copy(SOLID_0)",
     raises(TypeError, f"cannot pickle '{ICON}' object"), raises(TypeError, REFUSED), False),
    ("pickle", "import pickle\nresult = pickle.dumps(SOLID_0)",
     raises(TypeError, f"cannot pickle '{ICON}' object"),
     ["raises", "PicklingError", f"Can't pickle <class '{ICON}'>: it's not found as {ICON}"], False),
    ("repr of a foreign receiver", "result = Icon.__repr__(5)",
     raises(TypeError, f"descriptor '__repr__' requires a '{ICON}' object but received a 'int'"),
     raises(TypeError, "'int' object cannot be converted to 'Icon'"), False),
]


def expected(case):
    _, _, on_cpython, on_pypy, _ = case
    return on_cpython if is_cpython() or on_pypy is SAME else on_pypy


def in_fresh_interpreter(code):
    script = (f"import sys; sys.path.insert(0, {str(Path(__file__).parent)!r})\n"
              f"import json, icon_contract\nprint(json.dumps(icon_contract.outcome({code!r})))\n")
    result = run_python(script, timeout=120)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.splitlines()[-1])


@pytest.mark.parametrize("case", CASES, ids=[case[0] for case in CASES])
def test_contract(gfp, case):
    _, code, _, _, changes = case
    got = in_fresh_interpreter(code) if changes else outcome(code)
    wanted = expected(case)
    assert got in wanted if isinstance(wanted, Either) else got == wanted


def test_refused_changes_leave_the_icon_as_it_was(gfp, catalogue):
    for _, code, _, _, changes in CASES:
        if not changes:
            outcome(code)
    entry = catalogue[0]
    icon = gfp.SOLID_0
    assert (icon.svg, icon.slug, icon.last_modified, icon.family, icon.width, icon.height, icon.label) == (
        entry.svg, entry.slug, entry.last_modified, entry.family, entry.width, entry.height, entry.label)
    assert type(icon) is gfp.Icon and repr(icon) == "< Icon object for slug 0 >"


def test_objects_the_host_makes_never_read_as_icons_even_among_freed_ones(gfp):
    # The guard counts on the host handing out zero-filled instances; memory
    # that freed icons leave behind must not make one look like an icon.
    for _ in range(3):
        made = [gfp.get_icon("brands/zhihu") for _ in range(2000)]
        del made
        gc.collect()
    readable = []
    for _ in range(300):
        try:
            obj = object.__new__(gfp.Icon)
        except TypeError:
            continue  # refused outright, as CPython does
        for name in ("slug", "width", "svg"):
            try:
                readable.append((name, getattr(obj, name)))
            except TypeError as error:
                assert str(error) == NOT_MADE
    assert readable == []

"""The Icon contract, one table for every interpreter: what Python code can
and cannot do with the class and its instances. Where the hosts still differ,
the table says what each one gives (the README's host differences)."""

import gc
import json
import sys
from pathlib import Path

import pytest

from conftest import CATALOGUE, is_cpython, is_pure, run_python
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


NOT_A_BASE = raises(TypeError, f"type '{ICON}' is not an acceptable base type")
# CPython 3.9 says "heap types" where later versions say "mutable types";
# PyPy's is the module's own refusal (it would move the icon otherwise).
CLASS_ASSIGNMENT = Either([
    raises(TypeError, "__class__ assignment only supported for mutable types or ModuleType subclasses"),
    raises(TypeError, "__class__ assignment only supported for heap types or ModuleType subclasses")])
PYPY_CLASS_ASSIGNMENT = raises(TypeError, "__class__ assignment only supported for heap types or ModuleType subclasses")

# PyPy 3.9 makes a subclass of a C type whatever its flags (the rows of the
# class statements below); PyPy 3.10 and later refuse one, as CPython does.
# PyPy 3.9 also words some refusals its own way and keeps no doc for a
# C-level attribute, where PyPy 3.11 (7.3.19 and 8.0.1) keeps it.
PYPY_39 = not is_cpython() and sys.version_info < (3, 10)
PYPY_MAKES_SUBCLASSES = PYPY_39


def on_pypy_subclass(outcome):
    return outcome if PYPY_MAKES_SUBCLASSES else SAME


def on_pypy39(outcome, later):
    """PyPy 3.9's outcome, or that of the later PyPy (SAME: CPython's)."""
    return outcome if PYPY_39 else later


# A method of a module is bound to it on CPython and, from 8.0, on PyPy.
PYPY_BINDS_MODULE_FUNCTIONS = not is_cpython() and sys.pypy_version_info[:2] >= (8, 0)


SET_NAME_ROUTE = """
caught = []
class Keep:
    def __set_name__(self, owner, name):
        caught.append(owner)
try:
    class Sub(Icon):
        keep = Keep()
        svg = property(lambda self: 'forged')
except TypeError:
    if not caught:
        raise
"""
MIXIN_ROUTE = """
class Mixin:
    def __init_subclass__(cls, **kwargs):
        pass
class Sub(Mixin, Icon):
    svg = property(lambda self: 'forged')
"""


def class_refused(attribute):
    """The host's refusal of a change to an attribute of the class, or None
    where the host makes the change (PyPy deletes any attribute of a C type:
    a host limit). CPython 3.10 and later refuse a type flagged immutable,
    CPython 3.9 and PyPy a type that is no heap type, each in its words."""
    if is_cpython():
        if sys.version_info >= (3, 10):
            return raises(TypeError, f"cannot set '{attribute}' attribute of immutable type '{ICON}'")
        return raises(TypeError, f"can't set attributes of built-in/extension type '{ICON}'")
    return None


def pypy_class_refused(attribute, deleting):
    if deleting:
        return None
    if sys.version_info >= (3, 10):  # PyPy 3.10 and later word it as CPython does
        if attribute in ("__name__", "__qualname__"):
            return raises(TypeError, f"can't set Icon.{attribute}")
        return raises(TypeError, f"cannot set '{attribute}' attribute of immutable type 'Icon'")
    if attribute in ("__name__", "__qualname__", "__doc__"):
        return raises(TypeError, f"can't set Icon.{attribute}")
    return raises(TypeError, "can't set attributes on type object 'Icon'")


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
     on_pypy39(raises(AttributeError, "can't delete ?.slug"),
               raises(AttributeError, "cannot delete 'slug' attribute of immutable type '?'")), False),
    ("assign __class__", "SOLID_0.__class__ = object",
     # CPython 3.9 says "heap types" where later versions say "mutable types".
     Either([raises(TypeError, "__class__ assignment only supported for mutable types or ModuleType subclasses"),
             raises(TypeError, "__class__ assignment only supported for heap types or ModuleType subclasses")]),
     raises(TypeError, "__class__ assignment only supported for heap types or ModuleType subclasses"), False),
    ("assign a plain class to __class__", "class Plain: pass\nSOLID_0.__class__ = Plain",
     CLASS_ASSIGNMENT, PYPY_CLASS_ASSIGNMENT, True),
    ("move a plain object to Icon", "class Plain: pass\nresult = Plain()\nresult.__class__ = Icon",
     CLASS_ASSIGNMENT, PYPY_CLASS_ASSIGNMENT, True),
    ("read a missing attribute", "result = SOLID_0.extra", raises(AttributeError, NO_ATTRIBUTE.format("extra")),
     SAME, False),
    ("subclass", "class Sub(Icon): pass", NOT_A_BASE, SAME, False),
    ("subclass through type()", "result = type('Sub', (Icon,), {})", NOT_A_BASE, SAME, False),
    # PyPy makes the class before any hook of Icon's runs, and checks no flag
    # of a C type: a class attribute's __set_name__ can keep the class that
    # the statement then fails to make, and a mixin's __init_subclass__ can
    # leave Icon's refusal out. Such a class makes no icon, and no icon can
    # be moved to it.
    ("subclass kept by __set_name__", SET_NAME_ROUTE + "gfp.SOLID_1.__class__ = caught[0]",
     NOT_A_BASE, on_pypy_subclass(PYPY_CLASS_ASSIGNMENT), True),
    ("subclass through a mixin that skips super()", MIXIN_ROUTE + "gfp.SOLID_1.__class__ = Sub",
     NOT_A_BASE, on_pypy_subclass(PYPY_CLASS_ASSIGNMENT), True),
    ("instance of such a subclass", MIXIN_ROUTE + "result = Sub()",
     NOT_A_BASE, on_pypy_subclass(raises(TypeError, "cannot create 'builtins.Sub' instances")), True),
    # object.__setattr__ goes past Icon's refusal on PyPy, as it does for any
    # attribute (the row above it): PyPy moves the icon to the subclass.
    ("object.__setattr__ of __class__",
     MIXIN_ROUTE + "object.__setattr__(gfp.SOLID_1, '__class__', Sub)\n"
                  "result = [type(gfp.SOLID_1).__name__, gfp.SOLID_1.svg]",
     NOT_A_BASE, on_pypy_subclass(value(["Sub", "forged"])), True),
    ("Icon()", "result = Icon()", raises(TypeError, REFUSED), SAME, False),
    ("Icon with arguments", "result = Icon('x', y=1)", raises(TypeError, REFUSED), SAME, False),
    ("Icon.__new__(Icon)", "result = Icon.__new__(Icon)", raises(TypeError, REFUSED), SAME, False),
    ("Icon.__new__ of another type", "result = Icon.__new__(int)",
     raises(TypeError, f"{ICON}.__new__(int): int is not a subtype of {ICON}"), SAME, False),
    ("Icon.__new__ of a non-type", "result = Icon.__new__('x')",
     raises(TypeError, f"{ICON}.__new__(X): X is not a type object (str)"), SAME, False),
    ("object.__new__(Icon)", "result = object.__new__(Icon)",
     raises(TypeError, f"object.__new__({ICON}) is not safe, use {ICON}.__new__()"), UNREADABLE, False),
    ("Icon.__new__ deleted", "del Icon.__new__\nresult = Icon()",
     class_refused("__new__"), UNREADABLE, True),
    ("object.__setattr__", "object.__setattr__(SOLID_0, 'extra', 1)\nresult = SOLID_0.extra",
     refused_new_attribute("extra"), value(1), True),
    ("weak reference", "import weakref\nresult = weakref.ref(SOLID_0)() is SOLID_0",
     raises(TypeError, f"cannot create weak reference to '{ICON}' object"), value(True), False),
    ("module doc", "result = gfp.__doc__", value(""), SAME, False),
    ("attribute doc", "result = Icon.svg.__doc__", value("The SVG data."), on_pypy39(value(None), SAME), False),
    ("class doc", "result = Icon.__doc__", value("A Generic structure to describe a single icon."), SAME, False),
    ("get_icon.__self__", "result = gfp.get_icon.__self__ is gfp",
     value(True),
     SAME if PYPY_BINDS_MODULE_FUNCTIONS else
     raises(AttributeError, "'builtin_function_or_method' object has no attribute '__self__'"), False),
    ("the class's own names", "result = sorted(n for n in Icon.__dict__ if n.startswith('__'))",
     value(["__doc__", "__module__", "__new__", "__repr__"]),
     value(["__delattr__", "__dict__", "__doc__", "__init_subclass__", "__new__", "__repr__", "__setattr__",
            "__weakref__"]), False),
    ("copy", "import copy\nresult = copy.copy(SOLID_0)",
     raises(TypeError, f"cannot pickle '{ICON}' object"), raises(TypeError, REFUSED), False),
    # copyreg caches a class's slot names in the class while it tries; an
    # immutable class keeps no such cache.
    ("copy leaves the class as it was",
     "import copy\ntry:\n    copy.copy(SOLID_0)\nexcept TypeError:\n    pass\nresult = '__slotnames__' in Icon.__dict__",
     value(False), SAME, True),
    ("pickle", "import pickle\nresult = pickle.dumps(SOLID_0)",
     raises(TypeError, f"cannot pickle '{ICON}' object"),
     ["raises", "PicklingError", f"Can't pickle <class '{ICON}'>: it's not found as {ICON}"], False),
    ("repr of a foreign receiver", "result = Icon.__repr__(5)",
     raises(TypeError, f"descriptor '__repr__' requires a '{ICON}' object but received a 'int'"),
     raises(TypeError, "'int' object cannot be converted to 'Icon'"), False),
]


# Changes to the class itself, each refused by the host as it refuses them
# for its own types (range, str): one assignment would otherwise change what
# every icon of every importer reads. Attribute changed, whether it is a
# deletion, the code. All run in one fresh interpreter, deletions last.
CLASS_CHANGES = [
    ("svg", False, "Icon.svg = property(lambda self: '<svg>forged</svg>')"),
    ("svg", False, "type.__setattr__(Icon, 'svg', property(lambda self: 'forged'))"),
    ("extra", False, "Icon.extra = 1"),
    ("__repr__", False, "Icon.__repr__ = lambda self: 'forged'"),
    ("__eq__", False, "Icon.__eq__ = lambda self, other: True"),
    ("__hash__", False, "Icon.__hash__ = lambda self: 0"),
    ("__getattribute__", False, "Icon.__getattribute__ = lambda self, name: 'forged'"),
    ("__del__", False, "Icon.__del__ = lambda self: None"),
    ("__new__", False, "Icon.__new__ = staticmethod(lambda cls: object.__new__(cls))"),
    ("__name__", False, "Icon.__name__ = 'Forged'"),
    ("__qualname__", False, "Icon.__qualname__ = 'Forged'"),
    ("__module__", False, "Icon.__module__ = 'forged'"),
    ("__doc__", False, "Icon.__doc__ = 'forged'"),
    ("label", True, "del Icon.label"),
    ("__repr__", True, "del Icon.__repr__"),
    ("__new__", True, "del Icon.__new__"),
]

CLASS_CHANGES_SCRIPT = r"""
import json, sys
import glyphora_free_pack as gfp
Icon, SOLID_0 = gfp.Icon, gfp.SOLID_0
outcomes = []
def facts():
    return [type(SOLID_0) is Icon, repr(SOLID_0), SOLID_0.svg, SOLID_0.label, SOLID_0 == gfp.SOLID_1,
            Icon.__name__, Icon.__qualname__, Icon.__module__, Icon.__doc__, hasattr(Icon, "extra")]
before = after_assignments = facts()
for _, deleting, code in json.loads(sys.argv[1]):
    if deleting and after_assignments is before:
        after_assignments = facts()
    try:
        exec(code, {"Icon": Icon})
        outcomes.append(None)
    except Exception as error:
        outcomes.append([type(error).__name__, str(error)])
print(json.dumps([outcomes, before, after_assignments]))
"""


class AnyText(str):
    """Any message: where the host words an error its own way, version by version."""

    def __eq__(self, other):
        return isinstance(other, str)

    __hash__ = str.__hash__


# The pure module, on every host, where it differs from the native module on
# CPython (the table's first column). Plain Python lets object.__new__ make
# an empty icon, which reads as no icon; lets PyPy make weak references to
# any object; keeps the class's own methods in its dictionary; names the
# argument of Icon.__new__ in no message of its own; and has get_icon a plain
# function.
PURE_OWN_NAMES = ["__delattr__", "__doc__", "__getattr__", "__init_subclass__", "__module__", "__new__",
                  "__reduce_ex__", "__repr__", "__setattr__", "__slots__"]
if is_cpython() and sys.version_info >= (3, 13):
    PURE_OWN_NAMES = sorted(PURE_OWN_NAMES + ["__firstlineno__", "__static_attributes__"])
EMPTY_PURE_ICON = ["icon", [raises(AttributeError, NO_ATTRIBUTE.format(name)) for name in
                            ("svg", "slug", "last_modified", "family", "width", "height", "label", "slug")]]
PURE = {
    "move a plain object to Icon": ["raises", "TypeError", AnyText()],  # the host's layout check
    "Icon.__new__ of another type": raises(TypeError, "cannot create 'builtins.int' instances"),
    "Icon.__new__ of a non-type": raises(TypeError, "cannot create '<unknown>.<unknown>' instances"),
    "object.__new__(Icon)": EMPTY_PURE_ICON,
    "Icon.__new__ deleted": raises(TypeError, f"cannot delete '__new__' attribute of immutable type '{ICON}'"),
    "weak reference": raises(TypeError, "cannot create weak reference to 'Icon' object") if is_cpython()
    else value(True),
    "get_icon.__self__": raises(AttributeError, "'function' object has no attribute '__self__'"),
    "the class's own names": value(PURE_OWN_NAMES),
    "object.__setattr__": ["raises", "AttributeError", AnyText()],  # past the class's refusal, the host's own
    "repr of a foreign receiver": raises(TypeError, "'int' object cannot be converted to 'Icon'"),
}


def class_change_refused(attribute, deleting):
    """What the pure module's class says to a change of itself, on every host."""
    return raises(TypeError, f"cannot {'delete' if deleting else 'set'} '{attribute}' attribute of immutable "
                             f"type '{ICON}'")


def test_the_host_refuses_every_change_to_the_class():
    result = run_python(CLASS_CHANGES_SCRIPT, args=[json.dumps(CLASS_CHANGES)], timeout=120)
    assert result.returncode == 0, result.stderr
    outcomes, before, after_assignments = json.loads(result.stdout.splitlines()[-1])
    if is_pure():
        # type.__setattr__ goes past the class's own refusal: plain Python
        # cannot keep it from changing the class (the second change).
        expected = [None if "type.__setattr__" in code else class_change_refused(attribute, deleting)
                    for attribute, deleting, code in CLASS_CHANGES]
    else:
        expected = [class_refused(attribute) if is_cpython() else pypy_class_refused(attribute, deleting)
                    for attribute, deleting, _ in CLASS_CHANGES]
    assert [None if row is None else ["raises", *row] for row in outcomes] == expected
    if is_pure():
        assert after_assignments[2] == "forged"
        after_assignments[2] = before[2]
    assert after_assignments == before
    assert before[:4] == [True, "< Icon object for slug 0 >", CATALOGUE[0].svg, CATALOGUE[0].label]


def expected(case):
    name, _, on_cpython, on_pypy, _ = case
    if is_pure():
        return PURE.get(name, on_cpython)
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
            except (TypeError, AttributeError) as error:
                # The pure module's empty icon has no fields at all.
                if is_pure():
                    assert type(error) is AttributeError and str(error) == NO_ATTRIBUTE.format(name)
                else:
                    assert type(error) is TypeError and str(error) == NOT_MADE
    assert readable == []

"""get_icon: every key found, everything else None, the argument rules with
their exact messages, and the references a call leaves behind. What a str
subclass or a text without a UTF-8 form gives is in test_hostile_input.py."""

import sys

import pytest

from conftest import CATALOGUE, is_cpython, release
from refcounts import counts_around


def fields(icon):
    return (icon.svg, icon.slug, icon.last_modified, icon.family, icon.width, icon.height, icon.label)


def test_every_key_is_found_and_equals_its_constant(gfp):
    for entry in CATALOGUE:
        found = gfp.get_icon(entry.key)
        assert found is not None, entry.key
        assert type(found) is gfp.Icon
        assert fields(found) == (entry.svg, entry.slug, entry.last_modified, entry.family, entry.width,
                                 entry.height, entry.label), entry.key
        constant = getattr(gfp, entry.constant)
        assert found is not constant
        assert fields(found) == fields(constant), entry.key


# The first and the last key of every part, as the release's table of parts gives them.
@pytest.mark.parametrize("key", [key for part in release.PARTS for key in (part.first, part.last)])
def test_keys_on_both_sides_of_a_cut(gfp, key):
    icon = gfp.get_icon(key)
    assert icon is not None and f"{icon.family}/{icon.slug}" == key


def test_same_slug_in_two_families_gives_two_icons(gfp):
    solid, regular = gfp.get_icon("solid/bookmark"), gfp.get_icon("regular/bookmark")
    assert (solid.family, regular.family) == ("solid", "regular")
    assert solid.label == regular.label == "Bookmark"
    assert solid.last_modified == regular.last_modified == 1739376862
    assert solid.svg != regular.svg


def test_each_call_makes_a_new_object(gfp):
    first, second = gfp.get_icon("solid/0"), gfp.get_icon("solid/0")
    assert first is not second and first is not gfp.SOLID_0
    assert fields(first) == fields(second)


def test_slug_by_keyword(gfp):
    icon = gfp.get_icon(slug="brands/vk")
    assert (icon.family, icon.slug) == ("brands", "vk")


def text_id(text):
    return ascii(text) if len(text) <= 40 else f"{ascii(text[:12])}...{len(text)}-chars"


# Texts that are no key: near misses of keys, other characters, and text far
# longer than any key.
@pytest.mark.parametrize("text", [
    "", "\0", "solid", "solid/", "/0", "0", "bookmark", "Solid/0", "SOLID/0", "SOLID_0",
    " solid/0", "solid/0 ", "solid/0/", "solid//0", "solid/0\0", "solid/0\0\0", "\0solid/0", "solid/\0",
    "regular/0", "solid/bookmar", "solid/bookmarks", "solid/bookmark\n", "brands/42_group", "solid\\0",
    "solid/\u00e9", "solid/caf\u00e9", "\u0430" * 20, "solid/0\U0001F600", "solid/\U0001F600",
    "\U0010FFFF" * 11,
    "solid/network-wireud",  # lands on an empty dispatch slot
    "x" * 44, "solid/" + "a" * 100,
    "solid/0" * 1_500_000,  # about 10 MB
    "s" * (10 * 1024 * 1024),
], ids=text_id)
def test_non_keys_give_none(gfp, text):
    assert gfp.get_icon(text) is None


class Outer:
    class Inner:
        pass


class Interrupting(type):
    """A metaclass whose classes raise their `raising` exception when their
    __qualname__ is read, once armed. PyPy ends the process the first time an
    instance of such a class reaches a C function while the metaclass raises
    (a minimal C extension too), so every instance is first handed to one
    unarmed (warm_up)."""
    armed = False

    def __getattribute__(cls, name):
        if name == "__qualname__" and Interrupting.armed:
            raise type.__getattribute__(cls, "raising")
        return super().__getattribute__(name)


def interrupting(error):
    return Interrupting("Odd", (), {"raising": error})()


# An exception raised while the message reads the argument's type name. Only
# an ordinary Exception is worded around; these reach the caller as they are.
INTERRUPTS = [KeyboardInterrupt("interrupted"), SystemExit(3), MemoryError("no memory"),
              GeneratorExit("closed"), BaseException("base")]


class Propagates:
    def __init__(self, error):
        self.error = error

    def __repr__(self):
        return f"propagates {self.error!r}"


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "get_icon() missing 1 required positional argument: 'slug'"),
    (("solid/0", "solid/1"), {}, "get_icon() takes 1 positional arguments but 2 were given"),
    (("a", "b", "c"), {}, "get_icon() takes 1 positional arguments but 3 were given"),
    (("a", "b"), {"slug": "c"}, "get_icon() takes 1 positional arguments but 2 were given"),
    ((), {"name": "solid/0"}, "get_icon() got an unexpected keyword argument 'name'"),
    ((), {"colour": 1, "size": 2}, "get_icon() got an unexpected keyword argument 'colour'"),
    (("solid/0",), {"colour": 1}, "get_icon() got an unexpected keyword argument 'colour'"),
    (("solid/0",), {"slug": "solid/1"}, "get_icon() got multiple values for argument 'slug'"),
    ((), {"Slug": "solid/0"}, "get_icon() got an unexpected keyword argument 'Slug'"),
    ((5,), {}, "argument 'slug': 'int' object cannot be converted to 'PyString'"),
    ((b"solid/0",), {}, "argument 'slug': 'bytes' object cannot be converted to 'PyString'"),
    ((None,), {}, "argument 'slug': 'NoneType' object cannot be converted to 'PyString'"),
    (([],), {}, "argument 'slug': 'list' object cannot be converted to 'PyString'"),
    ((), {"slug": 1.5}, "argument 'slug': 'float' object cannot be converted to 'PyString'"),
    ((0,), {}, "argument 'slug': 'int' object cannot be converted to 'PyString'"),
    ((1.0,), {}, "argument 'slug': 'float' object cannot be converted to 'PyString'"),
    ((bytearray(b"solid/0"),), {}, "argument 'slug': 'bytearray' object cannot be converted to 'PyString'"),
    ((memoryview(b"solid/0"),), {}, "argument 'slug': 'memoryview' object cannot be converted to 'PyString'"),
    ((("solid/0",),), {}, "argument 'slug': 'tuple' object cannot be converted to 'PyString'"),
    ((object(),), {}, "argument 'slug': 'object' object cannot be converted to 'PyString'"),
    # A nested class is named by its qualified name.
    ((Outer.Inner(),), {}, "argument 'slug': 'Outer.Inner' object cannot be converted to 'PyString'"),
    *[((odd,), {}, Propagates(odd.raising)) for odd in map(interrupting, INTERRUPTS)],
    *[((), {"slug": odd}, Propagates(odd.raising)) for odd in map(interrupting, INTERRUPTS)],
])
def test_wrong_calls_raise_type_error(gfp, args, kwargs, message):
    if isinstance(message, Propagates):
        [odd] = [*args, *kwargs.values()]
        with pytest.raises(TypeError):
            gfp.get_icon(odd)  # warm_up: unarmed, the message names the class
        Interrupting.armed = True
        try:
            with pytest.raises(BaseException) as raised:
                gfp.get_icon(*args, **kwargs)
        finally:
            Interrupting.armed = False
        assert raised.value is message.error
        return
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(*args, **kwargs)
    assert type(raised.value) is TypeError
    assert str(raised.value) == message
    assert raised.value.__cause__ is None


@pytest.mark.skipif(not is_cpython(), reason="sys.getrefcount is CPython's")
def test_instances_hold_a_reference_to_the_type_while_they_live(gfp):
    def calls():
        for _ in range(100_000):
            gfp.get_icon("solid/0")
        return [gfp.get_icon("brands/zhihu") for _ in range(1000)]

    [(before, holding, after)] = counts_around([lambda: sys.getrefcount(gfp.Icon)], calls)
    # No heap type on CPython 3.9 (test_icon_contract.py): instances hold no reference there.
    held = 1000 if gfp.Icon.__flags__ & (1 << 9) else 0
    assert (holding - before, after - before) == (held, 0)


@pytest.mark.skipif(not is_cpython(), reason="sys.getrefcount is CPython's")
def test_misses_return_none_with_its_count_raised(gfp):
    # Python's own references to None are the yardstick: each raises its
    # count by one where None is mortal, and by nothing where the host makes
    # it immortal (CPython 3.12 and later). A miss must count as they do.
    def held_and_left(make):
        [(before, holding, after)] = counts_around([lambda: sys.getrefcount(None)],
                                                   lambda: [make() for _ in range(1000)])
        return holding - before, after - before

    python = held_and_left(lambda: None)
    module = held_and_left(lambda: gfp.get_icon("nope"))
    assert python[1] == 0 and python[0] in (0, 1000), python
    assert module == python

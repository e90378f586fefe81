"""get_icon: every key found, everything else None, and the argument rules
with their exact messages."""

import sys

import pytest

from conftest import CATALOGUE, is_cpython, release


def fields(icon):
    return (icon.svg, icon.slug, icon.last_modified, icon.family, icon.width, icon.height, icon.label)


def test_every_key_is_found_and_equals_its_constant(gfp):
    for entry in CATALOGUE:
        found = gfp.get_icon(entry.key)
        assert found is not None, entry.key
        assert type(found) is gfp.Icon
        assert (found.family, found.slug) == (entry.family, entry.slug)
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


@pytest.mark.parametrize("text", [
    "", "solid", "solid/", "/0", "0", "bookmark", "Solid/0", "SOLID/0", "SOLID_0",
    " solid/0", "solid/0 ", "solid/0/", "solid//0", "solid/0\0", "\0solid/0", "regular/0",
    "solid/bookmar", "solid/bookmarks", "solid/bookmark\n", "solid/\u00e9", "solid/0\U0001F600",
    "brands/42_group", "solid\\0", "x" * 44, "solid/" + "a" * 100,
])
def test_non_keys_give_none(gfp, text):
    assert gfp.get_icon(text) is None


def test_str_subclass_is_read_by_its_own_text(gfp):
    class Key(str):
        def __str__(self):
            return "solid/1"

        def __eq__(self, other):
            return False

        __hash__ = str.__hash__

    icon = gfp.get_icon(Key("solid/0"))
    assert icon is not None and icon.slug == "0"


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
])
def test_wrong_calls_raise_type_error(gfp, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(*args, **kwargs)
    assert type(raised.value) is TypeError
    assert str(raised.value) == message
    assert raised.value.__cause__ is None


class Outer:
    class Inner:
        pass


def test_type_error_names_a_nested_class_by_qualified_name(gfp):
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(Outer.Inner())
    assert str(raised.value) == "argument 'slug': 'Outer.Inner' object cannot be converted to 'PyString'"


def test_text_without_utf8_form_raises_the_hosts_error_unchanged(gfp):
    with pytest.raises(Exception) as raised:
        gfp.get_icon("solid/\ud800")
    assert not str(raised.value).startswith("argument 'slug': ")
    assert isinstance(raised.value, UnicodeEncodeError)


@pytest.mark.skipif(not is_cpython(), reason="sys.getrefcount is CPython's")
def test_type_reference_count_is_stable_across_many_objects(gfp):
    # Counts are read into plain names: an assert statement's own temporaries
    # would hold references of their own.
    before = sys.getrefcount(gfp.Icon)
    for _ in range(100_000):
        gfp.get_icon("solid/0")
    after = sys.getrefcount(gfp.Icon)
    assert after == before


@pytest.mark.skipif(not is_cpython(), reason="sys.getrefcount is CPython's")
def test_misses_return_none_with_its_count_raised(gfp):
    # Python's own references to None are the yardstick: each raises its
    # count by one where None is mortal, and by nothing where the host makes
    # it immortal (CPython 3.12 and later). A miss must count as they do.
    def held_and_left(make):
        before = sys.getrefcount(None)
        results = [make() for _ in range(1000)]
        holding = sys.getrefcount(None)
        del results
        after = sys.getrefcount(None)
        return holding - before, after - before

    python = held_and_left(lambda: None)
    module = held_and_left(lambda: gfp.get_icon("nope"))
    assert python[1] == 0 and python[0] in (0, 1000), python
    assert module == python

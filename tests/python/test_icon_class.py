"""The Icon class: its properties as a type, its read-only attributes, its
printed form and the refusal of construction, change and subclassing."""

import weakref

import pytest

from conftest import is_cpython


def test_type_identity_and_docs(gfp):
    Icon = gfp.Icon
    assert Icon.__name__ == "Icon"
    assert Icon.__qualname__ == "Icon"
    assert Icon.__module__ == "glyphora_free_icons_pack"
    assert Icon.__doc__ == "A Generic structure to describe a single icon."
    assert Icon.__bases__ == (object,)
    docs = {
        "svg": "The SVG data.",
        "slug": "The slug to identify the icon.",
        "last_modified": "The Unix timestamp of the icon's last modification.",
        "family": "A flag to indicate family of the icon.",
        "width": "The width of the icon.",
        "height": "The height of the icon.",
        "label": "The label (human readable name) of the icon.",
    }
    for name, doc in docs.items():
        descriptor = Icon.__dict__[name]
        assert type(descriptor).__name__ == "getset_descriptor"
        if is_cpython():  # PyPy keeps no doc for C-level attributes
            assert descriptor.__doc__ == doc, name
    assert sorted(name for name in Icon.__dict__ if not name.startswith("__")) == sorted(docs)


def test_fields_of_the_first_icon(gfp, catalogue):
    icon = gfp.SOLID_0
    entry = catalogue[0]
    assert (icon.slug, icon.family, icon.label) == ("0", "solid", "0")
    assert type(icon.width) is int and icon.width == 320
    assert type(icon.height) is int and icon.height == 512
    assert type(icon.last_modified) is int and icon.last_modified == 1739374286
    assert icon.svg == entry.svg and len(icon.svg) == 281
    assert icon.svg.startswith('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 512">')


def test_each_read_makes_an_equal_new_value(gfp):
    first, second = gfp.SOLID_0.svg, gfp.SOLID_0.svg
    assert first == second
    assert type(first) is str
    if is_cpython():
        # Identity of str objects is only meaningful where the host keeps
        # equal strings apart, as CPython does.
        assert first is not second


def test_longest_and_shortest_svg_are_whole(gfp, catalogue):
    longest = max(catalogue, key=lambda e: len(e.svg))
    shortest = min(catalogue, key=lambda e: len(e.svg))
    assert len(longest.svg) == 8988 and longest.family == "brands"
    assert gfp.get_icon(longest.key).svg == longest.svg
    assert shortest.key == "solid/circle" and gfp.SOLID_CIRCLE.svg == shortest.svg


def test_repr_and_str(gfp):
    assert repr(gfp.SOLID_0) == "< Icon object for slug 0 >"
    assert str(gfp.SOLID_0) == "< Icon object for slug 0 >"
    assert repr(gfp.BRANDS_42_GROUP) == "< Icon object for slug 42-group >"
    assert repr(gfp.REGULAR_BOOKMARK) == "< Icon object for slug bookmark >"


@pytest.mark.parametrize("call", [
    lambda Icon: Icon(),
    lambda Icon: Icon("x", y=1),
    lambda Icon: Icon.__new__(Icon),
])
def test_construction_is_refused(gfp, call):
    with pytest.raises(TypeError) as raised:
        call(gfp.Icon)
    assert str(raised.value) == "cannot create 'glyphora_free_icons_pack.Icon' instances"


def test_attributes_cannot_be_set_or_deleted_and_stay_unchanged(gfp):
    icon = gfp.SOLID_0
    before = (icon.svg, icon.slug, icon.label, icon.width)
    with pytest.raises(AttributeError):
        icon.svg = ""
    with pytest.raises(AttributeError):
        del icon.slug
    with pytest.raises(AttributeError):
        icon.label = "x"
    with pytest.raises(AttributeError):
        del icon.width
    assert (icon.svg, icon.slug, icon.label, icon.width) == before


@pytest.mark.skipif(not is_cpython(), reason="PyPy gives every object a dictionary")
def test_instances_take_no_attributes_of_their_own(gfp):
    with pytest.raises(AttributeError):
        gfp.get_icon("solid/0").anything_else = 1
    assert not hasattr(gfp.SOLID_0, "__dict__")


@pytest.mark.skipif(not is_cpython(), reason="PyPy allows subclasses and weak references of any type")
def test_no_subclass_and_no_weak_reference(gfp):
    with pytest.raises(TypeError):
        class Sub(gfp.Icon):
            pass
    with pytest.raises(TypeError):
        weakref.ref(gfp.SOLID_0)


def test_no_instance_of_any_subclass_can_be_made(gfp):
    try:
        class Sub(gfp.Icon):
            pass
    except TypeError:
        return  # the host refuses the subclass itself
    with pytest.raises(TypeError) as raised:
        Sub()
    assert str(raised.value) == f"cannot create '{__name__}.{Sub.__qualname__}' instances"


def test_equality_and_hash_follow_identity(gfp):
    found = gfp.get_icon("solid/0")
    assert found is not gfp.SOLID_0
    assert found != gfp.SOLID_0
    assert gfp.SOLID_0 == gfp.SOLID_0
    assert hash(gfp.SOLID_0) == hash(gfp.SOLID_0)
    assert len({gfp.SOLID_0, found}) == 2


def test_repr_refuses_a_foreign_receiver(gfp):
    # The slot wrapper may refuse first; either way it is a TypeError naming int.
    with pytest.raises(TypeError) as raised:
        gfp.Icon.__repr__(5)
    assert "int" in str(raised.value)

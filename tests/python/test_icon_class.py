"""The Icon class: its properties as a type, its read-only attributes, its
printed form and identity. What Python code cannot do with it is the table
in test_icon_contract.py."""

import pytest

from conftest import is_cpython, is_pure, keeps_attribute_docs, release
from icon_stub import stub_icon_class


def test_type_identity_and_docs(gfp):
    Icon = gfp.Icon
    assert Icon.__name__ == "Icon"
    assert Icon.__qualname__ == "Icon"
    assert Icon.__module__ == "glyphora_free_icons_pack"
    assert Icon.__bases__ == (object,)
    class_doc, properties = stub_icon_class(gfp)
    assert Icon.__doc__ == class_doc
    # Seven attributes, each documented in a sentence of its own.
    docs = [doc for _, doc in properties.values()]
    assert len(properties) == 7
    assert all(doc and doc.endswith(".") and "\n" not in doc for doc in docs)
    assert len(set(docs)) == len(docs)
    assert [name for name in Icon.__dict__ if not name.startswith("__")] == list(properties)
    icon = gfp.SOLID_0
    for name, (annotation, doc) in properties.items():
        descriptor = Icon.__dict__[name]
        # The native class's C-level attributes; the pure module's properties.
        assert type(descriptor).__name__ == ("property" if is_pure() else "getset_descriptor")
        assert type(getattr(icon, name)).__name__ == annotation, name
        assert descriptor.__doc__ == (doc if keeps_attribute_docs() else None), name


def test_fields_of_the_first_icon(gfp, catalogue):
    icon = gfp.SOLID_0
    entry = catalogue[0]
    assert (icon.slug, icon.family, icon.label) == ("0", "solid", "0")
    assert type(icon.width) is int and icon.width == 320
    assert type(icon.height) is int and icon.height == 512
    assert type(icon.last_modified) is int and icon.last_modified == 1739374286
    assert icon.svg == entry.svg and len(icon.svg) == 281
    assert icon.svg.startswith('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 512">')


def test_each_read_makes_an_equal_value(gfp):
    first, second = gfp.SOLID_0.svg, gfp.SOLID_0.svg
    assert first == second
    assert type(first) is str
    if is_pure():
        # The pure module keeps each text once and hands out that str.
        assert first is second
    elif is_cpython():
        # Identity of str objects is only meaningful where the host keeps
        # equal strings apart, as CPython does.
        assert first is not second


def test_longest_and_shortest_svg_are_whole(gfp, catalogue):
    longest = max(catalogue, key=lambda e: len(e.svg))
    shortest = min(catalogue, key=lambda e: len(e.svg))
    assert len(longest.svg) == release.LONGEST_SVG and longest.family == "brands"
    assert gfp.get_icon(longest.key).svg == longest.svg
    assert (shortest.key, len(shortest.svg)) == (release.SHORTEST_KEY, release.SHORTEST_SVG)
    assert getattr(gfp, shortest.constant).svg == shortest.svg


def test_repr_and_str(gfp):
    assert repr(gfp.SOLID_0) == "< Icon object for slug 0 >"
    assert str(gfp.SOLID_0) == "< Icon object for slug 0 >"
    assert repr(gfp.BRANDS_42_GROUP) == "< Icon object for slug 42-group >"
    assert repr(gfp.REGULAR_BOOKMARK) == "< Icon object for slug bookmark >"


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


def test_equality_and_hash_follow_identity(gfp):
    # Equal fields do not make equal icons: == is `is`, and the hash is the
    # identity hash.
    icons = [gfp.SOLID_0, gfp.get_icon("solid/0"), gfp.get_icon("solid/0"), gfp.REGULAR_BOOKMARK]
    assert [a == b for a in icons for b in icons] == [a is b for a in icons for b in icons]
    assert [hash(icon) for icon in icons] == [object.__hash__(icon) for icon in icons]
    assert len(set(icons)) == 4

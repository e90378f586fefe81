"""get_icon under hostile input: odd str subclasses, huge and strange text,
non-text arguments and types whose names cannot be read."""

import pytest

UNKNOWN = "<failed to extract type name>"


class Sneaky(str):
    """A key that lies about itself everywhere but in its text."""

    def __eq__(self, other):
        raise AssertionError("compared")

    def __hash__(self):
        raise AssertionError("hashed")

    def __str__(self):
        return "solid/1"


def test_str_subclass_is_read_by_its_text_not_its_methods(gfp):
    assert gfp.get_icon(Sneaky("solid/0")).slug == "0"
    assert gfp.get_icon(Sneaky("nothing")) is None


@pytest.mark.parametrize("text", [
    "solid/0" * 1_500_000,           # about 10 MB
    "s" * (10 * 1024 * 1024),
    "solid/\0", "\0", "solid/0\0\0",
    "solid/\U0001F600", "\U0010FFFF" * 11,
    "solid/caf\u00e9", "\u0430" * 20,
    "solid/network-wireud",           # lands on an empty dispatch slot
])
def test_strange_text_finds_nothing(gfp, text):
    assert gfp.get_icon(text) is None


@pytest.mark.parametrize("text", ["\ud800", "solid/0\udfff", "\udc80" * 100])
def test_lone_surrogates_raise_the_hosts_encoding_error(gfp, text):
    with pytest.raises(UnicodeEncodeError):
        gfp.get_icon(text)


@pytest.mark.parametrize("value, name", [
    (b"solid/0", "bytes"), (bytearray(b"solid/0"), "bytearray"), (memoryview(b"solid/0"), "memoryview"),
    (None, "NoneType"), (0, "int"), (1.0, "float"), (("solid/0",), "tuple"), (object(), "object"),
])
def test_non_text_arguments_are_named_by_type(gfp, value, name):
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(value)
    assert str(raised.value) == f"argument 'slug': '{name}' object cannot be converted to 'PyString'"


def metaclass_naming(qualname):
    """A metaclass whose classes answer __qualname__ by calling `qualname`."""

    class Naming(type):
        def __getattribute__(cls, name):
            if name == "__qualname__":
                return qualname()
            return super().__getattribute__(name)

    return Naming


def raise_error():
    raise RuntimeError("no name for you")


RaisingName = metaclass_naming(raise_error)
NumberName = metaclass_naming(lambda: 42)
NoUtf8Name = metaclass_naming(lambda: "\ud800")


@pytest.mark.parametrize("metaclass", [RaisingName, NumberName, NoUtf8Name])
def test_unreadable_type_names_are_replaced(gfp, metaclass):
    Odd = metaclass("Odd", (), {})
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(Odd())
    assert str(raised.value) == f"argument 'slug': '{UNKNOWN}' object cannot be converted to 'PyString'"


class KeywordName(str):
    def __str__(self):
        return "rendered"


def test_keyword_names_that_are_str_subclasses(gfp):
    assert gfp.get_icon(**{KeywordName("slug"): "solid/0"}).slug == "0"
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(**{KeywordName("colour"): "solid/0"})
    # The name as str() renders it.
    assert str(raised.value) == "get_icon() got an unexpected keyword argument 'rendered'"


def test_keyword_name_without_utf8_form_is_unexpected(gfp):
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(**{"sl\ud800ug": "solid/0"})
    assert str(raised.value).startswith("get_icon() got an unexpected keyword argument 'sl")

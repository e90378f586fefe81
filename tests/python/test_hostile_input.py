"""get_icon under hostile input: str subclasses that lie or fail, text
without a UTF-8 form, types whose names cannot be read and odd keyword
names. Texts that are no key and arguments that are no text are the tables
of test_get_icon.py."""

import sys
from pathlib import Path

import pytest

from conftest import is_cpython, is_native_cpython, is_pure, release, run_python
from test_get_icon import INTERRUPTS, Interrupting, interrupting


UNKNOWN = "<failed to extract type name>"


class Plain(str):
    pass


def failing(name):
    def method(self, *args):
        raise AssertionError(f"{name} called")
    return method


# Neither class overrides __len__: PyPy asks a str subclass for its length
# through it when the object is handed to C, before the module sees it (a
# lying length has a test of its own below).
class Failing(str):
    """A key whose methods fail: only its text may be read."""

    __eq__ = failing("__eq__")
    __hash__ = failing("__hash__")
    __str__ = failing("__str__")
    __getitem__ = failing("__getitem__")
    __iter__ = failing("__iter__")
    encode = failing("encode")


class Lying(str):
    """A key that answers everything but its text as another key would."""

    def __eq__(self, other):
        return False

    def __hash__(self):
        return 0

    def __str__(self):
        return "solid/1"

    def __getitem__(self, index):
        return "solid/1"[index]

    def __iter__(self):
        return iter("solid/1")

    def encode(self, *args):
        return b"solid/1"


@pytest.mark.parametrize("kind", [Plain, Failing, Lying])
@pytest.mark.parametrize("text, slug", [("solid/0", "0"), ("nothing", None), ("solid/", None)])
def test_str_subclass_is_read_by_its_text_not_its_methods(gfp, kind, text, slug):
    icon = gfp.get_icon(kind(text))
    assert (None if icon is None else icon.slug) == slug


# PyPy gives the UTF-8 length of a str subclass as whatever its __len__
# answers, and so does the exact str that str() makes of one (its own len()
# says the same), while the bytes are the whole text. A length that cuts the
# text short must not find the key it starts with; one past its end must not
# be read. The farthest length here is far past the longest key but small:
# with 2**30, str() of such an object broke armhf PyPy's heap later in the
# run (a malloc assertion), and sys.maxsize stops PyPy as it hands the object
# to any C function, before the module is called.
LENGTHS = [0, 4, 9, 20, 1000]
# On 32-bit PyPy (armhf) a str subclass whose __len__ lies breaks PyPy's own
# heap, whatever C function it is handed to: the run aborts later in a
# malloc assertion. The two tests of a lying length cannot run there.
PYPY_32 = sys.implementation.name == "pypy" and sys.maxsize < 2**32
breaks_the_host = pytest.mark.skipif(PYPY_32, reason="a lying __len__ breaks 32-bit PyPy's own heap")


@breaks_the_host
@pytest.mark.parametrize("length", LENGTHS)
@pytest.mark.parametrize("text, slug", [("brands/vk", "vk"), ("brands/vkxxx", None)])
def test_a_length_the_text_does_not_have_is_not_read(gfp, length, text, slug):
    Measured = type("Measured", (str,), {"__len__": lambda self: length})
    made = [Measured(text)]
    # The exact str of PyPy's str(): one whose reported length is past its
    # text but within the longest key's is read as long as PyPy reports it
    # (the host's difference); every other length, by the whole text.
    if not (len(text) < length <= release.MAX_KEY_BYTES):
        made.append(str(Measured(text)))
    for key in made:
        for icon in (gfp.get_icon(key), gfp.get_icon(slug=key)):
            assert (None if icon is None else icon.slug) == slug


@breaks_the_host
def test_a_keyword_name_is_read_by_its_text_not_its_length(gfp):
    Measured = type("Measured", (str,), {"__len__": lambda self: 4})
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(**{Measured("slugx"): "solid/0"})
    # The message renders the name with the host's %S, which on PyPy stops
    # where __len__ says ('slug'); the name still binds by its whole text.
    assert str(raised.value).startswith("get_icon() got an unexpected keyword argument 'slug")


@pytest.mark.parametrize("text", ["solid/\ud800", "\ud800", "solid/0\udfff", "\udc80" * 100])
def test_text_without_utf8_form_raises_the_hosts_encoding_error_unchanged(gfp, text):
    with pytest.raises(UnicodeEncodeError) as host:
        text.encode("utf-8")
    with pytest.raises(UnicodeEncodeError) as raised:
        gfp.get_icon(text)
    # The encoder's own error: no "argument 'slug': " before its message.
    assert type(raised.value) is UnicodeEncodeError
    assert raised.value.args == host.value.args
    assert raised.value.__cause__ is None


def metaclass_naming(qualname):
    """A metaclass whose classes answer __qualname__ by calling `qualname`
    once armed (`armed`, on the metaclass), and by their own name before."""

    class Naming(type):
        armed = False

        def __getattribute__(cls, name):
            if name == "__qualname__" and Naming.armed:
                return qualname()
            return super().__getattribute__(name)

    return Naming


def raise_error():
    raise RuntimeError("no name for you")


RaisingName = metaclass_naming(raise_error)
NumberName = metaclass_naming(lambda: 42)
NoUtf8Name = metaclass_naming(lambda: "\ud800")


def not_text(name):
    return f"argument 'slug': '{name}' object cannot be converted to 'PyString'"


# PyPy 3.11 (7.3.19 and 8.0.1) reads a type's __qualname__ itself the first
# time it hands an instance of it to a C function, before the module runs (a
# later hand-over of the object does not read it again). An exception there
# reaches the caller, and the next hand-over of that object ends the process
# ("Fatal RPython error: AssertionError"). So each object is handed over once
# with a readable name first; from then on the name reaches only the module.
@pytest.mark.parametrize("metaclass", [RaisingName, NumberName, NoUtf8Name])
def test_unreadable_type_names_are_replaced(gfp, metaclass):
    odd = metaclass("Odd", (), {})()
    with pytest.raises(TypeError) as raised:
        gfp.get_icon(odd)  # warm-up
    assert str(raised.value) == not_text("Odd")
    metaclass.armed = True
    try:
        with pytest.raises(TypeError) as raised:
            gfp.get_icon(odd)
    finally:
        metaclass.armed = False
    assert str(raised.value) == not_text(UNKNOWN)


FIRST_HAND_OVER = """
import sys
sys.path.insert(0, sys.argv[1])
import glyphora_free_pack as gfp, test_hostile_input as hostile
hostile.RaisingName.armed = True
try:
    gfp.get_icon(hostile.RaisingName("Odd", (), {})())
except Exception as error:
    print(type(error).__name__, error)
"""


def test_a_name_that_raises_at_the_first_hand_over(gfp):
    # In a fresh interpreter, which ends before it hands the object over again.
    result = run_python(FIRST_HAND_OVER, args=[str(Path(__file__).parent)])
    assert result.returncode == 0, result.stderr
    if not is_cpython() and not is_pure() and sys.version_info >= (3, 10):
        # The host's own read of the name raised; the module never ran. (No
        # C function is called with the pure module.)
        assert result.stdout == "RuntimeError no name for you\n"
    else:
        assert result.stdout == f"TypeError {not_text(UNKNOWN)}\n"


@pytest.mark.parametrize("error", INTERRUPTS, ids=lambda error: type(error).__name__)
def test_an_interrupt_while_a_receiver_is_named_propagates(gfp, error):
    # CPython's descriptor refuses the foreign receiver before the module
    # runs; on PyPy, and in the pure module, the module's own check words the
    # message.
    odd = interrupting(error)
    with pytest.raises(TypeError):
        gfp.Icon.__repr__(odd)  # warm_up
    Interrupting.armed = True
    try:
        with pytest.raises(BaseException) as raised:
            gfp.Icon.__repr__(odd)
    finally:
        Interrupting.armed = False
    if is_native_cpython():
        assert type(raised.value) is TypeError and "requires a 'glyphora_free_icons_pack.Icon' object" in str(
            raised.value)
    else:
        assert raised.value is error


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

"""glyphora_web against hostile input: every option's value written as the
text it is, whatever its type claims, through Python, Jinja and Django with
autoescape on and off; event handlers and other names refused; unknown keys
at a bounded cost; and the smaller option errors (surrogates, duplicated
attributes, slips of an option's name, non-ASCII digits, |default, search
limits and a sprite of one str)."""

import logging
import os
import sys
import xml.etree.ElementTree as ET

import pytest
from jinja2 import Environment
from markupsafe import Markup

from conftest import REPO  # (puts glyphora_web and the run's Django first on the path)

import glyphora_web
import glyphora_web.jinja
from glyphora_web import Settings, SpriteSheet, UnknownIcon, catalogue, icon_svg, markup, search, sprite

os.environ.setdefault("DJANGO_SETTINGS_MODULE", "demo.settings")
sys.path[:0] = [str(REPO / "examples" / "web" / "django_demo")]
import django  # noqa: E402

django.setup()
from django.template import Context, Template, TemplateSyntaxError  # noqa: E402
from django.test import override_settings  # noqa: E402
from django.utils.safestring import mark_safe  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
PAYLOAD = 'x" onload="alert(1)'


class Lying(str):
    """A str whose own methods claim other characters than it holds."""

    def replace(self, *args):
        return str(self)

    def __str__(self):
        return "safe"

    def strip(self, *args):
        return "1px"


class LyingInt(int):
    def __str__(self):
        return '1" onload="alert(1)'

    __repr__ = __str__


# Each engine writes `value` as an option named `option`; {value} in the
# template is the variable that holds it.
def through_python(option, value):
    return icon_svg("solid/star", **{option: value})


def through_jinja(autoescape):
    def render(option, value):
        environment = glyphora_web.jinja.install(Environment(autoescape=autoescape))
        return environment.from_string("{{ icon('solid/star', **{'%s': value}) }}" % option).render(value=value)
    return render


def through_django(autoescape):
    def render(option, value):
        source = "{% load glyphora_icons %}{% autoescape " + ("on" if autoescape else "off") + " %}" \
                 "{% icon 'solid/star' " + option + "=value %}{% endautoescape %}"
        with override_settings(GLYPHORA_WEB={}):
            return Template(source).render(Context({"value": value}))
    return render


ENGINES = {
    "python": through_python,
    "jinja-autoescape": through_jinja(True), "jinja-plain": through_jinja(False),
    "django-autoescape": through_django(True), "django-plain": through_django(False),
}

# (option, hostile value, the attribute it reaches, the text that attribute must hold)
HOSTILE_VALUES = [
    ("label", Markup(PAYLOAD), "aria-label", PAYLOAD),                     # a Markup label is text
    ("label", mark_safe(PAYLOAD + "<b>"), "aria-label", PAYLOAD),          # so is Django's, its tags unseen
    ("label", Lying(PAYLOAD), "aria-label", PAYLOAD),                      # its characters, not its methods
    ("label", Markup.escape("Tom & Jerry"), "aria-label", "Tom & Jerry"),  # |e: escaped once, not twice
    ("size", LyingInt(1), "width", "1"),                                   # str(int(size))
    ("class", Markup("a &amp; b"), "class", "a & b"),
    ("data_x", Markup("a &amp; b"), "data-x", "a & b"),
    ("data_x", Lying(PAYLOAD), "data-x", PAYLOAD),
    ("data_x", LyingInt(7), "data-x", "7"),
]


@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("option, value, attribute, text", HOSTILE_VALUES,
                         ids=[f"{row[0]}-{type(row[1]).__name__}-{i}" for i, row in enumerate(HOSTILE_VALUES)])
def test_every_value_is_written_as_the_text_it_is_whatever_its_type_claims(engine, option, value, attribute, text):
    written = ENGINES[engine](option, value)
    root = ET.fromstring(written)  # well-formed: nothing broke out of an attribute
    assert root.tag == f"{SVG}svg"
    assert not [name for name in root.attrib if name.lower().startswith("on")], written[:200]
    assert root.attrib[attribute] == text
    if option == "label":
        assert root[0].tag == f"{SVG}title" and root[0].text == text
    # The same bytes whichever way it came.
    assert written == through_python(option, value)


HANDLERS = ["onload", "onclick", "ONLOAD", "onBegin", "on_focus"]


@pytest.mark.parametrize("name", HANDLERS)
def test_an_event_handler_attribute_is_refused_with_the_reason_from_every_engine(name):
    written = name.replace("_", "-")
    reason = f"the attribute {written!r} is an event handler, which an icon cannot take: it runs script"
    with pytest.raises(ValueError, match="^" + reason):
        icon_svg("solid/star", **{name: "alert(1)"})
    with pytest.raises(ValueError, match="^" + reason):
        glyphora_web.icon_use("solid/star", **{name: "alert(1)"})
    with pytest.raises(ValueError, match="^" + reason):
        through_jinja(True)(name, "alert(1)")
    with pytest.raises(TemplateSyntaxError, match="^'icon': " + reason):
        Template("{% load glyphora_icons %}{% icon 'solid/star' " + name + "='alert(1)' %}")


def test_a_namespace_declaration_is_refused_and_style_id_and_href_pass_escaped():
    with pytest.raises(ValueError, match="^the attribute 'xmlns:xlink' declares a namespace"):
        icon_svg("solid/star", **{"xmlns:xlink": "http://www.w3.org/1999/xlink"})
    found = ET.fromstring(icon_svg("solid/star", style="color: red", id='a"b', href="#x")).attrib
    assert (found["style"], found["id"], found["href"]) == ("color: red", 'a"b', "#x")


@pytest.mark.parametrize("engine", ["python", "jinja-autoescape", "django-autoescape"])
def test_a_lone_surrogate_label_is_an_error_naming_the_option(engine):
    with pytest.raises(ValueError, match=r"^the label option holds a lone surrogate \('\\udc80' at 2\)"):
        ENGINES[engine]("label", "ab\udc80")


@pytest.mark.parametrize("missing, expected", [
    ("raise", UnknownIcon), ("fallback", "fallback"), ("omit", ""),
])
def test_a_lone_surrogate_key_is_an_unknown_key(missing, expected, caplog):
    settings = Settings(missing=missing, fallback="solid/circle-question" if missing == "fallback" else None)
    caplog.set_level(logging.ERROR, logger="glyphora_web")
    for key in ("solid/st\ud800ar", "\udcff"):
        if expected is UnknownIcon:
            with pytest.raises(UnknownIcon) as caught:
                icon_svg(key, settings)
            assert caught.value.key == key and caught.value.suggestions == []
        else:
            wanted = icon_svg("solid/circle-question") if expected == "fallback" else ""
            assert icon_svg(key, settings) == wanted
            assert SpriteSheet(settings).use(key) == (glyphora_web.icon_use("solid/circle-question")
                                                      if expected else "")


@pytest.mark.parametrize("options, message", [
    ({"data_x": "1", "data-x": "2"}, "the attribute 'data-x' is given twice: as 'data_x' and as 'data-x'"),
    ({"id": "1", "ID": "2"}, "the attribute 'ID' is given twice: as 'id' and as 'ID'"),
    ({"lable": "Save"}, "an icon has no option 'lable': did you mean 'label'?"),
    ({"label_": "Save"}, "an icon has no option 'label_': did you mean 'label'?"),
    ({"sise": 24}, "an icon has no option 'sise': did you mean 'size'?"),
    ({"decortive": True}, "an icon has no option 'decortive': did you mean 'decorative'?"),
    ({"clas": "big"}, "an icon has no option 'clas': did you mean 'class'?"),
    ({"size": "١٢px"}, "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not '١٢px'"),
    ({"size": "１２px"}, "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not '１２px'"),
])
def test_duplicated_attributes_slips_of_an_option_and_non_ascii_sizes_are_errors(options, message):
    with pytest.raises(ValueError) as caught:
        icon_svg("solid/star", **options)
    assert str(caught.value) == message
    with pytest.raises(ValueError) as caught:
        glyphora_web.jinja.install(Environment()).from_string("{{ icon('solid/star', **options) }}").render(
            options=options)
    assert str(caught.value) == message


def test_a_slip_of_an_option_in_a_django_tag_is_a_syntax_error():
    with pytest.raises(TemplateSyntaxError, match=r"^'icon': an icon has no option 'lable': did you mean 'label'\?$"):
        Template("{% load glyphora_icons %}{% icon 'solid/star' lable='Save' %}")


def test_a_django_filter_after_the_key_gives_the_key():
    with override_settings(GLYPHORA_WEB={}):
        render = Template('{% load glyphora_icons %}{% icon name|default:"solid/star" %}').render
        assert render(Context({})) == icon_svg("solid/star")
        assert render(Context({"name": "solid/house"})) == icon_svg("solid/house")
        with pytest.raises(UnknownIcon, match="^the template variable 'name' that should hold an icon's key"):
            Template('{% load glyphora_icons %}{% icon name|lower %}').render(Context({}))


def test_search_limits_and_a_sprite_of_one_str_are_checked():
    every = search("arrow")
    assert search("arrow", limit=len(every)) == every and search("arrow", limit=0) == []
    with pytest.raises(ValueError, match=r"^a search's limit is 0 or more \(None: no limit\), not -1$"):
        search("arrow", limit=-1)
    with pytest.raises(TypeError, match="^a search's limit is an int or None, not str$"):
        search("arrow", limit="3")
    with pytest.raises(TypeError, match=r"^sprite\(\) takes a list of keys, not str: give \['solid/star'\]$"):
        sprite("solid/star")


def test_settings_of_the_wrong_type_name_the_setting():
    with pytest.raises(TypeError, match="^fallback is the key of an icon, a str, not int$"):
        Settings(missing="fallback", fallback=5)
    with pytest.raises(ValueError, match="^default_class holds a lone surrogate"):
        Settings(default_class="icon\ud800")


# Unknown keys at a bounded cost.

def test_a_key_no_slip_of_any_key_gets_no_fuzzy_search(monkeypatch):
    longest = max(glyphora_web.keys(), key=len)
    slip = longest[:-1] + ("a" if longest[-1] != "a" else "b")
    assert catalogue.index().longest_key == len(longest)
    assert catalogue.suggestions(slip)[0] == longest  # a slip of the longest key is still found

    def no_search(*args, **kwargs):
        raise AssertionError("searched")
    monkeypatch.setattr(catalogue, "search", no_search)
    for key in [longest + "x", "solid/" + "house" * 2000, "solid/hous\u00e9", "solid/house!", "solid/ho\ud800use"]:
        assert catalogue.suggestions(key) == []
        with pytest.raises(UnknownIcon) as caught:
            icon_svg(key)
        assert caught.value.suggestions == [] and len(str(caught.value)) < 200


def test_the_fallback_path_searches_once_per_key_and_icon_use_once(monkeypatch, caplog):
    calls = []
    real = catalogue.suggestions
    monkeypatch.setattr(catalogue, "suggestions", lambda key, *a: calls.append(key) or real(key, *a))
    caplog.set_level(logging.WARNING, logger="glyphora_web")
    settings = Settings(missing="fallback", fallback="solid/circle-question")
    sheet = SpriteSheet(settings)
    for _ in range(5):
        icon_svg("solid/hostile-once-a", settings)
        sheet.use("solid/hostile-once-b")
    assert calls == ["solid/hostile-once-a", "solid/hostile-once-b"]
    assert len(caplog.records) == 2


def test_the_warn_once_memory_is_bounded(monkeypatch, caplog):
    monkeypatch.setattr(markup, "_warned", markup._WarnOnce())
    caplog.set_level(logging.WARNING, logger="glyphora_web")
    settings = Settings(missing="omit")
    for n in range(markup.WARNED_KEYS + 50):
        assert icon_svg(f"solid/unknown-{n}", settings) == ""
    messages = [record.getMessage() for record in caplog.records]
    assert len(messages) == markup.WARNED_KEYS + 1
    assert messages[-1] == f"more than {markup.WARNED_KEYS} unknown icon keys: no more are logged"
    assert len(markup._warned.seen) == markup.WARNED_KEYS

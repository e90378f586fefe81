"""glyphora_web without a browser: the markup of every option, the same from
Python, Jinja and Django; hostile classes, labels, attribute names and
values; the option errors; unknown keys with their suggestions, fallback
and omission; a missing template variable; the ranked search; sprites; and
the command line's outputs."""

import logging
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest
from jinja2 import Environment

from conftest import REPO, child_env, release

import glyphora_web
import glyphora_web.jinja
from glyphora_web import Settings, UnknownIcon, icon_svg, icon_use, search, sprite

os.environ.setdefault("DJANGO_SETTINGS_MODULE", "demo.settings")
sys.path[:0] = [str(REPO / "examples" / "web" / "django_demo")]
import django  # noqa: E402

django.setup()
from django.template import Context, Template, TemplateSyntaxError  # noqa: E402
from django.test import override_settings  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
TRICKY = """<b>"Tom & Jerry's"</b>"""
HOSTILE_CLASS = 'x" onload="alert(1)'


def test_django_is_the_one_the_run_asked_for():
    """GLYPHORA_DJANGO (the test command's Django 4.2 and 5.2) or else the system's."""
    wanted = os.environ.get("GLYPHORA_DJANGO")
    assert django.__file__.startswith(wanted or "/usr/lib/python3/dist-packages/"), django.__file__


def django_render(tag, **context):
    return Template("{% load glyphora_icons %}" + tag).render(Context(context))


def jinja_render(call, autoescape=True, **context):
    environment = glyphora_web.jinja.install(Environment(autoescape=autoescape), default_class="icon")
    return environment.from_string("{{ " + call + " }}").render(**context)


def start_tag(markup):
    """The attributes of the <svg> and the tags of its children; the markup
    must be well-formed, so nothing given broke out of an attribute."""
    root = ET.fromstring(markup)
    assert root.tag == f"{SVG}svg"
    return root.attrib, [(child.tag[len(SVG):], child.text) for child in root]


# (Python options, the Jinja call, the Django tag, attributes after viewBox, children)
OPTIONS = [
    ({}, 'icon("solid/bookmark")', '{% icon "solid/bookmark" %}',
     {"class": "icon", "aria-hidden": "true", "focusable": "false"}, ["path"]),
    ({"label": "Saved"}, 'icon("solid/bookmark", label="Saved")', '{% icon "solid/bookmark" label="Saved" %}',
     {"class": "icon", "role": "img", "aria-label": "Saved"}, ["title", "path"]),
    ({"decorative": False}, 'icon("solid/bookmark", decorative=false)',
     '{% icon "solid/bookmark" decorative=False %}',
     {"class": "icon", "role": "img", "aria-label": "Bookmark"}, ["title", "path"]),
    ({"class": "big icon"}, 'icon("solid/bookmark", class="big icon")', '{% icon "solid/bookmark" class="big icon" %}',
     {"class": "icon big", "aria-hidden": "true", "focusable": "false"}, ["path"]),
    ({"size": 24}, 'icon("solid/bookmark", size=24)', '{% icon "solid/bookmark" size=24 %}',
     {"class": "icon", "width": "24", "height": "24", "aria-hidden": "true", "focusable": "false"}, ["path"]),
    ({"size": " 1.5em "}, 'icon("solid/bookmark", size=" 1.5em ")', '{% icon "solid/bookmark" size=" 1.5em " %}',
     {"class": "icon", "width": "1.5em", "height": "1.5em", "aria-hidden": "true", "focusable": "false"}, ["path"]),
    ({"data_controller": "menu", "id": "b1", "aria_expanded": False, "hidden": True, "tabindex": 0,
      "title_": None, "stroke_width": 1.5},
     'icon("solid/bookmark", data_controller="menu", id="b1", aria_expanded=false, hidden=true, tabindex=0, '
     'title_=none, stroke_width=1.5)',
     '{% icon "solid/bookmark" data_controller="menu" id="b1" aria_expanded=False hidden=True tabindex=0 '
     'title_=None stroke_width=1.5 %}',
     {"class": "icon", "data-controller": "menu", "id": "b1", "aria-expanded": "false", "hidden": "",
      "tabindex": "0", "stroke-width": "1.5", "aria-hidden": "true", "focusable": "false"}, ["path"]),
    ({"label": TRICKY, "class": HOSTILE_CLASS, "data_x": TRICKY}, "icon(key, label=text, class=css, data_x=text)",
     "{% icon key label=text class=css data_x=text %}",
     {"class": f"icon {HOSTILE_CLASS}", "data-x": TRICKY, "role": "img", "aria-label": TRICKY}, ["title", "path"]),
]


@pytest.mark.parametrize("options, call, tag, attributes, children", OPTIONS, ids=[row[1] for row in OPTIONS])
def test_each_option_writes_the_same_markup_from_python_jinja_and_django(gfp, options, call, tag, attributes,
                                                                         children):
    context = {"key": "solid/bookmark", "text": TRICKY, "css": HOSTILE_CLASS}
    markup = icon_svg("solid/bookmark", Settings(default_class="icon"), **options)
    assert jinja_render(call, **context) == markup == jinja_render(call, autoescape=False, **context)
    with override_settings(GLYPHORA_WEB={"default_class": "icon"}):
        assert django_render(tag, **context) == markup
    found, kids = start_tag(markup)
    assert found == {"viewBox": "0 0 384 512", **attributes}
    assert [name for name, _ in kids] == children
    if "title" in children:
        assert kids[0][1] == attributes["aria-label"]
    # The module's own path, untouched.
    assert markup.endswith(gfp.SOLID_BOOKMARK.svg[gfp.SOLID_BOOKMARK.svg.index("><path"):])


def test_without_a_default_class_an_icon_has_only_its_own():
    assert "class=" not in icon_svg("solid/bookmark")
    assert start_tag(icon_svg("solid/bookmark", class_="a b a"))[0]["class"] == "a b"


@pytest.mark.parametrize("options, error, message", [
    ({"decorative": "false"}, TypeError, "decorative is True or False, not str 'false'"),
    ({"decorative": 0}, TypeError, "decorative is True or False, not int 0"),
    ({"label": ""}, ValueError, "the label of the icon 'solid/bookmark' is empty: give it a name or leave it out"),
    ({"label": "  "}, ValueError, "the label of the icon 'solid/bookmark' is empty: give it a name or leave it out"),
    ({"label": 5}, TypeError, "an icon's label is a str, not int"),
    ({"label": "Saved", "decorative": True}, ValueError,
     "the decorative icon 'solid/bookmark' has no label: give one or the other"),
    ({"size": "24"}, ValueError, "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not '24'"),
    ({"size": "1px; fill: red"}, ValueError,
     "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not '1px; fill: red'"),
    ({"size": "calc(1em + 2px)"}, ValueError,
     "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not 'calc(1em + 2px)'"),
    ({"size": -2}, ValueError, "an icon's size in pixels is more than 0, not -2"),
    ({"size": True}, TypeError, "an icon's size is an int (pixels) or a str (one CSS length), not bool"),
    ({"size": 2.5}, TypeError, "an icon's size is an int (pixels) or a str (one CSS length), not float"),
    ({"class": ["a"]}, TypeError, "an icon's class is a str of CSS classes, not list"),
    ({"data_x": ["a"]}, TypeError, "the attribute 'data-x' takes a str or a number, not list"),
    ({"width": 3}, ValueError, "the attribute 'width' is written by size=: give that option instead"),
    ({"aria_label": "x"}, ValueError, "the attribute 'aria-label' is written by label=: give that option instead"),
    ({"viewBox": "0 0 1 1"}, ValueError, "the attribute 'viewBox' is written by the icon's view box: give that "
                                         "option instead"),
    ({"class": "a", "class_": "b"}, ValueError, "give an icon's classes as class=, once"),
])
def test_an_option_of_the_wrong_type_or_value_is_an_error_that_says_what_it_takes(options, error, message):
    with pytest.raises(error) as caught:
        icon_svg("solid/bookmark", **options)
    assert str(caught.value) == message


HOSTILE_NAMES = ['x" onload="alert(1)', "a>b", "a b", "a=b", "a/b", "-x", "1x", "x--y", "é", "a'", "a\nb", ""]


@pytest.mark.parametrize("name", HOSTILE_NAMES)
def test_an_attribute_name_that_could_break_out_of_the_tag_is_an_error_naming_it(name):
    with pytest.raises(ValueError) as caught:
        icon_svg("solid/bookmark", **{name: "1"})
    assert str(caught.value).startswith(f"{name!r} is not an attribute name an icon can take")
    with pytest.raises(ValueError):
        jinja_render("icon('solid/bookmark', **attrs)", attrs={name: "1"})


@pytest.mark.parametrize("tag, message", [
    ("{% icon %}", "'icon' takes the icon's key first"),
    ('{% icon label="Saved" %}', "'icon' takes the icon's key first"),
    ('{% icon "solid/bookmark" decorative %}', "'icon' takes its options as name=value, not 'decorative'"),
    ('{% icon "solid/bookmark" decorative=true %}', "'icon': decorative=true is a variable in Django; write True"),
    ('{% icon_use "solid/bookmark" hidden=false %}', "'icon_use': hidden=false is a variable in Django; write False"),
    ('{% icon "solid/bookmark" label="a" label="b" %}', "'icon' was given label twice"),
    ('{% icon "solid/bookmark" aria_label="a" %}',
     "'icon': the attribute 'aria-label' is written by label=: give that option instead"),
    ('{% icon "solid/bookmark" x__y="a" %}', "'icon': 'x__y' is not an attribute name an icon can take"),
])
def test_a_django_tag_it_cannot_read_is_a_syntax_error_when_the_template_loads(tag, message):
    with pytest.raises(TemplateSyntaxError) as caught:
        Template("{% load glyphora_icons %}" + tag)
    assert str(caught.value).startswith(message)


def test_the_string_false_for_a_boolean_is_an_error_in_both_template_languages():
    with pytest.raises(TypeError, match="^decorative is True or False, not str 'false'$"):
        django_render('{% icon "solid/bookmark" decorative="false" %}')
    with pytest.raises(TypeError, match="^decorative is True or False, not str 'false'$"):
        jinja_render('icon("solid/bookmark", decorative="false")')


@pytest.mark.parametrize("key, message", [
    ("solid/bookmarx", "no icon has the key 'solid/bookmarx': did you mean 'solid/bookmark' or "
                       "'solid/book-bookmark'?"),  # the slug one slip away, then a word
    ("bookmark", "no icon has the key 'bookmark': did you mean 'solid/bookmark', 'regular/bookmark' or "
                 "'solid/book-bookmark'?"),
    ("brands/git hub", "no icon has the key 'brands/git hub': did you mean 'brands/github'?"),
    ("Solid/Bookmark", "no icon has the key 'Solid/Bookmark': did you mean 'solid/bookmark' or "
                       "'solid/book-bookmark'?"),  # a family first searches that family only
    ("solid/qqqqqqqq", "no icon has the key 'solid/qqqqqqqq'"),
    ("", "no icon has the key ''"),
])
def test_an_unknown_key_names_itself_and_the_closest_keys_in_every_form(key, message):
    for render in (lambda: icon_svg(key), lambda: icon_use(key), lambda: sprite([key]),
                   lambda: django_render("{% icon key %}", key=key), lambda: jinja_render("icon(key)", key=key)):
        with pytest.raises(UnknownIcon) as caught:
            render()
        assert isinstance(caught.value, LookupError)
        assert (str(caught.value), caught.value.key) == (message, key)


def test_a_key_that_is_not_a_str_is_a_type_error():
    for key, shown in [(None, "NoneType: None"), (5, "int: 5"), (b"solid/bookmark", "bytes: b'solid/bookmark'")]:
        for render, named in ((lambda: django_render("{% icon key %}", key=key), " (the template variable 'key')"),
                              (lambda: jinja_render("icon(key)", key=key), "")):
            with pytest.raises(TypeError) as caught:
                render()
            assert str(caught.value) == f'an icon key is a str "family/slug", not {shown}{named}'


def test_a_missing_template_variable_is_named_as_such():
    message = "the template variable '{}' that should hold an icon's key is not defined"
    with pytest.raises(UnknownIcon, match=f"^{message.format('page.icon_key')}$"):
        django_render("{% icon page.icon_key %}", page={})
    with pytest.raises(UnknownIcon, match=f"^{message.format('icon_key')}$"):
        jinja_render("icon(icon_key)")


def test_in_production_an_unknown_key_renders_the_fallback_or_nothing_and_warns_once_per_key(caplog):
    fallback = icon_svg("solid/circle-question", label="Help")
    caplog.set_level(logging.WARNING, logger="glyphora_web")
    with override_settings(GLYPHORA_WEB={"missing": "fallback", "fallback": "solid/circle-question"}):
        for _ in range(3):
            assert django_render('{% icon "solid/fallback-test-a" label="Help" %}') == fallback
        assert django_render("{% icon nothing_here label='Help' %}") == fallback
    with override_settings(GLYPHORA_WEB={"missing": "omit"}):
        assert django_render('{% icon "solid/fallback-test-b" %}|{% icon_use "solid/fallback-test-b" %}') == "|"
    environment = glyphora_web.jinja.install(Environment(), missing="omit")
    assert environment.from_string('{{ icon("solid/fallback-test-c") }}').render() == ""
    warnings = [(record.name, record.levelname, record.getMessage()) for record in caplog.records]
    assert warnings == [
        ("glyphora_web", "WARNING", "no icon has the key 'solid/fallback-test-a'; the fallback icon "
                                    "'solid/circle-question' is shown"),
        ("glyphora_web", "WARNING", "the template variable 'nothing_here' that should hold an icon's key is not "
                                    "defined; the fallback icon 'solid/circle-question' is shown"),
        ("glyphora_web", "WARNING", "no icon has the key 'solid/fallback-test-b'; no icon is shown"),
        ("glyphora_web", "WARNING", "no icon has the key 'solid/fallback-test-c'; no icon is shown"),
    ]
    # Bad options are errors in production too.
    with override_settings(GLYPHORA_WEB={"missing": "omit"}), pytest.raises(ValueError):
        django_render('{% icon "solid/fallback-test-b" size="x" %}')


@pytest.mark.parametrize("settings, error, message", [
    ({"missing": "ignore"}, ValueError, "missing is one of 'raise', 'fallback', 'omit', not 'ignore'"),
    ({"missing": "fallback"}, ValueError, 'missing="fallback" needs the key of a fallback icon'),
    ({"missing": "fallback", "fallback": "solid/bookmarx"}, UnknownIcon,
     "no icon has the key 'solid/bookmarx': did you mean 'solid/bookmark' or 'solid/book-bookmark'?"),
    ({"default_clas": "icon"}, ValueError,
     "settings.GLYPHORA_WEB has no setting 'default_clas': it has default_class, fallback, missing, sprite_url"),
    ({"sprite_url": "/icons.svg#x"}, ValueError,
     "sprite_url is the URL of a sprite file without a fragment, not '/icons.svg#x'"),
])
def test_a_bad_setting_is_an_error_that_names_it(settings, error, message):
    with override_settings(GLYPHORA_WEB=settings), pytest.raises(error) as caught:
        django_render('{% icon "solid/bookmark" %}')
    assert str(caught.value) == message


# (query, the first keys search() gives, in order)
RANKING = [
    ("solid/bookmark", ["solid/bookmark", "solid/book-bookmark"]),   # exact key, then words, in its family
    ("bookmark", ["solid/bookmark", "regular/bookmark", "solid/book-bookmark"]),         # slug before label words
    ("Arrow Up", ["solid/arrow-up"]),                                                  # slug from words
    ("regular/circle", ["regular/circle"]),                                            # one family
    ("github", ["brands/github", "brands/github-alt"]),                                # slug, then word
    ("gihtub", ["brands/github"]),                                                     # fuzzy
    ("bookmarks", ["solid/bookmark", "regular/bookmark"]),                             # fuzzy, slug order
    ("  ", []),
    ("zzzzzzzz", []),
]


@pytest.mark.parametrize("query, first", RANKING, ids=[row[0] for row in RANKING])
def test_search_ranks_exact_key_then_slug_then_label_words_then_fuzzy(query, first):
    found = search(query)
    assert found[:len(first)] == first
    assert len(found) == len(set(found))
    if not first:
        assert found == []


def test_search_by_words_finds_every_icon_with_them_and_no_other(gfp):
    found = search("arrow up")
    expected = [key for key in glyphora_web.keys()
                if {"arrow", "up"} <= set(gfp.get_icon(key).label.lower().split()) | set(key.split("/")[1].split("-"))]
    assert set(expected) <= set(found) and len(expected) > 10
    assert search("arrow up", family="regular") == [key for key in found if key.startswith("regular/")]
    assert len(search("arrow", limit=5)) == 5


def test_keys_of_a_family_are_its_icons_in_catalogue_order(gfp):
    for family in glyphora_web.FAMILIES:
        keys = glyphora_web.keys(family=family)
        assert len(keys) == release.PER_FAMILY[family]
        assert all(key.startswith(family + "/") and gfp.get_icon(key) is not None for key in keys)
    assert len(glyphora_web.keys()) == release.ENTRIES
    assert glyphora_web.keys() == [f"{getattr(gfp, n).family}/{getattr(gfp, n).slug}" for n in gfp.__all__[2:]]
    with pytest.raises(ValueError, match="^no icon family is called 'solids': the families are solid, regular, brands$"):
        glyphora_web.keys("solids")


def test_a_sprite_has_one_symbol_per_icon_and_icon_use_points_at_it(gfp):
    markup = sprite(["solid/star", "brands/github", "solid/star"])
    root = ET.fromstring(markup)
    assert root.attrib == {"width": "0", "height": "0", "aria-hidden": "true", "focusable": "false"}
    symbols = list(root)
    assert [(s.tag, s.attrib["id"], s.attrib["viewBox"]) for s in symbols] == [
        (f"{SVG}symbol", "icon-solid-star", f"0 0 {gfp.SOLID_STAR.width} {gfp.SOLID_STAR.height}"),
        (f"{SVG}symbol", "icon-brands-github", f"0 0 {gfp.BRANDS_GITHUB.width} {gfp.BRANDS_GITHUB.height}")]
    assert [child.attrib for child in symbols[0]] == [child.attrib for child in ET.fromstring(gfp.SOLID_STAR.svg)]
    use = icon_use("solid/star", label="Starred", size=24, data_n=1)
    attributes, children = start_tag(use)
    assert attributes == {"viewBox": symbols[0].attrib["viewBox"], "width": "24", "height": "24", "data-n": "1",
                          "role": "img", "aria-label": "Starred"}
    assert children == [("title", "Starred"), ("use", None)]
    assert ET.fromstring(use)[1].attrib == {"href": "#icon-solid-star"}
    remote = icon_use("solid/star", Settings(sprite_url="/static/icons.svg"))
    assert ET.fromstring(remote)[0].attrib == {"href": "/static/icons.svg#icon-solid-star"}
    assert sprite([]) == ""


def test_the_sprite_tag_writes_the_icons_the_page_used_once_each():
    page = django_render('{% icon_use "solid/star" %}{% icon_use "solid/star" %}{% icon_use "solid/house" %}'
                         '{% icon "solid/bookmark" %}{% icon_sprite "brands/github" %}')
    jinja = jinja_render('icon_use("solid/star") ~ icon_use("solid/star") ~ icon_use("solid/house") ~ '
                         'icon("solid/bookmark") ~ icon_sprite("brands/github")')
    for markup in (page, jinja):
        symbols = ET.fromstring(markup[markup.rindex('<svg xmlns="http://www.w3.org/2000/svg" width="0"'):])
        assert [s.attrib["id"] for s in symbols] == ["icon-solid-star", "icon-solid-house", "icon-brands-github"]
    # Each render has its own.
    assert django_render("{% icon_sprite %}") == ""


def test_with_a_sprite_a_page_of_200_repeated_icons_is_smaller(module_dir):
    result = subprocess.run([sys.executable, str(REPO / "examples" / "web" / "sprite_size.py")],
                            env=child_env(module_dir),
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    figures = dict(line.split(": ", 1) for line in result.stdout.splitlines())
    inline, used = (int(figures[name].split()[0]) for name in ("inline <svg>", "<use> and a sprite"))
    assert used < inline / 2


def cli(*args, module_dir, cwd=None):
    return subprocess.run([sys.executable, "-m", "glyphora_web", *map(str, args)], env=child_env(module_dir),
                          capture_output=True, text=True, timeout=60, cwd=cwd)


def test_the_command_line_searches_lists_and_writes_svg(module_dir, gfp):
    found = cli("search", "bookmark", "--limit", "3", module_dir=module_dir)
    assert (found.returncode, found.stderr) == (0, "")
    assert found.stdout == "solid/bookmark\tBookmark\nregular/bookmark\tBookmark\nsolid/book-bookmark\tBook Bookmark\n"
    listed = cli("keys", "--family", "regular", module_dir=module_dir)
    assert listed.stdout.splitlines() == glyphora_web.keys("regular")
    svg = cli("svg", "solid/bookmark", "--size", "32", "--label", TRICKY, module_dir=module_dir)
    assert svg.returncode == 0 and svg.stdout == icon_svg("solid/bookmark", size=32, label=TRICKY) + "\n"
    assert start_tag(svg.stdout)[0]["width"] == "32"
    missing = cli("svg", "solid/bookmarx", module_dir=module_dir)
    assert (missing.returncode, missing.stdout) == (1, "")
    assert missing.stderr == ("glyphora_web: error: no icon has the key 'solid/bookmarx': did you mean "
                              "'solid/bookmark' or 'solid/book-bookmark'?\n")
    nothing = cli("search", "zzzzzzzz", module_dir=module_dir)
    assert (nothing.returncode, nothing.stdout, nothing.stderr) == (1, "", "glyphora_web: no icon matches 'zzzzzzzz'\n")


def test_the_command_line_writes_a_sprite_file_and_the_gallery_with_their_folders(module_dir, tmp_path, gfp):
    output = tmp_path / "static" / "icons.svg"
    made = cli("sprite", output, "solid/star", "brands/github", module_dir=module_dir)
    assert made.returncode == 0, made.stderr
    assert made.stdout == f"wrote {output}: 2 icons, {output.stat().st_size} bytes\n"
    root = ET.parse(output).getroot()
    assert [s.attrib["id"] for s in root] == ["icon-solid-star", "icon-brands-github"]
    page = tmp_path / "out" / "deeper" / "gallery.html"
    made = cli("gallery", page, module_dir=module_dir)
    assert made.returncode == 0, made.stderr
    assert made.stdout == f"wrote {page}: {len(gfp.__all__) - 2} icons, {page.stat().st_size} bytes\n"
    bad = cli("sprite", tmp_path / "bad.svg", "solid/star", "solid/nope-nope", module_dir=module_dir)
    assert bad.returncode == 1 and bad.stderr.startswith("glyphora_web: error: no icon has the key 'solid/nope-nope'")
    assert sorted(path.name for path in tmp_path.iterdir()) == ["out", "static"]  # no partial file

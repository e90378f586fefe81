"""examples/web/django_demo: the {% icon %} tag library and the demo project
that serves a page written with it. Rendered without a browser: the tag
writes the same markup as the Jinja2 macro, escapes what it is given, and
fails clearly on a key that no icon has, a key that is not a str and a tag
it cannot read. In headless Chromium, kept off the network: the icons have
their CSS size and the text colour, the accessible names are the labels (or
none), an unknown key gives the 404 page, nothing is fetched and nothing is
logged; each of these checks is also run on a control page with one fault,
where it must fail."""

import json
import os
import sys
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET
from unittest import mock
from urllib.parse import quote

import pytest
from jinja2 import Environment, FileSystemLoader
from selenium.webdriver.common.by import By

from conftest import REPO, WAIT, Server, keep, parse_colour

WEB = REPO / "examples" / "web"
DEMO = WEB / "django_demo"
sys.path[:0] = [str(DEMO), str(WEB)]  # as serve.py puts them
os.environ["DJANGO_SETTINGS_MODULE"] = "demo.settings"
import django  # noqa: E402

django.setup()
from django.template import Context, Template, TemplateSyntaxError  # noqa: E402
from django.test import Client  # noqa: E402

import icon_markup  # noqa: E402  (examples/web/icon_markup.py)
import jinja_icons  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
TRICKY = """<b>"Tom & Jerry's"</b>"""
HOSTILE_CLASS = 'x" onload="alert(1)'


def django_render(tag, autoescape=True, **context):
    source = "{% load glyphora_icons %}" + tag
    if not autoescape:
        source = "{% load glyphora_icons %}{% autoescape off %}" + tag + "{% endautoescape %}"
    return Template(source).render(Context(context))


def jinja_render(call, **context):
    environment = jinja_icons.install(Environment(loader=FileSystemLoader(WEB / "templates"), autoescape=True))
    return environment.from_string('{% from "icons.html" import icon %}{{ ' + call + ' }}').render(**context)


# (Django tag, the same icon through the Jinja2 macro, key, attributes, title)
SAME_ICON = [
    ('{% icon "solid/bookmark" %}', 'icon("solid/bookmark")', "solid/bookmark",
     {"class": "icon", "role": "img", "aria-label": "Bookmark"}, "Bookmark"),
    ('{% icon "solid/bookmark" label="Saved" class="icon big" %}',
     'icon("solid/bookmark", label="Saved", class="icon big")', "solid/bookmark",
     {"class": "icon big", "role": "img", "aria-label": "Saved"}, "Saved"),
    ('{% icon "brands/github" decorative=True %}', 'icon("brands/github", decorative=true)', "brands/github",
     {"class": "icon", "aria-hidden": "true", "focusable": "false"}, None),
    ('{% icon "solid/square" size="2.5rem" decorative=True %}',
     'icon("solid/square", size="2.5rem", decorative=true)', "solid/square",
     {"class": "icon", "style": "width: 2.5rem; height: 2.5rem", "aria-hidden": "true", "focusable": "false"},
     None),
    ('{% icon key label=label class=css %}', 'icon(key, label=label, class=css)', "solid/square",
     {"class": HOSTILE_CLASS, "role": "img", "aria-label": TRICKY}, TRICKY),
    ('{% icon key|lower label=label|upper %}', 'icon(key|lower, label=label|upper)', "solid/square",
     {"class": "icon", "role": "img", "aria-label": TRICKY.upper()}, TRICKY.upper()),
]


@pytest.mark.parametrize("tag, call, key, attributes, title", SAME_ICON,
                         ids=[row[0] for row in SAME_ICON])
@pytest.mark.parametrize("autoescape", [True, False], ids=["autoescape", "autoescape-off"])
def test_the_tag_writes_the_macros_markup_with_class_size_name_and_title(
        gfp, tag, call, key, attributes, title, autoescape):
    context = {"key": "Solid/Square" if "lower" in tag else "solid/square", "label": TRICKY, "css": HOSTILE_CLASS}
    markup = django_render(tag, autoescape, **context)
    assert markup == jinja_render(call, **context)
    root = ET.fromstring(markup)  # well-formed: nothing given to the tag broke out of its attribute
    assert root.tag == f"{SVG}svg"
    icon = gfp.get_icon(key)
    assert root.attrib == {"viewBox": f"0 0 {icon.width} {icon.height}", **attributes}
    children = list(root)
    if title is None:
        assert [child.tag for child in children] == [f"{SVG}path"]
    else:
        assert [child.tag for child in children] == [f"{SVG}title", f"{SVG}path"]
        assert children[0].text == title and list(children[0]) == []
    assert children[-1].attrib == ET.fromstring(icon.svg)[0].attrib  # the module's own path


def test_every_icon_is_the_modules_svg_with_attributes_added(gfp):
    added = ' class="icon" aria-hidden="true" focusable="false"'
    for name in gfp.__all__[2:]:
        icon = getattr(gfp, name)
        markup = icon_markup.icon_svg(f"{icon.family}/{icon.slug}", decorative=True)
        start = markup.index(added)
        assert markup[:start] + markup[start + len(added):] == icon.svg, name


@pytest.mark.parametrize("key", ["solid/no-such-icon", "Solid/bookmark", "solid/bookmark ", "bookmark", ""])
def test_a_key_that_no_icon_has_raises_unknown_icon_while_rendering(key):
    with pytest.raises(icon_markup.UnknownIcon) as caught:
        django_render("{% icon key %}", key=key)
    assert isinstance(caught.value, LookupError)
    assert str(caught.value) == f"no icon has the key {key!r}"
    assert caught.value.key == key
    assert jinja_icons.UnknownIcon is icon_markup.UnknownIcon  # one class for both recipes


def test_a_variable_missing_from_the_context_is_an_unknown_key_not_a_hole():
    with pytest.raises(icon_markup.UnknownIcon, match="^no icon has the key ''$"):
        django_render("{% icon no_such_variable %}")


@pytest.mark.parametrize("key, shown", [
    (None, "NoneType: None"),
    (5, "int: 5"),
    (b"solid/bookmark", "bytes: b'solid/bookmark'"),
    (["solid/bookmark"], "list: ['solid/bookmark']"),
])
def test_a_key_that_is_not_a_str_raises_type_error(key, shown):
    for render in (lambda: django_render("{% icon key %}", key=key), lambda: jinja_render("icon(key)", key=key)):
        with pytest.raises(TypeError) as caught:
            render()
        assert str(caught.value) == f'an icon key is a str "family/slug", not {shown}'


@pytest.mark.parametrize("tag, message", [
    ('{% icon "solid/bookmark" label="" %}',
     "the label of the icon 'solid/bookmark' is empty: give it a name or make it decorative"),
    ('{% icon "solid/bookmark" label=" " %}',
     "the label of the icon 'solid/bookmark' is empty: give it a name or make it decorative"),
    ('{% icon "solid/bookmark" label="Saved" decorative=True %}',
     "the decorative icon 'solid/bookmark' has no label: give one or the other"),
    ('{% icon "solid/bookmark" size="1px; background: url(http://x.invalid/)" %}',
     "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not '1px; background: url(http://x.invalid/)'"),
    ('{% icon "solid/bookmark" size="24" %}',
     "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not '24'"),
    ('{% icon "solid/bookmark" size="-2em" %}',
     "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not '-2em'"),
    ('{% icon "solid/bookmark" size="calc(1em + 2px)" %}',
     "an icon's size is one CSS length such as \"24px\" or \"1.5em\", not 'calc(1em + 2px)'"),
])
def test_a_bad_label_or_size_raises_value_error(tag, message):
    with pytest.raises(ValueError) as caught:
        django_render(tag)
    assert str(caught.value) == message


@pytest.mark.parametrize("size", ["24px", "1.5em", ".5rem", "100%", "0", "2REM"])
def test_a_css_length_is_the_icons_width_and_height(size):
    root = ET.fromstring(django_render("{% icon 'solid/bookmark' size=size %}", size=size))
    assert root.attrib["style"] == f"width: {size}; height: {size}"


@pytest.mark.parametrize("tag, message", [
    ("{% icon %}", "'icon' takes the icon's key first"),
    ('{% icon label="Saved" %}', "'icon' takes the icon's key first"),
    ('{% icon "solid/bookmark" colour="red" %}',
     "'icon' has the options class, label, decorative, size, not 'colour=\"red\"'"),
    ('{% icon "solid/bookmark" decorative %}', "'icon' has the options class, label, decorative, size, not 'decorative'"),
    ('{% icon "solid/bookmark" "Saved" %}', "'icon' has the options class, label, decorative, size, not '\"Saved\"'"),
    ('{% icon "solid/bookmark" label="a" label="b" %}', "'icon' was given label twice"),
])
def test_a_tag_it_cannot_read_is_a_syntax_error_when_the_template_loads(tag, message):
    with pytest.raises(TemplateSyntaxError) as caught:
        Template("{% load glyphora_icons %}" + tag)
    assert str(caught.value).startswith(message)


@pytest.fixture
def client():
    return Client(HTTP_HOST="127.0.0.1")


def test_the_view_answers_a_requested_unknown_key_with_404_and_a_wrong_template_key_with_an_error(client):
    page = client.get("/")
    assert page.status_code == 200 and b"Icons in a Django page" in page.content
    missing = client.get("/", {"icon": "solid/no-such-icon"})
    assert missing.status_code == 404
    assert b"<p class=\"error\">no icon has the key &#x27;solid/no-such-icon&#x27;</p>" in missing.content
    assert client.get("/nothing-here").status_code == 404
    # A key the page's own template gets wrong is the page's fault: it is
    # not passed off as a missing icon.
    with mock.patch("demo.views.render_to_string", side_effect=icon_markup.UnknownIcon("solid/typo")):
        with pytest.raises(icon_markup.UnknownIcon):
            client.get("/", {"icon": "solid/bookmark"})


# The demo's server, in the browser.

@pytest.fixture(scope="module")
def demo(module_dir):
    running = Server(DEMO / "serve.py", module_dir, 300)
    yield running
    running.stop()


def test_the_demo_listens_on_loopback_only_without_its_debug_page_and_stops_by_itself(module_dir):
    server = Server(DEMO / "serve.py", module_dir, 4)
    try:
        with urllib.request.urlopen(server.url, timeout=WAIT) as response:
            assert response.status == 200 and b"Icons in a Django page" in response.read()
        with pytest.raises(urllib.error.HTTPError) as caught:
            urllib.request.urlopen(server.url + "nothing-here", timeout=WAIT)
        page = caught.value.read().decode("utf-8")
        assert caught.value.code == 404 and "nothing is served at /nothing-here" in page
        assert "DEBUG = True" not in page and "URLconf" not in page
        server.refuses_other_addresses_then_stops_by_itself()
    finally:
        server.stop()


LINK, TEXT, RED, GREEN, BRAND = ("rgb(9, 105, 218)", "rgb(31, 35, 40)", "rgb(200, 30, 30)",
                                 "rgb(26, 127, 55)", "rgb(53, 114, 165)")
PAGE = [  # (accessible name, None when decorative; CSS width and height; text colour)
    (None, "1.25em", LINK),
    (None, "1.25em", LINK),
    (None, "1.25em", TEXT),
    ("Done", "1.25em", TEXT),
    ("Warning", "1.25em", RED),
    ("Circle Info", "1.25em", GREEN),
    ("Made with Python", "48px", BRAND),   # by the class icon-lg
    ("Square", "40px", BRAND),             # by size="40px", over the class's 1.25em
]
NAV = PAGE[:2]


def icons_on_page(browser):
    """Every svg.icon of the page, its elements and what the browser made of it."""
    found = browser.js("""
        return Array.from(document.querySelectorAll("svg.icon")).map(function (svg) {
            var style = getComputedStyle(svg), box = svg.getBoundingClientRect();
            return {class: svg.getAttribute("class"), width: box.width, height: box.height,
                    css: [style.width, style.height], em: parseFloat(style.fontSize), colour: style.color,
                    fill: getComputedStyle(svg.querySelector("path")).fill,
                    text: getComputedStyle(svg.parentElement).color};
        });""")
    return browser.driver.find_elements(By.CSS_SELECTOR, "svg.icon"), found


def check_sizes(found, expected):
    """Each icon's box and computed width and height are its CSS size."""
    assert len(found) == len(expected)
    for icon, (_, size, _) in zip(found, expected):
        pixels = 1.25 * icon["em"] if size == "1.25em" else float(size[:-len("px")])
        assert (icon["width"], icon["height"]) == (pixels, pixels), icon
        assert icon["css"] == [f"{pixels:g}px"] * 2, icon


def check_paint(browser, elements, found, expected):
    """Each icon is painted in its text's colour: in the computed style and
    in the screenshot's pixels, over at least half its width; what each
    screenshot showed."""
    assert len(found) == len(expected)
    shown = []
    background = parse_colour(browser.js("return getComputedStyle(document.body).backgroundColor"))
    for element, icon, (_, _, colour) in zip(elements, found, expected):
        assert icon["text"] == colour, icon
        assert icon["colour"] == icon["fill"] == colour, icon
        shot = browser.shot(element)
        assert (shot.width, shot.height) == (round(icon["width"]), round(icon["height"])), icon
        strongest, box = shot.ink(background)
        assert strongest == parse_colour(colour), (icon, strongest)
        assert box is not None and box[2] - box[0] >= icon["width"] / 2, (icon, box)
        shown.append({"strongest pixel": strongest, "painted box": box})
    return shown


def check_names(elements, expected):
    """The accessibility tree has each labelled icon as an image named by
    its label, and no decorative one at all; the role and name of each."""
    assert len(elements) == len(expected)
    tree = []
    for element, (name, _, _) in zip(elements, expected):
        tree.append({"role": element.aria_role, "accessible name": element.accessible_name})
        if name is None:
            assert (element.aria_role, element.accessible_name) == ("none", ""), element.get_attribute("outerHTML")
        else:
            # Chromium names the role of role="img" by its newer synonym "image".
            assert element.aria_role in ("img", "image") and element.accessible_name == name, name
    return tree


def check_quiet(browser, requests, console=()):
    """The page asked for nothing but `requests` and logged nothing but `console`."""
    assert browser.requests() == requests
    assert browser.console() == list(console)


def check_unknown_icon_page(browser, url, key):
    """`url` is answered by the complete 404 page that names `key`."""
    assert browser.statuses() == {url: 404}
    assert browser.driver.title == "Unknown icon"
    assert browser.driver.find_element(By.TAG_NAME, "h1").text == "Unknown icon"
    assert browser.driver.find_element(By.CSS_SELECTOR, "p.error").text == f"no icon has the key {key!r}"
    assert browser.js("return document.querySelectorAll('img, figure').length") == 0
    # A whole page, styled, with its navigation icons: not half a page.
    elements, found = icons_on_page(browser)
    check_sizes(found, NAV)
    check_paint(browser, elements, found, NAV)
    check_quiet(browser, [url], [f"{url} - Failed to load resource: the server responded with a status of 404 (Not Found)"])


def check_page(browser, url):
    """Every check of the demo's page; what each icon measured."""
    elements, found = icons_on_page(browser)
    check_sizes(found, PAGE)
    shown = check_paint(browser, elements, found, PAGE)
    tree = check_names(elements, PAGE)
    check_quiet(browser, [url])
    return [{**icon, **pixels, **node} for icon, pixels, node in zip(found, shown, tree)]


def test_the_page_has_its_icons_at_their_css_size_in_the_text_colour_with_their_names(browser, demo):
    browser.open(demo.url)
    assert browser.statuses() == {demo.url: 200}
    found = check_page(browser, demo.url)
    keep("django-page.png", browser.driver.get_screenshot_as_png())
    keep("django-page-icons.json", json.dumps(found, indent=1).encode("utf-8"))


def test_one_icon_with_a_label_with_markup_is_named_by_it_as_text(browser, demo):
    url = f"{demo.url}?icon=solid/square&label={quote(TRICKY)}"
    browser.open(url)
    elements, found = icons_on_page(browser)
    expected = NAV + [(TRICKY, "128px", TEXT)]
    check_sizes(found, expected)
    check_paint(browser, elements, found, expected)
    check_names(elements, expected)
    assert browser.driver.find_element(By.TAG_NAME, "figcaption").text == TRICKY
    assert browser.js("return document.querySelectorAll('b').length") == 0
    keep("django-one-icon.png", browser.driver.get_screenshot_as_png())
    check_quiet(browser, [url])


@pytest.mark.parametrize("key", ["solid/no-such-icon", "solid/<img src=x onerror=alert(1)>"])
def test_a_key_that_no_icon_has_gives_the_404_page_that_names_it(browser, demo, key):
    url = f"{demo.url}?icon={quote(key)}"
    browser.open(url)
    check_unknown_icon_page(browser, url, key)
    if "<" not in key:
        keep("django-unknown-icon.png", browser.driver.get_screenshot_as_png())


# Controls: the demo's page with one fault each, served from a file, where
# the check of that fault must fail; the page without a fault passes them all.

FAULTS = {
    "none": (None, None, None),
    "size by class": (".icon-lg { width: 48px; height: 48px; }", ".icon-lg { width: 48px; height: 46px; }", "sizes"),
    "size by style": ('style="width: 40px; height: 40px"', 'style="width: 40px; height: 36px"', "sizes"),
    "fill of its own": ('<path fill="currentColor"', '<path fill="#000000"', "paint"),
    "faded pixels": ("</style>", "svg { opacity: 0.5; }</style>", "paint"),
    "another name": ('aria-label="Warning"><title>Warning</title>', 'aria-label="Warn"><title>Warn</title>', "names"),
    "decorative not hidden": (' aria-hidden="true" focusable="false"', "", "names"),
    "a request": ("</main>", '<img src="http://fetch.invalid/x.png" alt=""></main>', "quiet"),
    "a console error": ("</main>", '<script>console.error("boom")</script></main>', "quiet"),
}


@pytest.mark.parametrize("fault", list(FAULTS))
def test_each_check_fails_on_a_page_with_its_fault(browser, demo, tmp_path, fault):
    old, new, failing = FAULTS[fault]
    with urllib.request.urlopen(demo.url, timeout=WAIT) as response:
        page = response.read().decode("utf-8")
    if old is not None:
        assert old in page
        page = page.replace(old, new, 1)
    control = tmp_path / "control.html"
    control.write_text(page, encoding="utf-8")
    url = control.as_uri()
    browser.open(url)
    browser.wait_for("return Array.from(document.images).every(function (image) { return image.complete; })")
    elements, found = icons_on_page(browser)
    checks = {"sizes": lambda: check_sizes(found, PAGE),
              "paint": lambda: check_paint(browser, elements, found, PAGE),
              "names": lambda: check_names(elements, PAGE),
              "quiet": lambda: check_quiet(browser, [url])}
    for name, check in checks.items():
        if name == failing:
            with pytest.raises(AssertionError):
                check()
        else:
            check()


def test_the_unknown_icon_check_fails_on_a_page_that_has_the_icon(browser, demo):
    url = f"{demo.url}?icon=solid/bookmark"
    browser.open(url)
    with pytest.raises(AssertionError):
        check_unknown_icon_page(browser, url, "solid/bookmark")

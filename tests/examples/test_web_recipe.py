"""examples/web/: the Jinja2 macro that writes an icon with its class,
accessible name and title, and the small server whose pages use it, checked
as rendered markup and in headless Chromium: the icons are painted at their
CSS size in the text colour, what the macro is given is escaped, and a key
that no icon has gives the documented error page."""

import sys
import urllib.request
import xml.etree.ElementTree as ET
from urllib.parse import quote

import pytest
from jinja2 import Environment, FileSystemLoader
from selenium.webdriver.common.by import By

from conftest import REPO, WAIT, Server, keep, parse_colour

WEB = REPO / "examples" / "web"
sys.path.insert(0, str(WEB))
import jinja_icons as recipe  # noqa: E402  (examples/web/jinja_icons.py)

SVG = "{http://www.w3.org/2000/svg}"
TRICKY = """<b>"Tom & Jerry's"</b>"""


def render(call, autoescape=True, **context):
    environment = recipe.install(Environment(loader=FileSystemLoader(WEB / "templates"),
                                             autoescape=autoescape))
    source = '{% from "icons.html" import icon %}{{ ' + call + ' }}'
    return environment.from_string(source).render(**context)


@pytest.mark.parametrize("call, key, attributes, title", [
    ('icon("solid/bookmark")', "solid/bookmark",
     {"class": "icon", "role": "img", "aria-label": "Bookmark"}, "Bookmark"),
    ('icon("solid/bookmark", label="Saved", class="icon big")', "solid/bookmark",
     {"class": "icon big", "role": "img", "aria-label": "Saved"}, "Saved"),
    ('icon("brands/github", decorative=true)', "brands/github",
     {"class": "icon", "aria-hidden": "true", "focusable": "false"}, None),
    ('icon("solid/square", label=label, class=css)', "solid/square",
     {"class": 'x" onload="alert(1)', "role": "img", "aria-label": TRICKY}, TRICKY),
])
@pytest.mark.parametrize("autoescape", [True, False], ids=["autoescape", "no-autoescape"])
def test_the_macro_writes_one_svg_with_class_name_and_title(gfp, call, key, attributes, title, autoescape):
    markup = render(call, autoescape, label=TRICKY, css='x" onload="alert(1)')
    assert markup == render(call, True, label=TRICKY, css='x" onload="alert(1)')
    root = ET.fromstring(markup)
    icon = gfp.get_icon(key)
    assert root.tag == f"{SVG}svg"
    assert root.attrib == {"viewBox": f"0 0 {icon.width} {icon.height}", **attributes}
    children = list(root)
    if title is None:
        assert [child.tag for child in children] == [f"{SVG}path"]
    else:
        assert [child.tag for child in children] == [f"{SVG}title", f"{SVG}path"]
        assert children[0].text == title and list(children[0]) == []
    assert children[-1].attrib == ET.fromstring(icon.svg)[0].attrib  # the module's own path


@pytest.mark.parametrize("key", ["solid/no-such-icon", "Solid/bookmark", "solid/bookmark ", "bookmark", ""])
def test_a_key_that_no_icon_has_raises_unknown_icon(key):
    with pytest.raises(recipe.UnknownIcon) as caught:
        render("icon(key)", key=key)
    assert isinstance(caught.value, LookupError)
    assert str(caught.value) == f"no icon has the key {key!r}"
    assert caught.value.key == key


@pytest.fixture(scope="module")
def server(module_dir):
    running = Server(WEB / "serve.py", module_dir, 300)
    yield running
    running.stop()


def test_the_server_listens_on_loopback_only_and_stops_by_itself(module_dir):
    server = Server(WEB / "serve.py", module_dir, 3)
    try:
        with urllib.request.urlopen(server.url, timeout=WAIT) as response:
            assert response.status == 200 and b"Icons in a Jinja2 page" in response.read()
        server.refuses_other_addresses_then_stops_by_itself()
    finally:
        server.stop()


def icons_on_page(browser):
    return browser.js("""
        return Array.from(document.querySelectorAll("svg.icon")).map(function (svg) {
            var style = getComputedStyle(svg), box = svg.getBoundingClientRect(), title = svg.querySelector("title");
            return {class: svg.getAttribute("class"), role: svg.getAttribute("role"),
                    label: svg.getAttribute("aria-label"), hidden: svg.getAttribute("aria-hidden"),
                    title: title && title.textContent, width: box.width, height: box.height,
                    css: [style.width, style.height], em: parseFloat(style.fontSize), colour: style.color,
                    fill: getComputedStyle(svg.querySelector("path")).fill,
                    text: getComputedStyle(svg.parentElement).color};
        });""")


def check_painted(browser, elements, found, background):
    """Each icon is as big as its CSS says and in its text's colour: in the
    computed style and in the screenshot's pixels."""
    for element, icon in zip(elements, found):
        expected = 48 if "icon-lg" in icon["class"] else 128 if "icon-xl" in icon["class"] else 1.25 * icon["em"]
        assert (icon["width"], icon["height"]) == (expected, expected), icon
        assert icon["css"] == [f"{expected:g}px"] * 2, icon
        assert icon["colour"] == icon["fill"] == icon["text"], icon
        shot = browser.shot(element)
        assert (shot.width, shot.height) == (round(expected), round(expected)), icon
        strongest, box = shot.ink(background)
        assert strongest == parse_colour(icon["text"]), icon
        assert box is not None and box[2] - box[0] >= expected / 2, icon


PAGE = [  # (aria-label or None when decorative, CSS class, text colour)
    (None, "icon", "rgb(9, 105, 218)"),
    (None, "icon", "rgb(9, 105, 218)"),
    (None, "icon", "rgb(31, 35, 40)"),
    ("Done", "icon", "rgb(31, 35, 40)"),
    ("Warning", "icon", "rgb(200, 30, 30)"),
    ("Circle Info", "icon", "rgb(26, 127, 55)"),
    ("Made with Python", "icon icon-lg", "rgb(53, 114, 165)"),
    ("Square", "icon icon-lg", "rgb(53, 114, 165)"),
]


def test_the_page_paints_its_icons_at_their_css_size_in_the_text_colour(browser, server):
    browser.open(server.url)
    found = icons_on_page(browser)
    assert [(icon["label"], icon["class"], icon["text"]) for icon in found] == PAGE
    for icon in found:
        if icon["label"] is None:
            assert (icon["role"], icon["hidden"], icon["title"]) == (None, "true", None)
        else:
            assert (icon["role"], icon["hidden"], icon["title"]) == ("img", None, icon["label"])
    elements = browser.driver.find_elements(By.CSS_SELECTOR, "svg.icon")
    for element, icon in zip(elements, found):
        if icon["label"] is not None:
            # Chromium names the role of role="img" by its newer synonym "image".
            assert element.aria_role in ("img", "image") and element.accessible_name == icon["label"]
    background = parse_colour(browser.js("return getComputedStyle(document.body).backgroundColor"))
    check_painted(browser, elements, found, background)
    keep("recipe-page.png", browser.driver.get_screenshot_as_png())
    assert browser.requests() == [server.url, server.url + "style.css"]
    assert set(browser.statuses().values()) == {200}
    assert browser.console() == []


def test_a_label_with_markup_is_shown_as_text(browser, server):
    url = f"{server.url}icon/solid/square?label={quote(TRICKY)}"
    browser.open(url)
    (icon,) = [icon for icon in icons_on_page(browser) if "icon-xl" in icon["class"]]
    assert (icon["label"], icon["title"]) == (TRICKY, TRICKY)
    element = browser.driver.find_element(By.CSS_SELECTOR, "svg.icon-xl")
    assert element.accessible_name == TRICKY
    assert browser.driver.find_element(By.TAG_NAME, "figcaption").text == TRICKY
    assert browser.js("return document.querySelectorAll('b').length") == 0
    background = parse_colour(browser.js("return getComputedStyle(document.body).backgroundColor"))
    check_painted(browser, [element], [icon], background)
    assert browser.requests() == [url, server.url + "style.css"]
    assert browser.console() == []


@pytest.mark.parametrize("key", ["solid/no-such-icon", "solid/<img src=x onerror=alert(1)>"])
def test_a_key_that_no_icon_has_gives_the_documented_error_page(browser, server, key):
    url = f"{server.url}icon/{quote(key)}"
    browser.open(url)
    assert browser.statuses() == {url: 404, server.url + "style.css": 200}
    assert browser.driver.title == "Unknown icon"
    assert browser.driver.find_element(By.TAG_NAME, "h1").text == "Unknown icon"
    assert browser.driver.find_element(By.CSS_SELECTOR, "p.error").text == f"no icon has the key {key!r}"
    assert browser.js("return document.querySelectorAll('img, figure').length") == 0
    # A whole page, styled, with its navigation icons: not half a page.
    nav = browser.driver.find_elements(By.CSS_SELECTOR, "nav svg.icon")
    found = icons_on_page(browser)
    assert len(nav) == 2 and len(found) == 2
    background = parse_colour(browser.js("return getComputedStyle(document.body).backgroundColor"))
    check_painted(browser, nav, found, background)
    if "<" not in key:
        keep("recipe-unknown-icon.png", browser.driver.get_screenshot_as_png())
    assert browser.requests() == [url, server.url + "style.css"]
    assert browser.console() == [f"{url} - Failed to load resource: the server responded with a status of 404 (Not Found)"]

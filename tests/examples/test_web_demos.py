"""The three demos of glyphora_web, examples/web/serve.py (Jinja2),
examples/web/flask_app.py (Flask) and examples/web/django_demo (Django),
which serve the same page under docs/web.md's policy (loopback_server.POLICY). In
headless Chromium, kept off the network: every icon has its size (by its
class, or by size= as width and height attributes, which that policy
keeps) and its text's colour, in the computed style and in the pixels, the
repeated icons drawn from the page's sprite through <use> too; the
accessible names are the labels, and an icon without one is hidden; the
attributes given pass through; an unknown key gives the 404 page naming
it; nothing is fetched and nothing is logged. Each check also runs on a
copy of the page with one fault, served with the same headers, where it
must fail."""

import json
import threading
import urllib.error
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import quote

import pytest
from selenium.webdriver.common.by import By

from conftest import REPO, WAIT, Server, keep, parse_colour

WEB = REPO / "examples" / "web"
DEMOS = {  # name: (server, its page's title, the URL path of one icon)
    "jinja": (WEB / "serve.py", "Icons in a Jinja2 page", "icon/{key}?"),
    "flask": (WEB / "flask_app.py", "Icons in a Flask page", "icon/{key}?"),
    "django": (WEB / "django_demo" / "serve.py", "Icons in a Django page", "?icon={key}&"),
}
POLICY = "default-src 'none'; style-src 'self'; img-src 'self'"
TRICKY = """<b>"Tom & Jerry's"</b>"""

LINK, TEXT, RED, GREEN, BRAND, GOLD = ("rgb(9, 105, 218)", "rgb(31, 35, 40)", "rgb(200, 30, 30)",
                                       "rgb(26, 127, 55)", "rgb(53, 114, 165)", "rgb(191, 135, 0)")
STARS = [(None, "24px", GOLD, {"data-star": str(n)}) for n in range(1, 6)]
PAGE = [  # (accessible name, None when decorative; CSS width and height; text colour; attributes passed through)
    (None, "1.25em", LINK, {}),
    (None, "1.25em", LINK, {}),
    (None, "1.25em", TEXT, {}),
    ("Done", "1.25em", TEXT, {}),
    ("Warning", "1.25em", RED, {}),
    ("Circle Info", "1.25em", GREEN, {}),      # named by its own label: decorative=False
    ("Made with Python", "48px", BRAND, {}),   # by the class icon-lg
    ("Square", "40px", BRAND, {"id": "square", "data-shape": "square"}),  # by size=40
    *STARS,                                    # <use> of the sprite, size="24px"
]
NAV = PAGE[:2]


@pytest.fixture(scope="module", params=list(DEMOS))
def demo(request, module_dir):
    script, title, one = DEMOS[request.param]
    running = Server(script, module_dir, 300)
    running.engine, running.title, running.one = request.param, title, one
    yield running
    running.stop()


@pytest.mark.parametrize("name", list(DEMOS))
def test_a_demo_listens_on_loopback_only_without_a_debug_page_and_stops_by_itself(module_dir, name):
    script, title, _ = DEMOS[name]
    server = Server(script, module_dir, 4)
    try:
        with urllib.request.urlopen(server.url, timeout=WAIT) as response:
            assert response.status == 200 and title.encode() in response.read()
            assert response.headers["Content-Security-Policy"] == POLICY
        with pytest.raises(urllib.error.HTTPError) as caught:
            urllib.request.urlopen(server.url + "nothing-here", timeout=WAIT)
        page = caught.value.read().decode("utf-8")
        assert caught.value.code == 404 and "nothing is served at /nothing-here" in page
        assert "Traceback" not in page and "DEBUG = True" not in page and "URLconf" not in page
        server.refuses_other_addresses_then_stops_by_itself()
    finally:
        server.stop()


def icons_on_page(browser):
    """Every svg.icon of the page, its elements and what the browser made of it."""
    found = browser.js("""
        return Array.from(document.querySelectorAll("svg.icon")).map(function (svg) {
            var style = getComputedStyle(svg), box = svg.getBoundingClientRect(), path = svg.querySelector("path");
            var attributes = {};
            Array.from(svg.attributes).forEach(function (a) { attributes[a.name] = a.value; });
            return {class: svg.getAttribute("class"), width: box.width, height: box.height,
                    css: [style.width, style.height], em: parseFloat(style.fontSize), colour: style.color,
                    fill: path ? getComputedStyle(path).fill : null, use: !!svg.querySelector("use"),
                    attributes: attributes, text: getComputedStyle(svg.parentElement).color};
        });""")
    return browser.driver.find_elements(By.CSS_SELECTOR, "svg.icon"), found


def check_sizes(found, expected):
    """Each icon's box and computed width and height are its size."""
    assert len(found) == len(expected)
    for icon, (_, size, _, _) in zip(found, expected):
        pixels = 1.25 * icon["em"] if size == "1.25em" else float(size[:-len("px")])
        assert (icon["width"], icon["height"]) == (pixels, pixels), icon
        assert icon["css"] == [f"{pixels:g}px"] * 2, icon


def check_paint(browser, elements, found, expected):
    """Each icon is painted in its text's colour, in the screenshot's pixels
    over at least half its width (a <use> draws the sprite's symbol); what
    each screenshot showed."""
    assert len(found) == len(expected)
    shown = []
    background = parse_colour(browser.js("return getComputedStyle(document.body).backgroundColor"))
    for element, icon, (_, _, colour, _) in zip(elements, found, expected):
        assert icon["text"] == icon["colour"] == colour, icon
        if not icon["use"]:
            assert icon["fill"] == colour, icon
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
    for element, (name, _, _, _) in zip(elements, expected):
        tree.append({"role": element.aria_role, "accessible name": element.accessible_name})
        if name is None:
            assert (element.aria_role, element.accessible_name) == ("none", ""), element.get_attribute("outerHTML")
        else:
            # Chromium names the role of role="img" by its newer synonym "image".
            assert element.aria_role in ("img", "image") and element.accessible_name == name, name
    return tree


def check_attributes(found, expected):
    """The attributes given to an icon are on its element, as given."""
    assert len(found) == len(expected)
    for icon, (_, _, _, attributes) in zip(found, expected):
        assert {name: icon["attributes"].get(name) for name in attributes} == attributes, icon


def check_quiet(browser, requests, console=()):
    """The page asked for nothing but `requests` and logged nothing but `console`."""
    assert browser.requests() == requests
    assert browser.console() == list(console)


def check_page(browser, url):
    elements, found = icons_on_page(browser)
    check_sizes(found, PAGE)
    shown = check_paint(browser, elements, found, PAGE)
    tree = check_names(elements, PAGE)
    check_attributes(found, PAGE)
    check_quiet(browser, [url, url.split("?")[0].rstrip("/") + "/style.css"])
    return [{**icon, **pixels, **node} for icon, pixels, node in zip(found, shown, tree)]


def test_the_page_has_its_icons_at_their_size_in_the_text_colour_with_their_names_and_attributes(browser, demo):
    browser.open(demo.url)
    assert browser.statuses() == {demo.url: 200, demo.url + "style.css": 200}
    assert browser.driver.title == demo.title
    found = check_page(browser, demo.url)
    keep(f"{demo.engine}-page.png", browser.driver.get_screenshot_as_png())
    keep(f"{demo.engine}-page-icons.json", json.dumps(found, indent=1).encode("utf-8"))


def test_one_icon_with_a_label_with_markup_is_named_by_it_as_text(browser, demo):
    url = demo.url + demo.one.format(key="solid/square") + f"label={quote(TRICKY)}"
    browser.open(url)
    elements, found = icons_on_page(browser)
    expected = NAV + [(TRICKY, "128px", TEXT, {})]
    check_sizes(found, expected)
    check_paint(browser, elements, found, expected)
    check_names(elements, expected)
    assert browser.driver.find_element(By.TAG_NAME, "figcaption").text == TRICKY
    assert browser.js("return document.querySelectorAll('b').length") == 0
    check_quiet(browser, [url, demo.url + "style.css"])


def check_unknown_icon_page(browser, demo, url, message):
    """`url` is answered by the complete 404 page with `message`."""
    assert browser.statuses() == {url: 404, demo.url + "style.css": 200}
    assert browser.driver.title == "Unknown icon"
    assert browser.driver.find_element(By.TAG_NAME, "h1").text == "Unknown icon"
    assert browser.driver.find_element(By.CSS_SELECTOR, "p.error").text == message
    assert browser.js("return document.querySelectorAll('img, figure').length") == 0
    # A whole page, styled, with its navigation icons: not half a page.
    elements, found = icons_on_page(browser)
    check_sizes(found, NAV)
    check_paint(browser, elements, found, NAV)
    # (werkzeug words the status "NOT FOUND")
    assert browser.requests() == [url, demo.url + "style.css"]
    assert [message.lower() for message in browser.console()] == [
        f"{url} - Failed to load resource: the server responded with a status of 404 (not found)".lower()]


@pytest.mark.parametrize("key, message", [
    ("solid/bookmarx", "no icon has the key 'solid/bookmarx': did you mean 'solid/bookmark' or 'solid/book-bookmark'?"),
    ("solid/<img src=x onerror=alert(1)>", "no icon has the key 'solid/<img src=x onerror=alert(1)>'"),
])
def test_a_key_that_no_icon_has_gives_the_404_page_that_names_it(browser, demo, key, message):
    url = demo.url + demo.one.format(key=quote(key)).rstrip("?&")
    browser.open(url)
    check_unknown_icon_page(browser, demo, url, message)
    if "<" not in key:
        keep(f"{demo.engine}-unknown-icon.png", browser.driver.get_screenshot_as_png())


def test_the_unknown_icon_check_fails_on_a_page_that_has_the_icon(browser, demo):
    url = demo.url + demo.one.format(key="solid/bookmark").rstrip("?&")
    browser.open(url)
    with pytest.raises(AssertionError):
        check_unknown_icon_page(browser, demo, url, "no icon has the key 'solid/bookmark'")


# Controls: the demo's page with one fault each, served with the demo's own
# headers from a server of the test's, where the check of that fault must
# fail; the page without a fault passes them all.

FAULTS = {  # fault: (text of the page, its replacement, the checks that must fail)
    "none": (None, None, ()),
    "size by an inline style": ('width="40" height="40"', 'style="width: 40px; height: 40px"', ("sizes", "quiet")),
    "size by class": ('class="icon icon-lg"', 'class="icon"', ("sizes",)),
    "fill of its own": ('<path fill="currentColor"', '<path fill="#000000"', ("paint",)),
    "a sprite's symbol of its own colour": ('<symbol id="icon-solid-star" viewBox="0 0 576 512"><path fill="currentColor"',
                                            '<symbol id="icon-solid-star" viewBox="0 0 576 512"><path fill="#000000"',
                                            ("paint",)),
    "a <use> of no symbol": ('href="#icon-solid-star"', 'href="#icon-solid-nothing"', ("paint",)),
    "another name": ('aria-label="Warning"><title>Warning</title>', 'aria-label="Warn"><title>Warn</title>', ("names",)),
    "decorative not hidden": (' aria-hidden="true" focusable="false"', "", ("names",)),
    "an attribute lost": ('data-shape="square"', 'data-shap="square"', ("attributes",)),
    "a request": ("</main>", '<img src="http://fetch.invalid/x.png" alt=""></main>', ("quiet",)),
    "a console error": ("</main>", '<script src="/nothing.js"></script></main>', ("quiet",)),
}


class Control:
    """Serves one page at / and the demo's stylesheet, with the demo's
    Content-Security-Policy, on 127.0.0.1."""

    def __init__(self, page, style):
        control = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/style.css":
                    body, kind = style, "text/css; charset=utf-8"
                elif self.path == "/":
                    body, kind = control.page.encode("utf-8"), "text/html; charset=utf-8"
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Content-Security-Policy", POLICY)
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.page = page
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture(scope="module")
def control(demo):
    with urllib.request.urlopen(demo.url + "style.css", timeout=WAIT) as response:
        serving = Control("", response.read())
    yield serving
    serving.close()


@pytest.mark.parametrize("fault", list(FAULTS))
def test_each_check_fails_on_a_page_with_its_fault(browser, demo, control, fault):
    old, new, failing = FAULTS[fault]
    with urllib.request.urlopen(demo.url, timeout=WAIT) as response:
        page = response.read().decode("utf-8")
    if old is not None:
        assert old in page
        page = page.replace(old, new, 1)
    control.page = page
    browser.open(control.url)
    browser.wait_for("return Array.from(document.images).every(function (image) { return image.complete; })")
    elements, found = icons_on_page(browser)
    checks = {"sizes": lambda: check_sizes(found, PAGE),
              "paint": lambda: check_paint(browser, elements, found, PAGE),
              "names": lambda: check_names(elements, PAGE),
              "attributes": lambda: check_attributes(found, PAGE),
              "quiet": lambda: check_quiet(browser, [control.url, control.url + "style.css"])}
    for name, check in checks.items():
        if name in failing:
            with pytest.raises(AssertionError):
                check()
        else:
            check()

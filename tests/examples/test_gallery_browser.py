"""examples/gallery.py's page in headless Chromium, used as a reader uses it:
typing into the search box filters the cards and updates the counts, the
colour picker repaints the icons, the size slider resizes them; a click or
Enter picks an icon and opens its panel, whose copy buttons put each way of
writing it on the clipboard (or select it, with a message, where the
clipboard is refused), whose download is the module's SVG byte for byte;
the arrow keys move between icons, Escape closes the panel, and the address
holds the search, the family and the picked icon. From a file and served
over HTTP under the page's strict policy, the page fetches nothing and logs
nothing."""

import os
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest
from jinja2 import Environment
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import REPO, WAIT, child_env, keep, parse_colour, release

import glyphora_web
import glyphora_web.jinja
from glyphora_web import gallery as gallery_module

os.environ.setdefault("DJANGO_SETTINGS_MODULE", "demo.settings")
sys.path[:0] = [str(REPO / "examples" / "web" / "django_demo")]
import django  # noqa: E402

django.setup()
from django.template import Context, Template  # noqa: E402

FAMILIES = ("solid", "regular", "brands")
SQUARE = "solid/square"  # a filled rounded square: its middle is solid colour


@pytest.fixture(scope="module")
def catalogue(gfp):
    """(name, key, family, search text) of every constant, from the module."""
    rows = []
    for name in gfp.__all__[2:]:
        icon = getattr(gfp, name)
        key = f"{icon.family}/{icon.slug}"
        rows.append((name, key, icon.family, f"{name} {key} {icon.label}".lower()))
    return rows


@pytest.fixture(scope="module")
def gallery_file(module_dir, tmp_path_factory):
    output = tmp_path_factory.mktemp("gallery") / "gallery.html"
    result = subprocess.run([sys.executable, str(REPO / "examples" / "gallery.py"), str(output)],
                            env=child_env(module_dir), capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return output


def load(browser, url):
    """A fresh load of `url`, not a move within the page already open (the
    page's script has run once the load is complete)."""
    browser.driver.get("about:blank")
    browser.open(url)


@pytest.fixture
def gallery(browser, gallery_file):
    url = gallery_file.as_uri()
    load(browser, url)
    return browser, url


def search(browser, text):
    box = browser.driver.find_element(By.ID, "search")
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    if text:
        box.send_keys(text)
    browser.wait_for("return document.getElementById('search').value === arguments[0]", text)


def shown(browser):
    """The keys of the cards that are rendered, the count line, and each
    family section's count and whether it is rendered."""
    return browser.js("""
        var cards = Array.from(document.querySelectorAll("li.icon"))
            .filter(function (card) { return card.getClientRects().length > 0; })
            .map(function (card) { return card.getAttribute("data-key"); });
        var sections = {};
        document.querySelectorAll("section.family").forEach(function (section) {
            sections[section.getAttribute("data-family")] = [
                section.querySelector(".count").textContent, section.getClientRects().length > 0];
        });
        return [cards, document.getElementById("shown").textContent, sections];""")


def assert_quiet(browser, url, loads=1):
    """The page itself was the one request (one per load), and nothing was
    logged at any level."""
    assert browser.requests() == [url.split("#")[0]] * loads
    assert [browser.console(level) for level in ("SEVERE", "WARNING", "INFO")] == [[], [], []]


@pytest.mark.parametrize("query", [
    "bookmark",           # name, key and label
    "Arrow  RIGHT",       # every word, in any case and spacing
    "brands/",            # a whole family by its key
    "solid_0 ",           # a constant's name
    "zz-no-such-icon",    # nothing: every section hides
    "",                   # cleared: everything again
])
def test_typing_filters_the_cards_and_updates_the_counts(gallery, catalogue, query):
    browser, url = gallery
    search(browser, query)
    words = query.lower().split()
    expected = [key for _, key, _, text in catalogue if all(word in text for word in words)]
    cards, count, sections = shown(browser)
    assert sorted(cards) == sorted(expected)
    assert count == f"{len(expected)} of {release.ENTRIES} icons"
    for family in FAMILIES:
        in_family = sum(key.startswith(family + "/") for key in expected)
        assert sections[family] == [str(in_family), in_family > 0], family
    assert_quiet(browser, url)


def test_the_colour_picker_repaints_the_icons(gallery):
    browser, url = gallery
    search(browser, SQUARE)
    square = browser.driver.find_element(By.CSS_SELECTOR, f'li[data-key="{SQUARE}"] svg')
    card = browser.driver.find_element(By.CSS_SELECTOR, f'li[data-key="{SQUARE}"]')
    before = browser.shot(square)
    background = browser.shot(card).background()
    middle = (before.width // 2, before.height // 2)
    assert before.pixel(*middle) == parse_colour(browser.js("return getComputedStyle(document.body).color"))

    # A colour input has no keyboard entry: set it as the picker does.
    browser.js("""var picker = document.getElementById("colour");
                  picker.value = "#c81e1e";
                  picker.dispatchEvent(new Event("input", {bubbles: true}));""")
    search(browser, "")
    fills = browser.js("""return Array.from(document.querySelectorAll("li.icon svg path"))
        .map(function (path) { return getComputedStyle(path).fill; });""")
    assert len(fills) == release.ENTRIES and set(fills) == {"rgb(200, 30, 30)"}

    search(browser, SQUARE)
    after = browser.shot(square)
    assert after.pixel(*middle) == (200, 30, 30)
    assert after.ink(background)[0] == (200, 30, 30)
    # Other icons in view are repainted too: their strongest pixel is the colour.
    search(browser, "bookmark")
    for svg in browser.driver.find_elements(By.CSS_SELECTOR, "li.icon:not([hidden]) svg")[:6]:
        assert browser.shot(svg).ink(background)[0] == (200, 30, 30)
    assert_quiet(browser, url)


@pytest.mark.parametrize("keys, size", [
    ((Keys.END,), 96),
    ((Keys.HOME,), 16),
    ((Keys.HOME,) + (Keys.ARROW_RIGHT,) * 4, 20),
], ids=["end", "home", "home-right-4"])
def test_the_size_slider_resizes_the_icons(gallery, keys, size):
    browser, url = gallery
    search(browser, "")
    slider = browser.driver.find_element(By.ID, "size")
    slider.send_keys(*keys)
    assert slider.get_attribute("value") == str(size)
    boxes = browser.js("""return Array.from(document.querySelectorAll("li.icon svg"))
        .map(function (svg) { var box = svg.getBoundingClientRect(); return [box.width, box.height]; });""")
    assert len(boxes) == release.ENTRIES and set(map(tuple, boxes)) == {(size, size)}
    search(browser, SQUARE)
    card = browser.driver.find_element(By.CSS_SELECTOR, f'li[data-key="{SQUARE}"]')
    shot = browser.shot(browser.driver.find_element(By.CSS_SELECTOR, f'li[data-key="{SQUARE}"] svg'))
    assert (shot.width, shot.height) == (size, size)
    # The square's view box is 448 x 512 and its path spans 0-448 x 32-480:
    # drawn at `size`, it paints a square of 448 / 512 of it.
    _, (x0, y0, x1, y1) = shot.ink(browser.shot(card).background())
    painted = size * 448 / 512
    assert abs((x1 - x0) - painted) <= 1.5 and abs((y1 - y0) - painted) <= 1.5, (x0, y0, x1, y1)
    if size == 96:
        search(browser, "arrow")
        keep("gallery-arrow-96px.png", browser.driver.get_screenshot_as_png())
    assert_quiet(browser, url)


def test_the_watch_sees_a_fetch_and_a_console_error(browser, tmp_path):
    """The checks above can fail: a page that fetches and logs is caught."""
    page = tmp_path / "fetching.html"
    page.write_text('<!DOCTYPE html><img src="http://fetch.invalid/x.png">'
                    '<script>console.error("boom")</script>', encoding="utf-8")
    browser.open(page.as_uri())
    browser.wait_for("return document.images[0].complete")
    assert browser.requests() == [page.as_uri(), "http://fetch.invalid/x.png"]
    messages = browser.console()
    assert any("boom" in message for message in messages)
    assert any("fetch.invalid" in message for message in messages)


# The picked icon's panel.

def by_id(browser, ident):
    return browser.driver.find_element(By.ID, ident)


def panel(browser):
    """None when the panel is closed, else its title and facts."""
    return browser.js("""
        if (document.getElementById("panel").hidden) return null;
        return ["panel-title", "fact-key", "fact-family", "fact-label", "fact-size"].map(function (id) {
            return document.getElementById(id).textContent; });""")


def facts(gfp, key):
    icon = gfp.get_icon(key)
    return [icon.label, key, icon.family, icon.label, f"{icon.width} \u00d7 {icon.height}"]


def press(browser, *keys):
    """Keys sent to whatever has the focus."""
    for key in keys:
        browser.driver.switch_to.active_element.send_keys(key)


def focused(browser):
    """The key of the card whose button has the focus (None for another
    element), and whether the focus is drawn: a solid outline of 2 px or more."""
    return browser.js("""
        var element = document.activeElement, style = getComputedStyle(element);
        var card = element.parentElement && element.parentElement.closest("li.icon");
        return [card ? card.getAttribute("data-key") : null,
                style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2];""")


def visible_keys(browser):
    return browser.js("""return Array.from(document.querySelectorAll("li.icon"))
        .filter(function (card) { return card.getClientRects().length > 0; })
        .map(function (card) { return card.getAttribute("data-key"); });""")


def test_a_click_on_an_icon_opens_its_panel_and_escape_closes_it(gallery, gfp):
    browser, url = gallery
    search(browser, "arrow down")
    by_id(browser, "family").send_keys("Solid")
    assert panel(browser) is None
    browser.driver.find_element(By.CSS_SELECTOR, 'li[data-key="solid/arrow-down"] button').click()
    assert panel(browser) == facts(gfp, "solid/arrow-down")
    large = by_id(browser, "panel-icon").find_element(By.TAG_NAME, "svg")
    assert large.size["width"] >= 96 and large.size["height"] >= 96
    assert browser.js("return location.hash") == "#q=arrow%20down&family=solid&icon=solid/arrow-down"
    keep("gallery-panel-click-solid-arrow-down.png", browser.driver.get_screenshot_as_png())
    # Another pick replaces it.
    browser.driver.find_element(By.CSS_SELECTOR, 'li[data-key="solid/circle-arrow-down"] button').click()
    assert panel(browser) == facts(gfp, "solid/circle-arrow-down")
    press(browser, Keys.ESCAPE)
    assert panel(browser) is None
    assert focused(browser) == ["solid/circle-arrow-down", True]
    assert browser.js("return location.hash") == "#q=arrow%20down&family=solid"
    assert_quiet(browser, url)


def test_the_keyboard_moves_between_icons_and_enter_picks_one(gallery, gfp):
    browser, url = gallery
    search(browser, "arrow")
    # The grid is one stop of the tab order: Tab from the last control of
    # the header reaches its first icon, the next Tab leaves it.
    by_id(browser, "size").click()
    press(browser, Keys.TAB)
    cards = visible_keys(browser)
    assert len(cards) > 20 and focused(browser) == [cards[0], True]
    columns = browser.js("""var cards = Array.from(document.querySelectorAll("#family-solid li.icon:not([hidden])"));
        var top = cards[0].getBoundingClientRect().top;
        return cards.filter(function (card) { return card.getBoundingClientRect().top === top; }).length;""")
    assert 2 <= columns < 20
    for keys, index in [
        ((Keys.ARROW_RIGHT, Keys.ARROW_RIGHT), 2),
        ((Keys.ARROW_DOWN,), 2 + columns),
        ((Keys.ARROW_DOWN,), 2 + 2 * columns),
        ((Keys.ARROW_UP, Keys.ARROW_LEFT), 1 + columns),
        ((Keys.ARROW_LEFT,) * (columns + 3), 0),   # stops at the first
        ((Keys.END,), len(cards) - 1),             # the last of the last family shown
        ((Keys.HOME, Keys.ARROW_RIGHT), 1),
    ]:
        press(browser, *keys)
        assert focused(browser) == [cards[index], True], keys
    press(browser, Keys.ENTER)
    assert panel(browser) == facts(gfp, cards[1])
    keep("gallery-panel-keyboard.png", browser.driver.get_screenshot_as_png())
    # The focus is in the panel: Tab reaches its buttons, Escape closes it
    # and gives the focus back to the icon.
    press(browser, Keys.TAB)
    assert browser.js("return document.activeElement.id") == "close" and focused(browser) == [None, True]
    press(browser, Keys.ESCAPE)
    assert panel(browser) is None and focused(browser) == [cards[1], True]
    press(browser, Keys.TAB)
    assert focused(browser)[0] is None  # out of the grid in one step
    assert_quiet(browser, url)


def uses(gfp, key):
    """{copy button id: the text it copies} for the icon `key`."""
    icon = gfp.get_icon(key)
    name = next(name for name in gfp.__all__[2:] if getattr(gfp, name).slug == icon.slug
                and getattr(gfp, name).family == icon.family)
    return {
        "copy-constant": f"glyphora_free_pack.{name}",
        "copy-lookup": f'glyphora_free_pack.get_icon("{key}")',
        "copy-django": f'{{% icon "{key}" %}}',
        "copy-jinja": f'{{{{ icon("{key}") }}}}',
        "copy-django-use": f'{{% icon_use "{key}" %}}',
        "copy-jinja-use": f'{{{{ icon_use("{key}") }}}}',
        "copy-svg": icon.svg,
    }


def works(gfp, key, button, text):
    """The copied text, run where it goes, gives the icon: its <svg> start
    tag (with the template's own attributes) and its drawing; through a
    sprite, a <use> of the sprite's symbol of that drawing."""
    svg = gfp.get_icon(key).svg
    start, drawing = svg[:svg.index(">")], svg[svg.index(">") + 1:]
    symbol = f'<symbol id="icon-{key.replace("/", "-")}" '
    jinja = glyphora_web.jinja.install(Environment(autoescape=True))
    django_page = "{% load glyphora_icons %}" + text + "{% icon_sprite %}"
    if button in ("copy-constant", "copy-lookup"):
        assert eval(text, {"glyphora_free_pack": gfp}).svg == svg
    elif button in ("copy-django", "copy-jinja"):
        page = (Template(django_page).render(Context()) if button == "copy-django"
                else jinja.from_string(text).render())
        assert page.startswith(start) and page.endswith(drawing), page
    elif button in ("copy-django-use", "copy-jinja-use"):
        page = (Template(django_page).render(Context()) if button == "copy-django-use"
                else jinja.from_string(text + "{{ icon_sprite() }}").render())
        use = f'<use href="#icon-{key.replace("/", "-")}"></use></svg>'
        assert page.startswith(start[:start.index(" viewBox")]) and use in page, page
        assert symbol in page and drawing[:-len("</svg>")] in page, page
    else:
        assert text == svg


class PageServer:
    """The gallery served over HTTP on 127.0.0.1 with the page's policy as
    its header, and /unhashed.html: a script the policy does not allow."""

    def __init__(self, path):
        body = path.read_bytes()

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/gallery.html":
                    content = body
                elif self.path == "/unhashed.html":
                    content = b'<!DOCTYPE html><title>x</title><script>document.title = "ran"</script>'
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Security-Policy", gallery_module.POLICY)
                self.send_header("Content-Length", str(len(content)))
                self.end_headers()
                self.wfile.write(content)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture(scope="module")
def served(gallery_file):
    server = PageServer(gallery_file)
    yield server
    server.close()


@pytest.fixture(params=["file", "http"])
def origin(request, browser, gallery_file, served):
    """The gallery's address from a file and served under its policy."""
    return gallery_file.as_uri() if request.param == "file" else served.url + "gallery.html"


def clipboard(browser, permission):
    browser.driver.execute_cdp_cmd("Browser.setPermission", {
        "permission": {"name": "clipboard-write"}, "setting": permission})
    browser.driver.execute_cdp_cmd("Browser.setPermission", {
        "permission": {"name": "clipboard-read"}, "setting": "granted"})


def read_clipboard(browser):
    return browser.driver.execute_async_script("""var done = arguments[arguments.length - 1];
        navigator.clipboard.readText().then(done, function (error) { done("refused: " + error); });""")


@pytest.mark.parametrize("key", ["solid/arrow-down", "brands/github", "regular/chess-knight"])
def test_each_copy_button_puts_its_form_on_the_clipboard(browser, origin, gfp, key):
    url = f"{origin}#icon={key}"
    load(browser, url)
    clipboard(browser, "granted")
    try:
        assert panel(browser) == facts(gfp, key)
        for button, text in uses(gfp, key).items():
            browser.driver.execute_async_script("""var done = arguments[arguments.length - 1];
                navigator.clipboard.writeText("not yet").then(done, done);""")
            by_id(browser, button).click()
            browser.wait_for("return document.getElementById('message').textContent !== ''")
            assert read_clipboard(browser) == text, button
            assert by_id(browser, "message").text.startswith("Copied the "), button
            works(gfp, key, button, text)
    finally:
        clipboard(browser, "prompt")
    assert_quiet(browser, url)


def test_a_refused_clipboard_selects_the_text_and_says_so(browser, origin, gfp):
    key = "regular/bookmark"
    url = f"{origin}#icon={key}"
    load(browser, url)
    clipboard(browser, "denied")
    try:
        for button, text in uses(gfp, key).items():
            browser.js("document.getElementById('message').textContent = ''; getSelection().removeAllRanges()")
            by_id(browser, button).click()
            browser.wait_for("return document.getElementById('message').textContent !== ''")
            assert browser.js("return getSelection().toString()") == text, button
            assert "is selected, press Ctrl+C" in by_id(browser, "message").text, button
    finally:
        clipboard(browser, "prompt")
    assert_quiet(browser, url)


@pytest.fixture
def downloads(browser, tmp_path):
    browser.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(tmp_path)})
    yield tmp_path
    browser.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "default"})


def extremes(gfp):
    """The keys of the shortest and the longest SVG."""
    icons = [getattr(gfp, name) for name in gfp.__all__[2:]]
    shortest, longest = min(icons, key=lambda i: len(i.svg)), max(icons, key=lambda i: len(i.svg))
    return [f"{icon.family}/{icon.slug}" for icon in (shortest, longest)]


def test_the_download_is_the_module_svg_byte_for_byte(browser, origin, gfp, downloads):
    for key in ["solid/arrow-down", "regular/face-grin-squint-tears", "brands/python", *extremes(gfp)]:
        url = f"{origin}#icon={key}"
        load(browser, url)
        by_id(browser, "download").click()
        name = key.replace("/", "-") + ".svg"
        deadline = time.monotonic() + WAIT
        while not (downloads / name).exists() or any(downloads.glob("*.crdownload")):
            assert time.monotonic() < deadline, f"no {name} in {WAIT} s: {os.listdir(downloads)}"
            time.sleep(0.05)
        assert (downloads / name).read_bytes() == gfp.get_icon(key).svg.encode(), key
        assert_quiet(browser, url)
    assert len(os.listdir(downloads)) == 5


def test_every_icon_panel_has_the_module_svg(gallery, gfp):
    """The panel's SVG (the copied and downloaded text) of each of the 2089
    icons is the module's."""
    browser, url = gallery
    texts = browser.js("""return Array.from(document.querySelectorAll("li.icon")).map(function (card) {
        card.querySelector("button").click();
        return [card.getAttribute("data-key"), document.getElementById("use-svg").textContent]; });""")
    assert len(texts) == release.ENTRIES
    assert [key for key, text in texts if text != gfp.get_icon(key).svg] == []


@pytest.mark.parametrize("hash, query, family, picked", [
    ("#q=arrow&family=solid&icon=solid/arrow-down", "arrow", "solid", "solid/arrow-down"),
    ("#family=brands", "", "brands", None),
    ("#q=Face%20grin+squint", "Face grin squint", "", None),
    ("#icon=brands/github", "", "", "brands/github"),
    ("#icon=regular/star&q=zz-none", "zz-none", "", "regular/star"),   # picked, though filtered out
    ("#icon=solid/no-such-icon&family=bogus&x=1", "", "", None),       # what it cannot use, it leaves out
])
def test_the_address_opens_that_view(browser, origin, catalogue, gfp, hash, query, family, picked):
    url = origin + hash
    load(browser, url)
    assert browser.js("return [document.getElementById('search').value, document.getElementById('family').value]") \
        == [query, family]
    words = query.lower().split()
    expected = [key for _, key, in_family, text in catalogue
                if all(word in text for word in words) and family in ("", in_family)]
    assert sorted(visible_keys(browser)) == sorted(expected)
    assert by_id(browser, "shown").text == f"{len(expected)} of {release.ENTRIES} icons"
    assert panel(browser) == (facts(gfp, picked) if picked else None)
    if picked and query == "arrow":
        keep(f"gallery-panel-from-the-address-{origin.split(':')[0]}.png", browser.driver.get_screenshot_as_png())
    assert_quiet(browser, url)


def test_the_view_is_written_to_the_address_and_a_reload_keeps_it(gallery, gfp):
    browser, url = gallery
    search(browser, "bookmark")
    by_id(browser, "family").send_keys("Regular")
    browser.driver.find_element(By.CSS_SELECTOR, 'li[data-key="regular/bookmark"] button').click()
    assert browser.js("return location.hash") == "#q=bookmark&family=regular&icon=regular/bookmark"
    browser.driver.refresh()
    browser.wait_for("return document.readyState === 'complete'")
    assert panel(browser) == facts(gfp, "regular/bookmark")
    assert visible_keys(browser) == ["regular/bookmark"]
    # A link followed within the page (the hash changed by hand) is obeyed too.
    browser.js("location.hash = '#family=brands&icon=brands/python'")
    browser.wait_for("return document.getElementById('fact-key').textContent === 'brands/python'")
    assert browser.js("return document.getElementById('search').value") == ""
    assert set(key.split("/")[0] for key in visible_keys(browser)) == {"brands"}
    assert_quiet(browser, url, loads=2)


def test_served_under_its_policy_the_page_works_and_the_policy_holds(browser, served, gfp):
    url = served.url + "gallery.html#icon=solid/star"
    load(browser, url)
    assert panel(browser) == facts(gfp, "solid/star")  # the script ran
    assert browser.js("return getComputedStyle(document.querySelector('ul.grid')).display") == "grid"  # the style
    assert "'unsafe-inline'" not in gallery_module.POLICY and "default-src 'none'" in gallery_module.POLICY
    assert browser.statuses() == {served.url + "gallery.html": 200}
    assert_quiet(browser, url)
    # The same header stops a script it does not name, and says so.
    load(browser, served.url + "unhashed.html")
    assert browser.js("return document.title") == "x"
    assert any("Content Security Policy" in message for message in browser.console())

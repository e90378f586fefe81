"""examples/gallery.py's page in headless Chromium, used as a reader uses it:
typing into the search box filters the cards and updates the counts, the
colour picker repaints the icons, the size slider resizes them, and the page
fetches nothing and logs no error."""

import subprocess
import sys

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import REPO, child_env, keep, parse_colour, release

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
def gallery(browser, module_dir, tmp_path_factory):
    output = tmp_path_factory.mktemp("gallery") / "gallery.html"
    result = subprocess.run([sys.executable, str(REPO / "examples" / "gallery.py"), str(output)],
                            env=child_env(module_dir), capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    url = output.as_uri()
    browser.open(url)
    everything = f"{release.ENTRIES} of {release.ENTRIES} icons"
    browser.wait_for(f"return document.getElementById('shown').textContent === '{everything}'")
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


def assert_quiet(browser, url):
    assert browser.requests() == [url]
    assert browser.console() == []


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

"""Page sprites in real templates, as browser pages: the icons a page uses
through {{ icon_use }} or {% icon_use %} in an include, an imported macro,
a block or a cached fragment all reach that page's sprite, and nothing is
carried from one render to the next. Each page is opened in headless
Chromium, where every <use> must point at a <symbol> of the page. A
sprite file draws under the Content-Security-Policy of docs/web.md."""

import os
import re
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest
from jinja2 import DictLoader, Environment
from selenium.webdriver.common.by import By

from conftest import REPO, keep

import glyphora_web.jinja

os.environ.setdefault("DJANGO_SETTINGS_MODULE", "demo.settings")
sys.path[:0] = [str(REPO / "examples" / "web" / "django_demo")]
import django  # noqa: E402

django.setup()
from django.core.cache import cache  # noqa: E402
from django.template import Context, Engine  # noqa: E402
from django.test import override_settings  # noqa: E402

PAGE = '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>{title}</title></head><body>{body}</body></html>'
SYMBOLS = re.compile(r'<symbol id="icon-([a-z]+)-([a-z0-9-]+)"')
USES = re.compile(r'<use href="#icon-([a-z]+)-([a-z0-9-]+)"')


def icons(pattern, markup):
    return {f"{family}/{slug}" for family, slug in pattern.findall(markup)}


def check_in_browser(browser, tmp_path, name, body, used):
    """Opens `body` as a page: it uses exactly the icons `used`, and its
    sprite holds those and no other."""
    path = tmp_path / f"{name}.html"
    path.write_text(PAGE.format(title=name, body=body), encoding="utf-8")
    keep(f"sprite-{name}.html", path.read_bytes())
    browser.open(path.as_uri())
    found = browser.js("""
        var uses = Array.prototype.slice.call(document.querySelectorAll("use"));
        return {uses: uses.length, missing: uses.filter(function (use) {
            var target = document.getElementById(use.getAttribute("href").slice(1));
            return !target || target.tagName !== "symbol";
        }).map(function (use) { return use.getAttribute("href"); })};""")
    assert found["missing"] == [], f"{name}: <use>s of symbols the page does not have"
    assert found["uses"] == body.count("<use ") >= len(used)
    assert icons(USES, body) == set(used), name
    assert icons(SYMBOLS, body) == set(used), f"{name}: the sprite holds other icons than the page uses"


JINJA_TEMPLATES = {
    "base.html": "<main>{% block main scoped %}{% endblock %}</main>{{ icon_sprite() }}",
    "part.html": "{{ icon_use('solid/star') }}",
    "macros.html": "{% macro use(key) %}{{ icon_use(key) }}{% endmacro %}",
    "include.html": "{% include 'part.html' %}{{ icon_sprite() }}",
    "import.html": "{% import 'macros.html' as m %}{{ m.use('solid/house') }}{{ icon_sprite() }}",
    "from-import.html": "{% from 'macros.html' import use %}{{ use('brands/github') }}{{ icon_sprite() }}",
    "local-macro.html": "{% macro mine(k) %}{{ icon_use(k) }}{% endmacro %}{{ mine('solid/bell') }}{{ icon_sprite() }}",
    "scoped-block.html": "{% extends 'base.html' %}{% block main scoped %}{% for k in keys %}{{ icon_use(k) }}"
                         "{% endfor %}{% include 'part.html' %}{% endblock %}",
    "other-import.html": "{% from 'macros.html' import use %}{{ use('solid/bookmark') }}{{ icon_sprite() }}",
}
# (the templates rendered one after another by one environment, with their
# variables; the icons the last one uses)
JINJA_PAGES = {
    "include": ([("include.html", {})], ["solid/star"]),
    "import": ([("import.html", {})], ["solid/house"]),
    "from-import": ([("from-import.html", {})], ["brands/github"]),
    "local-macro": ([("local-macro.html", {})], ["solid/bell"]),
    "scoped-block": ([("scoped-block.html", {"keys": ["solid/circle", "solid/house"]})],
                     ["solid/circle", "solid/house", "solid/star"]),
    # The imported macros' module is made once: nothing of the page before.
    "second-import": ([("from-import.html", {}), ("other-import.html", {})], ["solid/bookmark"]),
}


@pytest.mark.parametrize("streamed", [False, True], ids=["render", "stream"])
@pytest.mark.parametrize("case", JINJA_PAGES)
def test_a_jinja_page_sprite_holds_every_icon_it_used_and_no_other(browser, tmp_path, case, streamed):
    environment = glyphora_web.jinja.install(Environment(autoescape=True, loader=DictLoader(JINJA_TEMPLATES)))
    renders, used = JINJA_PAGES[case]
    for name, variables in renders:
        template = environment.get_template(name)
        body = "".join(template.generate(**variables)) if streamed else template.render(**variables)
    check_in_browser(browser, tmp_path, f"jinja-{'stream' if streamed else 'render'}-{case}", body, used)


DJANGO_TEMPLATES = {
    "base.html": "{% load glyphora_icons %}<main>{% block main %}{% endblock %}</main>{% icon_sprite %}",
    "part.html": "{% load glyphora_icons %}{% icon_use 'solid/star' %}",
    "include.html": "{% load glyphora_icons %}{% include 'part.html' %}{% icon_sprite %}",
    "block.html": "{% extends 'base.html' %}{% load glyphora_icons %}{% block main %}"
                  "{% for k in keys %}{% icon_use k %}{% endfor %}{% include 'part.html' %}{% endblock %}",
    "cached.html": "{% load glyphora_icons %}{% cache 600 glyphora_sprite_test %}"
                   "{% icon_use 'solid/house' %}{% include 'part.html' %}{% endcache %}"
                   "{% icon_use 'solid/bell' %}{% icon_sprite %}",
    "first.html": "{% load glyphora_icons %}{% icon_use 'solid/bookmark' %}{% icon_sprite %}",
    "second.html": "{% load glyphora_icons %}{% icon_use 'brands/github' %}{% icon_sprite %}",
}
# (the templates rendered one after another, with their variables, and
# whether they share one Context; the icons the last one uses)
DJANGO_PAGES = {
    "include": ([("include.html", {})], False, ["solid/star"]),
    "block": ([("block.html", {"keys": ["solid/circle"]})], False, ["solid/circle", "solid/star"]),
    # The second render shows the fragment the cache kept, without its tags.
    "cache": ([("cached.html", {}), ("cached.html", {})], False, ["solid/house", "solid/star", "solid/bell"]),
    "one-context": ([("first.html", {}), ("second.html", {})], True, ["brands/github"]),
}


@pytest.mark.parametrize("case", DJANGO_PAGES)
def test_a_django_page_sprite_holds_every_icon_it_used_and_no_other(browser, tmp_path, case):
    engine = Engine(libraries={"glyphora_icons": "glyphora_web.django.templatetags.glyphora_icons"},
                    builtins=["django.templatetags.cache"],
                    loaders=[("django.template.loaders.locmem.Loader", DJANGO_TEMPLATES)])
    renders, shared, used = DJANGO_PAGES[case]
    context = Context()
    cache.clear()
    try:
        with override_settings(GLYPHORA_WEB={}):
            for name, variables in renders:
                if not shared:
                    context = Context()
                with context.push(variables):
                    body = engine.get_template(name).render(context)
    finally:
        cache.clear()
    check_in_browser(browser, tmp_path, f"django-{case}", body, used)


def readme_policy():
    """The Content-Security-Policy the docs give for pages with icons
    (docs/web.md, the demos)."""
    found = re.search(r"header `Content-Security-Policy: ([^`]+)`", (REPO / "docs" / "web.md").read_text(encoding="utf-8"))
    assert found, "docs/web.md gives no Content-Security-Policy"
    return found.group(1)


def test_a_sprite_file_draws_under_the_readme_policy_which_the_demos_send(browser):
    sys.path.insert(0, str(REPO / "examples" / "web"))
    import loopback_server
    policy = readme_policy()
    assert policy == loopback_server.POLICY
    settings = glyphora_web.Settings(sprite_url="/static/icons.svg")
    files = {
        "/": ("text/html; charset=utf-8", PAGE.format(title="sprite file", body=glyphora_web.icon_use(
            "solid/star", settings, size=64, id="star")).encode()),
        "/static/icons.svg": ("image/svg+xml", glyphora_web.sprite(["solid/star"], settings, standalone=True).encode()),
    }

    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path not in files:
                self.send_error(404)
                return
            kind, body = files[self.path]
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Content-Security-Policy", policy)
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        browser.open(url)
        shot = browser.shot(browser.driver.find_element(By.ID, "star"))
        background = shot.background()
        ink, box = shot.ink(background)
        assert box is not None, f"the icon from the sprite file is not drawn: {browser.console()}"
        assert browser.console() == []
        assert url + "static/icons.svg" in browser.requests()
    finally:
        server.shutdown()
        server.server_close()


def test_a_cached_django_fragment_is_read_only_for_the_uses_of_icons_that_exist():
    engine = Engine(libraries={"glyphora_icons": "glyphora_web.django.templatetags.glyphora_icons"},
                    builtins=["django.templatetags.cache"])
    template = engine.from_string("{% load glyphora_icons %}{% cache 600 glyphora_unknown_use %}{{ text|safe }}"
                                  "{% endcache %}{% icon_sprite %}")
    cache.clear()
    try:
        with override_settings(GLYPHORA_WEB={}):
            page = template.render(Context({"text": '<use href="#icon-solid-star"></use><use href="#icon-solid-nothing">'}))
    finally:
        cache.clear()
    assert icons(SYMBOLS, page) == {"solid/star"}

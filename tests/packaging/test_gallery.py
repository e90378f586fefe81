"""examples/gallery.py: one page that parses, shows every icon once with its
constant name and key under its family, and carries its search script and
styles inline, with nothing to fetch."""

import base64
import hashlib
import html.parser
import sys
import xml.etree.ElementTree as ET

import pytest

from support import CPYTHON, FAMILY_COUNTS, REPO, clean_env, run
from tooling import release_figures as release


class GalleryParser(html.parser.HTMLParser):
    """Collects the sections, icon items and scripts of the page, and checks
    that every element it opens is closed in order."""

    VOID = {"meta", "input", "br", "img", "link", "path"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.sections, self.items, self.scripts = [], [], [], []
        self.fetching = []  # attributes that would load something
        self.item, self.field, self.svg = None, None, None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        for name, value in attrs:
            # A link to a place in the page itself ("#", "#icon-...") loads nothing.
            if (name in ("src", "href", "action", "srcset") and not (value or "").startswith("#")) \
                    or "url(" in (value or ""):
                self.fetching.append((tag, name, value))
        if tag == "link":
            self.fetching.append((tag, "link", attributes.get("href")))
        if tag not in self.VOID:
            self.open.append(tag)
        if tag == "section":
            self.sections.append({"family": attributes.get("data-family"), "items": []})
        elif tag == "li" and "icon" in attributes.get("class", "").split():
            self.item = {"key": attributes.get("data-key"), "name": "", "shown_key": "", "svg": ""}
            self.sections[-1]["items"].append(self.item)
            self.items.append(self.item)
        elif tag == "script":
            self.scripts.append({"attrs": attributes, "text": ""})
        elif self.item is not None and tag == "code":
            self.field = "name"
        elif self.item is not None and tag == "span" and attributes.get("class") == "key":
            self.field = "shown_key"
        if self.item is not None and (tag == "svg" or self.svg is not None):
            self.svg = (self.svg or "") + self.get_starttag_text()

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in self.VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        assert self.open and self.open[-1] == tag, f"</{tag}> closes {self.open[-1:]}"
        self.open.pop()
        if self.svg is not None and tag == "svg":
            self.item["svg"] = self.svg + "</svg>"
            self.svg = None
        if tag == "li":
            self.item = None
        if tag in ("code", "span"):
            self.field = None

    def handle_data(self, data):
        if self.open and self.open[-1] == "script":
            self.scripts[-1]["text"] += data
        elif self.item is not None and self.field:
            self.item[self.field] += data


@pytest.fixture(scope="module")
def page(tmp_path_factory):
    output = tmp_path_factory.mktemp("gallery") / "gallery.html"
    result = run([sys.executable, REPO / "examples" / "gallery.py", output],
                 env=clean_env(PYTHONPATH=CPYTHON.build_dir / "python"))
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(f"wrote {output}: {release.ENTRIES} icons")
    text = output.read_text(encoding="utf-8")
    parser = GalleryParser()
    parser.feed(text)
    parser.close()
    assert parser.open == [], "unclosed elements"
    return text, parser


def test_every_icon_once_under_its_family_with_name_and_key(page, gfp):
    _, parser = page
    assert [section["family"] for section in parser.sections] == list(FAMILY_COUNTS)
    for section in parser.sections:
        assert len(section["items"]) == FAMILY_COUNTS[section["family"]]
        assert all(item["key"].startswith(section["family"] + "/") for item in section["items"])
    assert len(parser.items) == release.ENTRIES
    assert len({item["key"] for item in parser.items}) == release.ENTRIES
    names = [item["name"] for item in parser.items]
    assert sorted(names) == sorted(gfp.__all__[2:])
    for item in parser.items:
        icon = getattr(gfp, item["name"])
        assert item["key"] == item["shown_key"] == f"{icon.family}/{icon.slug}"
        assert ET.fromstring(item["svg"]).get("viewBox") == f"0 0 {icon.width} {icon.height}"


def test_search_script_is_inline_and_nothing_is_fetched(page):
    text, parser = page
    assert len(parser.scripts) == 1
    (script,) = parser.scripts
    assert "src" not in script["attrs"]
    assert '"search"' in script["text"] and "addEventListener" in script["text"]
    # The page's own policy lets that script, and only it, run.
    digest = base64.b64encode(hashlib.sha256(script["text"].encode()).digest()).decode()
    assert f"script-src 'sha256-{digest}'" in html.unescape(text)
    assert '<input type="search" id="search"' in text
    assert parser.fetching == []
    assert "<style>" in text and "http://" not in text.replace('xmlns="http://www.w3.org/2000/svg"', "")
    assert "https://" not in text


def test_the_output_folder_is_made_and_an_unwritable_output_is_reported_and_leaves_no_file(tmp_path):
    output = tmp_path / "missing" / "gallery.html"
    result = run([sys.executable, REPO / "examples" / "gallery.py", output],
                 env=clean_env(PYTHONPATH=CPYTHON.build_dir / "python"))
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == f"wrote {output}: {release.ENTRIES} icons, {output.stat().st_size} bytes\n"
    blocked = tmp_path / "blocked.html"
    blocked.mkdir()
    result = run([sys.executable, REPO / "examples" / "gallery.py", blocked],
                 env=clean_env(PYTHONPATH=CPYTHON.build_dir / "python"))
    assert result.returncode == 1 and result.stderr.startswith(f"{blocked}: error: cannot write: ")
    assert sorted(path.name for path in tmp_path.iterdir()) == ["blocked.html", "missing"]
    assert list(blocked.iterdir()) == []
    assert [path.name for path in (tmp_path / "missing").iterdir()] == ["gallery.html"]

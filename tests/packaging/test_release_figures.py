"""The release's figures outside the generator: the one reader of the
release's table for Python (tooling/release_figures.py) reads it whole, and
every figure the docs state in prose is the table's. The build's reader
(catalogue/release.cmake) stops the configure at a broken table, naming the
file and the key, before any figure of it reaches the generator."""

import json
import re
import shutil
import tomllib

import pytest

from support import REPO, run
from tooling import release_figures as release


def test_a_figure_the_table_lacks_is_an_error_that_names_the_table():
    with pytest.raises(release.FigureError, match=re.escape(f"{release.TABLE}: no figure no_such_figure")):
        release.figure("no_such_figure")


def test_a_table_that_is_not_json_is_an_error_that_names_the_table_and_line(tmp_path):
    broken = tmp_path / "release.json"
    broken.write_text('{\n  "entries": 2089,\n  "svg_bytes": \n}\n', encoding="utf-8")
    with pytest.raises(release.FigureError, match=re.escape(f"{broken}:4: error: not JSON: Expecting value")):
        release.read(broken)
    broken.write_text("[2089]", encoding="utf-8")
    with pytest.raises(release.FigureError, match=re.escape(f"{broken}: error: the figures are not a JSON object")):
        release.read(broken)


def test_the_release_table_is_read_whole():
    # The parts' counts add up to the release's, per family and in all.
    assert sum(part.entries for part in release.PARTS) == release.ENTRIES == sum(release.PER_FAMILY.values())
    for family, count in release.PER_FAMILY.items():
        assert sum(part.per_family[family] for part in release.PARTS) == count, family
    assert (release.FIRST_KEY, release.LAST_KEY) == (release.PARTS[0].first, release.PARTS[-1].last)


NUMBER_WORDS = {10: "ten", 11: "eleven", 12: "twelve", 13: "thirteen"}


def phrases():
    """Each doc, with the phrases in which it states a release figure."""
    solid, regular, brands = (release.PER_FAMILY[family] for family in release.FAMILIES)
    icons = f"{release.ENTRIES} icons: {solid} `solid`, {regular} `regular`, {brands} `brands`"
    parts = NUMBER_WORDS[len(release.PARTS)]
    project = tomllib.loads((REPO / "pyproject.toml").read_text(encoding="utf-8"))["project"]
    return [
        ("README.md", (REPO / "README.md").read_text(encoding="utf-8"), [
            icons,
            f"all {release.ENTRIES} constants",
        ]),
        ("docs/api.md", (REPO / "docs" / "api.md").read_text(encoding="utf-8"), [
            f"all {release.ENTRIES} constants",
        ]),
        ("docs/development.md", (REPO / "docs" / "development.md").read_text(encoding="utf-8"), [
            f"the {parts} lookup parts, the {parts} binding parts",
        ]),
        ("docs/performance.md", (REPO / "docs" / "performance.md").read_text(encoding="utf-8"), [
            f"the attribute, {release.ENTRIES} times",
            f"the {release.SVG_BYTES:,} bytes of SVG text",
        ]),
        ("packaging/description.md", (REPO / "packaging" / "description.md").read_text(encoding="utf-8"), [icons]),
        ("pyproject.toml description", project["description"], [f"{release.ENTRIES} SVG icons"]),
    ]


@pytest.mark.parametrize("index", range(len(phrases())), ids=[doc for doc, _, _ in phrases()])
def test_every_figure_a_doc_states_is_the_release_tables(index):
    doc, text, expected = phrases()[index]
    prose = " ".join(text.split())
    missing = [phrase for phrase in expected if phrase not in prose]
    assert not missing, f"{doc} does not state these as {release.TABLE} has them: {missing}"


# -- The build's reader, run by CMake in script mode on a copy of the
# catalogue's release.cmake, its header template and a table broken one way.

RELEASE_CMAKE = REPO / "catalogue" / "release.cmake"
HEADER_TEMPLATE = REPO / "catalogue" / "generator" / "catalogue_gen" / "release.hpp.in"
DRIVER = """include("${CMAKE_CURRENT_LIST_DIR}/catalogue/release.cmake")
glyphora_write_release_header("${CMAKE_CURRENT_LIST_DIR}/release.hpp")
message(STATUS "parts: ${GLYPHORA_RELEASE_PARTS}")
"""


def configure(folder, table_text):
    """CMake's reading of `table_text` as the release's table: its result
    and the header it wrote, or None."""
    (folder / "catalogue" / "generator" / "catalogue_gen").mkdir(parents=True)
    shutil.copy(RELEASE_CMAKE, folder / "catalogue" / "release.cmake")
    shutil.copy(HEADER_TEMPLATE, folder / "catalogue" / "generator" / "catalogue_gen" / "release.hpp.in")
    (folder / "catalogue" / "release.json").write_text(table_text, encoding="utf-8")
    (folder / "drive.cmake").write_text(DRIVER, encoding="utf-8")
    result = run(["cmake", "-P", folder / "drive.cmake"], timeout=60)
    header = folder / "release.hpp"
    return result, header.read_text(encoding="utf-8") if header.exists() else None


def edited(edit):
    table = json.loads(release.TABLE.read_text(encoding="utf-8"))
    edit(table)
    return json.dumps(table, indent=1)


def test_the_unbroken_table_configures_and_gives_its_figures(tmp_path):
    result, header = configure(tmp_path, release.TABLE.read_text(encoding="utf-8"))
    assert result.returncode == 0, result.stderr
    assert f"parts: {len(release.PARTS)}" in result.stdout
    assert f"inline constexpr std::size_t entries = {release.ENTRIES};" in header
    solid, regular, brands = (release.PER_FAMILY[family] for family in release.FAMILIES)
    assert f"expected_per_family = {{{solid}, {regular}, {brands}}};" in header
    last = release.PARTS[-1]
    assert f'"{last.first}", "{last.last}"}},' in header


BROKEN = [
    # case, the table's text, what the message says after "FILE: error: "
    ("not JSON", release.TABLE.read_text(encoding="utf-8")[:-20], "not JSON: failed parsing json string"),
    ("not an object", "[1, 2]", "an object is expected, not a value of type ARRAY"),
    ("no parts", edited(lambda t: t.pop("parts")), "parts: missing"),
    ("parts not a list", edited(lambda t: t.update(parts={})), "parts: a list is expected, not a value of type OBJECT"),
    ("no part at all", edited(lambda t: t.update(parts=[])), "parts: a list of one part or more is expected"),
    ("a figure missing", edited(lambda t: t["row_rules"].pop("max_key_bytes")),
     "row_rules.max_key_bytes: missing"),
    ("a group as a number", edited(lambda t: t.update(row_rules=9)), "row_rules: an object is expected, not a value of type NUMBER"),
    ("a figure as text", edited(lambda t: t.update(entries="2089")),
     "entries: a whole number is expected, not a value of type STRING"),
    ("a fraction", edited(lambda t: t.update(svg_bytes=1529029.5)), "svg_bytes: a whole number is expected, not 1529029.5"),
    ("a negative count", edited(lambda t: t["parts"][3].update(entries=-200)),
     "parts[3].entries: a whole number is expected, not -200"),
    ("a family short", edited(lambda t: t.update(per_family=t["per_family"][:2])),
     "per_family: a list of 3 is expected, not of 2"),
    ("a part's family short", edited(lambda t: t["parts"][10]["per_family"].pop()),
     "parts[10].per_family: a list of 3 is expected, not of 2"),
    ("one key too many", edited(lambda t: t["earliest"]["keys"].append("solid/x")),
     "earliest.keys: a list of 2 is expected, not of 3"),
    ("a key as a number", edited(lambda t: t["width_exceptions"][1].update(slug=7)),
     "width_exceptions[1].slug: a text is expected, not a value of type NUMBER"),
    ("a key a C++ literal cannot hold", edited(lambda t: t["parts"][0].update(first='solid/"0')),
     'parts[0].first: text that a C++ literal cannot hold as it is: solid/"0'),
]


@pytest.mark.parametrize("text, message", [case[1:] for case in BROKEN], ids=[case[0] for case in BROKEN])
def test_a_broken_table_stops_the_configure_naming_the_file_and_key(tmp_path, text, message):
    result, header = configure(tmp_path, text)
    assert result.returncode != 0
    # CMake wraps its messages: compare the words.
    said = " ".join(result.stderr.split())
    assert f"{tmp_path / 'catalogue' / 'release.json'}: error: {message}" in said, result.stderr
    assert header is None

"""The release's figures outside the generator: the one reader of the
generator's table (scripts/release_figures.py) reads what the table says and
refuses what it cannot read, and every figure the docs state in prose is the
table's."""

import re
import tomllib

import pytest

from support import REPO
import release_figures as release  # noqa: I001  (on the path through support)

TABLE = """\
#pragma once
// inline constexpr int entries = 1; in a comment is no definition
namespace x {
inline constexpr std::size_t entries = 12'345;
inline constexpr std::array<std::size_t, 3> per_family = {7, 8, 9};  // solid, regular, brands
inline constexpr std::string_view key = "solid/a\\"b";
struct Row { std::size_t n; std::array<std::string_view, 2> keys; };
inline constexpr std::array<Row, 2> rows = {{
    {1, {"a", "b"}},  // first
    /* second */ {2, {"c", "d"}},
}};
inline constexpr std::uint32_t time = rows[0].n;
}
"""


def test_the_reader_takes_literals_of_every_shape_the_table_uses():
    figures = release.parse(TABLE)
    assert {name: release.figure(name, figures) for name in ("entries", "per_family", "key", "rows")} == {
        "entries": 12345,
        "per_family": [7, 8, 9],
        "key": 'solid/a"b',
        "rows": [[1, ["a", "b"]], [2, ["c", "d"]]],
    }


@pytest.mark.parametrize("text, name, message", [
    (TABLE, "time", "time is not a literal: rows[0].n"),
    (TABLE, "missing", "no `inline constexpr` missing"),
    (TABLE, "n", "no `inline constexpr` n"),  # a struct's member is no figure
    ("inline constexpr std::array<int, 3> a = {1, 2};", "a", "a has 2 values, its type std::array<int, 3> holds 3"),
    ("inline constexpr int a = 1;\ninline constexpr int a = 2;", "a", "a is defined twice"),
    ("inline constexpr int a = {1;", "a", "a is not a literal"),
], ids=["expression", "missing", "member", "short-array", "twice", "unbalanced"])
def test_the_reader_refuses_what_it_cannot_read(text, name, message):
    with pytest.raises(release.FigureError, match=re.escape(message)):
        release.figure(name, release.parse(text, "t.hpp"), "t.hpp")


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
            f"the attribute, {release.ENTRIES} times",
            f"the {release.SVG_BYTES:,} bytes of SVG text",
            f"the {parts} lookup parts, the {parts} binding parts",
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

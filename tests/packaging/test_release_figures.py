"""The release's figures outside the generator: the one reader of the
release's table for Python (tooling/release_figures.py) reads it whole, and
every figure the docs state in prose is the table's."""

import re
import tomllib

import pytest

from support import REPO
from tooling import release_figures as release


def test_a_figure_the_table_lacks_is_an_error_that_names_the_table():
    with pytest.raises(release.FigureError, match=re.escape(f"{release.TABLE}: no figure no_such_figure")):
        release.figure("no_such_figure")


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

"""Every icon's svg text, read from the module, is well-formed SVG and is
painted by a real renderer, librsvg's rsvg-convert.

All icons are drawn in one run: a sheet places each icon's own markup as a
nested <svg> in a cell of its own (a nested svg clips to its cell), and each
cell must have painted pixels. One cell stays empty and must stay clear, so
the cell check is seen to work. A few icons are also drawn on their own,
coloured through a CSS stylesheet, as a page would colour them."""

import shutil
import xml.etree.ElementTree as ET

import pytest

from png_rgba import read_rgba
from support import run
from tooling import release_figures as release

SVG_NS = "http://www.w3.org/2000/svg"
CELL = 24
COLUMNS = 48

pytestmark = pytest.mark.skipif(shutil.which("rsvg-convert") is None,
                                reason="rsvg-convert (librsvg2-bin) is not installed; scripts/setup.sh installs it")


@pytest.fixture(scope="module")
def icons(gfp):
    return [(name, getattr(gfp, name)) for name in gfp.__all__[2:]]


def test_every_svg_is_one_path_in_its_view_box(icons):
    problems = []
    for name, icon in icons:
        try:
            root = ET.fromstring(icon.svg)
        except ET.ParseError as error:
            problems.append(f"{name}: {error}")
            continue
        paths = list(root)
        if (root.tag != f"{{{SVG_NS}}}svg" or root.get("viewBox") != f"0 0 {icon.width} {icon.height}"
                or len(paths) != 1 or paths[0].tag != f"{{{SVG_NS}}}path"
                or paths[0].get("fill") != "currentColor" or not paths[0].get("d")):
            problems.append(f"{name}: unexpected structure {ET.tostring(root)[:120]!r}")
    assert len(icons) == release.ENTRIES
    assert problems == []


def cell_alpha(rows, index):
    """The alpha values of sheet cell `index`, row by row."""
    x, y = (index % COLUMNS) * CELL, (index // COLUMNS) * CELL
    return [row[4 * x + 3:4 * (x + CELL):4] for row in rows[y:y + CELL]]


def test_every_icon_paints_pixels_on_a_sheet(icons, tmp_path):
    cells = len(icons) + 1  # the last cell is left empty
    rows_of_cells = -(-cells // COLUMNS)
    width, height = COLUMNS * CELL, rows_of_cells * CELL
    parts = [f'<svg xmlns="{SVG_NS}" width="{width}" height="{height}">']
    for index, (_, icon) in enumerate(icons):
        assert icon.svg.startswith("<svg ")
        x, y = (index % COLUMNS) * CELL, (index // COLUMNS) * CELL
        parts.append(f'<svg x="{x}" y="{y}" width="{CELL}" height="{CELL}" ' + icon.svg[len("<svg "):])
    parts.append("</svg>")
    sheet = tmp_path / "sheet.svg"
    sheet.write_text("\n".join(parts), encoding="utf-8")
    png = tmp_path / "sheet.png"

    result = run(["rsvg-convert", "--format", "png", "--output", png, sheet], timeout=300)
    assert result.returncode == 0, result.stderr

    got_width, got_height, rows = read_rgba(png.read_bytes())
    assert (got_width, got_height) == (width, height)
    blank = [name for index, (name, _) in enumerate(icons)
             if not any(any(line) for line in cell_alpha(rows, index))]
    assert blank == []
    assert not any(any(line) for line in cell_alpha(rows, len(icons))), "the empty cell was painted"


@pytest.mark.parametrize("name", ["SOLID_0", "REGULAR_BOOKMARK", "BRANDS_42_GROUP", "SOLID_Z"])
def test_an_icon_on_its_own_takes_its_colour_from_css(gfp, name, tmp_path):
    icon = getattr(gfp, name)
    source, png, css = tmp_path / "icon.svg", tmp_path / "icon.png", tmp_path / "style.css"
    source.write_text(icon.svg, encoding="utf-8")
    css.write_text("svg { color: #c81e1e; }\n", encoding="utf-8")
    result = run(["rsvg-convert", "--width", 64, "--height", 64, "--keep-aspect-ratio",
                  "--stylesheet", css, "--output", png, source])
    assert result.returncode == 0, result.stderr
    _, _, rows = read_rgba(png.read_bytes())
    pixels = [row[i:i + 4] for row in rows for i in range(0, len(row), 4)]
    opaque = [pixel for pixel in pixels if pixel[3] == 255]
    assert opaque, "nothing fully painted"
    assert {tuple(pixel[:3]) for pixel in opaque} == {(0xc8, 0x1e, 0x1e)}
    # The path fills only part of its box: some pixels stay clear.
    assert any(pixel[3] == 0 for pixel in pixels)

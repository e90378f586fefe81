"""The release's figures for Python code, read with the json module from
their one source, catalogue/release.json, so the tests, the benchmark's
report and the checks of the docs state no figure of their own.

    scripts/release_figures.py [NAME...]    prints each top-level figure (all by default)
"""

import json
import sys
from pathlib import Path
from typing import Any, NamedTuple, Sequence, Union

TABLE = Path(__file__).resolve().parents[1] / "catalogue" / "release.json"


class FigureError(LookupError):
    pass


def read(path: Union[str, Path]) -> dict[str, Any]:
    """The figures of the table at `path`: a JSON object."""
    try:
        figures = json.loads(Path(path).read_text(encoding="utf-8"))
    except json.JSONDecodeError as error:
        raise FigureError(f"{path}:{error.lineno}: error: not JSON: {error.msg}") from None
    if not isinstance(figures, dict):
        raise FigureError(f"{path}: error: the figures are not a JSON object")
    return figures


_FIGURES = read(TABLE)

# The order of the families in every per-family list of the table.
FAMILIES = ("solid", "regular", "brands")


class Part(NamedTuple):
    """One lookup part: its entries, per family, and its first and last key."""
    entries: int
    per_family: dict[str, int]
    first: str
    last: str


def figure(name: str) -> Any:
    """The top-level figure `name` of the release's table."""
    if name not in _FIGURES:
        raise FigureError(f"{TABLE}: no figure {name}")
    return _FIGURES[name]


def _per_family(values: Sequence[int]) -> dict[str, int]:
    if len(values) != len(FAMILIES):
        raise FigureError(f"{TABLE}: {values} is not one figure per family")
    return dict(zip(FAMILIES, values))


ENTRIES: int = figure("entries")
PER_FAMILY = _per_family(figure("per_family"))
SVG_BYTES = figure("svg_bytes")
SHORTEST_SVG = figure("shortest_svg")["bytes"]
SHORTEST_KEY = figure("shortest_svg")["key"]
LONGEST_SVG = figure("longest_svg_bytes")
MIN_KEY_BYTES = figure("row_rules")["min_key_bytes"]
MAX_KEY_BYTES = figure("row_rules")["max_key_bytes"]
PARTS = [Part(part["entries"], _per_family(part["per_family"]), part["first"], part["last"])
         for part in figure("parts")]
FIRST_KEY = PARTS[0].first
LAST_KEY = PARTS[-1].last
# The module's __all__: get_icon, Icon and a constant per entry.
ALL_NAMES: int = ENTRIES + 2


def main(argv: Sequence[str]) -> int:
    names = argv or [name for name in _FIGURES if name != "about"]
    try:
        for name in names:
            print(f"{name}\t{json.dumps(figure(name))}")
    except FigureError as error:
        print(error, file=sys.stderr)
        return 1
    return 0

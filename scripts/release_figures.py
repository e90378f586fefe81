"""The release's figures for Python code: read from the one table of them,
the generator's catalogue/generator/catalogue_gen/release.hpp, so the tests,
the benchmark's report and the checks of the docs state no figure of their
own. It reads the `inline constexpr` definitions whose values are literals
(integers, strings, and braced lists of them); a name the table does not
define, or defines by an expression, is an error when asked for.

    release_figures.py [NAME...]    prints each figure (all literal ones by default)
"""

import re
import sys
from collections import namedtuple
from pathlib import Path

TABLE = Path(__file__).resolve().parents[1] / "catalogue" / "generator" / "catalogue_gen" / "release.hpp"

_STRING = r'"(?:[^"\\\n]|\\.)*"'
_COMMENT_OR_STRING = re.compile(rf'{_STRING}|//[^\n]*|/\*.*?\*/', re.S)
_DEFINITION = re.compile(rf'\binline\s+constexpr\s+([^=;]*?)\s*\b([A-Za-z_]\w*)\s*=\s*((?:{_STRING}|[^;"])*);')
_TOKEN = re.compile(rf'\s*(?:({_STRING})|([0-9][0-9\']*)(?:[uU]?[lL]{{0,2}})(?![\w.])|([{{}},]))')
_ARRAY_SIZE = re.compile(r"^std::array<.*,\s*([0-9]+)>$")


class FigureError(LookupError):
    pass


class _NotLiteral:
    def __init__(self, text):
        self.text = text


def _value(text):
    """A literal initialiser as Python: int, str, or a list of values; a
    _NotLiteral for anything else."""
    position, stack = 0, [[]]
    text = text.strip()
    while position < len(text):
        match = _TOKEN.match(text, position)
        if not match:
            return _NotLiteral(text)
        position = match.end()
        string, number, punctuation = match.groups()
        if string is not None:
            stack[-1].append(re.sub(r"\\(.)", r"\1", string[1:-1]))
        elif number is not None:
            stack[-1].append(int(number.replace("'", "")))
        elif punctuation == "{":
            stack.append([])
        elif punctuation == "}":
            if len(stack) == 1:
                return _NotLiteral(text)
            done = stack.pop()
            stack[-1].append(done)
        # A comma only separates.
    if len(stack) != 1 or len(stack[0]) != 1:
        return _NotLiteral(text)
    return stack[0][0]


def parse(text, source="release.hpp"):
    """Every `inline constexpr` definition of `text`: name -> value (a
    _NotLiteral where the value is an expression)."""
    bare = _COMMENT_OR_STRING.sub(lambda m: m.group(0) if m.group(0).startswith('"') else " ", text)
    figures = {}
    for declared, name, initialiser in _DEFINITION.findall(bare):
        value = _value(initialiser)
        size = _ARRAY_SIZE.match(declared)
        if size and isinstance(value, list):
            count = int(size.group(1))
            # A std::array of structs is written with a second pair of braces.
            if len(value) == 1 and isinstance(value[0], list) and len(value[0]) == count != 1:
                value = value[0]
            if len(value) != count:
                raise FigureError(f"{source}: {name} has {len(value)} values, its type {declared} holds {count}")
        if name in figures:
            raise FigureError(f"{source}: {name} is defined twice")
        figures[name] = value
    return figures


def figure(name, figures=None, source=None):
    """The value of `name` in the release's table (or in `figures`)."""
    if figures is None:
        figures, source = _FIGURES, TABLE
    if name not in figures:
        raise FigureError(f"{source or 'release.hpp'}: no `inline constexpr` {name}")
    value = figures[name]
    if isinstance(value, _NotLiteral):
        raise FigureError(f"{source or 'release.hpp'}: {name} is not a literal: {value.text}")
    return value


_FIGURES = parse(TABLE.read_text(encoding="utf-8"), str(TABLE))

# The order of the families in every per-family list of the table.
FAMILIES = ("solid", "regular", "brands")
Part = namedtuple("Part", "entries per_family first last")


def _per_family(values):
    if len(values) != len(FAMILIES):
        raise FigureError(f"{TABLE}: {values} is not one figure per family")
    return dict(zip(FAMILIES, values))


ENTRIES = figure("entries")
PER_FAMILY = _per_family(figure("expected_per_family"))
SVG_BYTES = figure("expected_svg_bytes")
SHORTEST_SVG = figure("expected_shortest_svg")
SHORTEST_KEY = figure("expected_shortest_key")
LONGEST_SVG = figure("expected_longest_svg")
MIN_KEY_BYTES = figure("min_key_bytes")
MAX_KEY_BYTES = figure("max_key_bytes")
PARTS = [Part(entries, _per_family(per_family), first, last)
         for entries, per_family, first, last in figure("parts")]
FIRST_KEY = PARTS[0].first
LAST_KEY = PARTS[-1].last
# The module's __all__: get_icon, Icon and a constant per entry.
ALL_NAMES = ENTRIES + 2


def main(argv):
    names = argv or [name for name, value in _FIGURES.items() if not isinstance(value, _NotLiteral)]
    try:
        for name in names:
            print(f"{name}\t{figure(name)}")
    except FigureError as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

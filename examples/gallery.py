"""Writes the page of every icon of glyphora_free_pack that glyphora_web
makes, and the folder it goes in: every icon with its constant name and key,
grouped by family, with a search box, a family filter, a colour picker and a
size slider. A click or Enter on an icon opens its panel: the icon large,
its key, family, label and size, each way to write it (the Python constant,
get_icon, the Django and Jinja tags, the SVG markup) with a copy button,
and a download of its SVG. The address keeps the search, the family and
the picked icon (#q=arrow&family=solid&icon=solid/arrow-down); nothing is
fetched. The same as `python -m glyphora_web gallery OUTPUT.html`.

    python gallery.py [OUTPUT.html]      (default: gallery.html)

From a clone, glyphora_web is taken from companion/ when it is not installed.
"""

import sys
from pathlib import Path

try:
    import glyphora_web
except ImportError:
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "companion"))
    import glyphora_web  # noqa: F401
from glyphora_web import __main__ as command


def main(argv):
    if len(argv) > 2:
        print("usage: gallery.py [OUTPUT.html]", file=sys.stderr)
        return 2
    return command.main(["gallery", argv[1] if len(argv) > 1 else "gallery.html"])


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""Looks an icon up by its key, prints it and writes its SVG to a file.

    python show_icon.py [KEY [OUTPUT.svg]]

KEY is "family/slug", for example "solid/bookmark" (the default).
"""

import platform
import sys

import glyphora_free_pack as icons


def main(argv):
    key = argv[1] if len(argv) > 1 else "solid/bookmark"
    output = argv[2] if len(argv) > 2 else key.replace("/", "-") + ".svg"

    print(f"{sys.implementation.name} {platform.python_version()} on {platform.machine()}: "
          f"{len(icons.__all__) - 2} icons in glyphora_free_pack")
    icon = icons.get_icon(key)
    if icon is None:
        print(f"no icon has the key {key!r}", file=sys.stderr)
        return 1
    print(repr(icon))
    for field in ("family", "slug", "label", "width", "height", "last_modified"):
        print(f"  {field:14} {getattr(icon, field)!r}")
    print(f"  {'svg':14} {len(icon.svg)} characters")
    constant = f"{icon.family.upper()}_{icon.slug.upper().replace('-', '_')}"
    print(f"  also reachable as glyphora_free_pack.{constant}")

    with open(output, "w", encoding="ascii") as file:
        file.write(icon.svg + "\n")
    print(f"wrote {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""The size of a page of 200 icons written inline, and written as <use>s
of one sprite of the icons it uses: 200 icons of 20 kinds (10 of each),
where the sprite pays, and 200 different icons, where it does not, each
with the same options, through glyphora_web.

    python sprite_size.py
"""

import sys

from loopback_server import HOST  # noqa: F401  (it finds glyphora_web in a clone)

import glyphora_web

COUNT, KINDS = 200, 20


def sizes(keys):
    """(bytes inline, bytes as <use>s and their sprite) of the icons `keys`."""
    settings = glyphora_web.Settings(default_class="icon")
    inline = "".join(glyphora_web.icon_svg(key, settings, size=24) for key in keys)
    sheet = glyphora_web.SpriteSheet(settings)
    used = "".join(sheet.use(key, size=24) for key in keys) + sheet.sprite()
    return len(inline.encode()), len(used.encode())


def main():
    # Every 10th solid icon, so that the kinds are of every length of path.
    kinds = glyphora_web.keys("solid")[::10][:KINDS]
    inline, used = sizes(kinds * (COUNT // KINDS))
    print(f"icons: {COUNT} of {KINDS} kinds")
    print(f"inline <svg>: {inline} bytes")
    print(f"<use> and a sprite: {used} bytes")
    inline, used = sizes(glyphora_web.keys("solid")[::7][:COUNT])
    print(f"{COUNT} different icons, inline <svg>: {inline} bytes")
    print(f"{COUNT} different icons, <use> and a sprite: {used} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The command line of glyphora_web:

    python -m glyphora_web search TEXT [--family F] [--limit N]   keys and labels, best first
    python -m glyphora_web keys [--family F]                      every key, in catalogue order
    python -m glyphora_web svg KEY [--size S] [--label L] [--class C]   an icon's <svg> on standard output
    python -m glyphora_web sprite OUTPUT.svg KEY...               a sprite file of those icons
    python -m glyphora_web gallery OUTPUT.html                    the page of every icon

A file is written whole or not at all, with the folder it goes in, with
the mode the umask gives a new file (or the mode of the file it replaces).
An unknown key or bad option is an error on standard error, exit status 1;
a search that finds nothing exits with 1 too. A closed standard output
(`keys | head -1`) ends the command quietly with status 1; a SIGTERM or
SIGINT removes the file being written and ends it as that signal does."""

from __future__ import annotations

import argparse
import os
import signal
import sys
from typing import Optional, Sequence

import glyphora_free_pack

from . import catalogue, gallery
from .catalogue import FAMILIES
from .files import Interrupted, write_file
from .markup import DEFAULT, UnknownIcon, icon_svg, sprite


def parser() -> argparse.ArgumentParser:
    top = argparse.ArgumentParser(prog="python -m glyphora_web", description="The icons of glyphora_free_pack.")
    commands = top.add_subparsers(dest="command", required=True)
    found = commands.add_parser("search", help="keys whose key, slug or label match TEXT, best first")
    found.add_argument("text", nargs="+")
    found.add_argument("--family", choices=FAMILIES)
    found.add_argument("--limit", type=int, default=20, help="at most this many (default 20; 0: all)")
    listed = commands.add_parser("keys", help="every key, in catalogue order")
    listed.add_argument("--family", choices=FAMILIES)
    svg = commands.add_parser("svg", help="an icon's <svg> element")
    svg.add_argument("key")
    svg.add_argument("--size", help="pixels or one CSS length")
    svg.add_argument("--label", help="an accessible name")
    svg.add_argument("--class", dest="css_class", help="CSS classes")
    sheet = commands.add_parser("sprite", help="a sprite file of <symbol>s for <use href='FILE#icon-family-slug'>")
    sheet.add_argument("output")
    sheet.add_argument("keys", nargs="+")
    page = commands.add_parser("gallery", help="the page of every icon")
    page.add_argument("output")
    return top


def _end_by_signal(signum: int) -> int:
    """Ends the process as `signum` ends it when nothing catches it."""
    sys.stdout.flush()
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)
    return 128 + signum  # where the signal does not end the process


def main(argv: Optional[Sequence[str]] = None) -> int:
    try:
        return _run(argv)
    except BrokenPipeError:
        # The reader went away (| head): nothing more is written, and the
        # output left in the buffer is dropped, not reported at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    except Interrupted as stopped:
        return _end_by_signal(stopped.signum)
    except KeyboardInterrupt:
        return _end_by_signal(signal.SIGINT)


def _run(argv: Optional[Sequence[str]]) -> int:
    options = parser().parse_args(argv)
    try:
        if options.command == "search":
            keys = catalogue.search(" ".join(options.text), family=options.family, limit=options.limit or None)
            if not keys:
                print(f"glyphora_web: no icon matches {' '.join(options.text)!r}", file=sys.stderr)
                return 1
            for key in keys:
                icon = glyphora_free_pack.get_icon(key)
                assert icon is not None
                print(f"{key}\t{icon.label}")
        elif options.command == "keys":
            print("\n".join(catalogue.keys(options.family)))
        elif options.command == "svg":
            size: object = options.size
            if isinstance(size, str) and size.isdigit():
                size = int(size)
            extra = {"class": options.css_class} if options.css_class else {}
            print(icon_svg(options.key, DEFAULT, size=size, label=options.label, **extra))
        elif options.command == "sprite":
            text: str = sprite(options.keys, DEFAULT, standalone=True)
            write_file(options.output, text)
            print(f"wrote {options.output}: {len(options.keys)} icons, {len(text.encode())} bytes")
        else:
            text = gallery.page()
            write_file(options.output, text)
            print(f"wrote {options.output}: {len(catalogue.entries())} icons, {len(text.encode())} bytes")
    except (UnknownIcon, TypeError, ValueError) as error:
        print(f"glyphora_web: error: {error}", file=sys.stderr)
        return 1
    except BrokenPipeError:
        raise
    except OSError as error:
        print(f"{getattr(options, 'output', 'glyphora_web')}: error: cannot write: {error.strerror or error}",
              file=sys.stderr)
        return 1
    sys.stdout.flush()  # here, where a closed pipe is still caught
    return 0


if __name__ == "__main__":
    sys.exit(main())

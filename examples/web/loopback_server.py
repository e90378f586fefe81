"""Serving on 127.0.0.1 only, for a set time: the command line and the
serve loop that the demo servers (Jinja, Flask, Django) share.

    options = parse_options("Serves ... for a while.", argv)
    with SomeServer((HOST, options.port), Handler) as server:
        return serve_for(server, options.seconds)
"""

import argparse
import sys
import threading
from pathlib import Path

HOST = "127.0.0.1"
# The demos' Content-Security-Policy: nothing but their stylesheet and
# images of their own origin (a sprite file that <use href="/static/icons.svg#...">
# points at is fetched as an image), no script and no inline style (an
# icon's size is its width and height attributes).
POLICY = "default-src 'none'; style-src 'self'; img-src 'self'"

# The demos use the installed glyphora_web, or in a clone the one in
# companion/.
try:
    import glyphora_web  # noqa: F401
except ImportError:
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "companion"))


def parse_options(description, argv):
    """--port (0: any free one, default 8000) and --seconds (default 300,
    at most a day); anything else is a usage error."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--port", type=int, default=8000, help=f"port on {HOST} (0: any free one)")
    parser.add_argument("--seconds", type=float, default=300, help="stop after this long (default 300)")
    options = parser.parse_args(argv[1:])
    if not 0 <= options.port <= 65535 or not 0 < options.seconds <= 86400:
        parser.error("--port must be 0 to 65535 and --seconds more than 0 and at most 86400")
    return options


def serve_for(server, seconds):
    """Serves until `seconds` have passed (or Ctrl-C), printing the address
    first and "stopped" last; returns the exit status."""
    stopper = threading.Timer(seconds, server.shutdown)
    stopper.daemon = True
    stopper.start()
    print(f"serving http://{HOST}:{server.server_address[1]}/ for {seconds:g} s", flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        stopper.cancel()
    print("stopped", flush=True)
    return 0

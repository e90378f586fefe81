"""The Django demo: a page of icons written by the {% icon %} tag
(demo/templatetags/glyphora_icons.py), served on 127.0.0.1 only with the
debug page off, until it stops by itself.

    python serve.py [--port PORT] [--seconds SECONDS]

  /                          a page of icons: decorative ones beside text,
                             named ones, coloured by the text around them
  /?icon=FAMILY/SLUG         one icon, big; &label=TEXT names it

PORT 0 takes a free port. The first line on standard output is the address,
"serving http://127.0.0.1:PORT/ for SECONDS s". A key that no icon has
answers 404 with a page that says "no icon has the key '...'". Needs
Debian's python3-django (Django 3.2) and the module on the path.
"""

import argparse
import os
import sys
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
HOST = "127.0.0.1"
# The project (demo/) and the markup helper that the tag shares with the
# Jinja2 recipe (../icon_markup.py).
sys.path[:0] = [str(HERE), str(HERE.parent)]
os.environ["DJANGO_SETTINGS_MODULE"] = "demo.settings"


def main(argv):
    parser = argparse.ArgumentParser(description="Serves the Django demo on 127.0.0.1 for a while.")
    parser.add_argument("--port", type=int, default=8000, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--seconds", type=float, default=300, help="stop after this long (default 300)")
    options = parser.parse_args(argv[1:])
    if not 0 <= options.port <= 65535 or not 0 < options.seconds <= 86400:
        parser.error("--port must be 0 to 65535 and --seconds more than 0 and at most 86400")

    from django.core.servers.basehttp import ThreadedWSGIServer, WSGIRequestHandler
    from django.core.wsgi import get_wsgi_application

    application = get_wsgi_application()  # sets Django up: a bad setting fails here, before serving
    with ThreadedWSGIServer((HOST, options.port), WSGIRequestHandler) as server:
        server.set_app(application)
        stopper = threading.Timer(options.seconds, server.shutdown)
        stopper.daemon = True
        stopper.start()
        print(f"serving http://{HOST}:{server.server_address[1]}/ for {options.seconds:g} s", flush=True)
        try:
            server.serve_forever(poll_interval=0.2)
        except KeyboardInterrupt:
            pass
        finally:
            stopper.cancel()
    print("stopped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

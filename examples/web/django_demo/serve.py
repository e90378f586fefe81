"""The Django demo: a page of icons written by glyphora_web's {% icon %}
tag (the app glyphora_web.django in INSTALLED_APPS), served on 127.0.0.1
only with the debug page off, until it stops by itself.

    python serve.py [--port PORT] [--seconds SECONDS]

  /                          a page of icons: decorative ones beside text,
                             named ones, coloured by the text around them
  /?icon=FAMILY/SLUG         one icon, big; &label=TEXT names it

PORT 0 takes a free port. The first line on standard output is the address,
"serving http://127.0.0.1:PORT/ for SECONDS s". A key that no icon has
answers 404 with a page that says "no icon has the key '...'". Needs
Django (3.2, 4.2 or 5.2) and the module on the path.
"""

import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The project (demo/) and the serve loop the demos share (../loopback_server.py).
sys.path[:0] = [str(HERE), str(HERE.parent)]
os.environ["DJANGO_SETTINGS_MODULE"] = "demo.settings"

from loopback_server import HOST, parse_options, serve_for  # noqa: E402 (after the path)


def main(argv):
    options = parse_options("Serves the Django demo on 127.0.0.1 for a while.", argv)

    from django.core.servers.basehttp import ThreadedWSGIServer, WSGIRequestHandler
    from django.core.wsgi import get_wsgi_application

    application = get_wsgi_application()  # sets Django up: a bad setting fails here, before serving
    with ThreadedWSGIServer((HOST, options.port), WSGIRequestHandler) as server:
        server.set_app(application)
        return serve_for(server, options.seconds)

if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""A tiny web server whose Jinja2 pages show icons through glyphora_web
(glyphora_web.jinja.install). It listens on 127.0.0.1 only and stops by
itself. flask_app.py serves the same pages with Flask.

    python serve.py [--port PORT] [--seconds SECONDS]

  /                      a page of icons: decorative ones beside text, named
                         ones, coloured by the text around them
  /icon/FAMILY/SLUG      one icon, big; ?label=TEXT names it
  /style.css             the stylesheet that sizes the icons

PORT 0 takes a free port. The first line on standard output is the address,
"serving http://127.0.0.1:PORT/ for SECONDS s". A page is rendered whole
before anything is sent: a key that no icon has (UnknownIcon) answers 404
with a page that says "no icon has the key '...'" (and the closest keys),
any other failure 500. Needs Debian's python3-jinja2.
"""

import sys
import traceback
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, unquote, urlsplit

from loopback_server import HOST, POLICY, parse_options, serve_for  # first: it finds glyphora_web in a clone

from jinja2 import Environment, FileSystemLoader

import glyphora_web.jinja

HERE = Path(__file__).resolve().parent
STYLE = (HERE / "style.css").read_bytes()
environment = Environment(loader=FileSystemLoader(HERE / "templates"),
                          autoescape=True, trim_blocks=True, lstrip_blocks=True)
glyphora_web.jinja.install(environment, default_class="icon")


def render(path, query):
    """(status, page) for a request path."""
    try:
        if path == "/":
            return HTTPStatus.OK, environment.get_template("page.html").render(engine="Jinja2")
        if path.startswith("/icon/"):
            key = path[len("/icon/"):]
            label = query.get("label", [None])[0]
            return HTTPStatus.OK, environment.get_template("icon.html").render(key=key, label=label)
        return HTTPStatus.NOT_FOUND, error_page("Not found", f"nothing is served at {path}")
    except glyphora_web.UnknownIcon as error:
        return HTTPStatus.NOT_FOUND, error_page("Unknown icon", str(error))


def error_page(title, message):
    return environment.get_template("error.html").render(title=title, message=message)


class Handler(BaseHTTPRequestHandler):
    timeout = 10  # seconds a connection may stay silent

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/style.css":
            self.send(HTTPStatus.OK, "text/css; charset=utf-8", STYLE)
            return
        try:
            status, page = render(unquote(parts.path), parse_qs(parts.query))
        except Exception:
            traceback.print_exc()
            status, page = HTTPStatus.INTERNAL_SERVER_ERROR, "<!DOCTYPE html><title>Server error</title><h1>Server error</h1>"
        self.send(status, "text/html; charset=utf-8", page.encode("utf-8"))

    def send(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        self.wfile.write(body)


def main(argv):
    options = parse_options("Serves pages with icons on 127.0.0.1 for a while.", argv)
    with ThreadingHTTPServer((HOST, options.port), Handler) as server:
        return serve_for(server, options.seconds)

if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""The pages of serve.py, served by Flask: glyphora_web is registered on
the app's Jinja environment in one line, and the templates are the same.
It listens on 127.0.0.1 only and stops by itself.

    python flask_app.py [--port PORT] [--seconds SECONDS]

  /                      a page of icons
  /icon/FAMILY/SLUG      one icon, big; ?label=TEXT names it
  /style.css             the stylesheet

A key that no icon has answers 404 with the page that names it. Needs
Debian's python3-flask.
"""

import sys
from pathlib import Path

from loopback_server import HOST, POLICY, parse_options, serve_for  # first: it finds glyphora_web in a clone

from flask import Flask, render_template, request, send_file
from werkzeug.serving import make_server

import glyphora_web.jinja

HERE = Path(__file__).resolve().parent
app = Flask(__name__, template_folder=str(HERE / "templates"), static_folder=None)
glyphora_web.jinja.install(app.jinja_env, default_class="icon")


@app.route("/")
def page():
    return render_template("page.html", engine="Flask")


@app.route("/icon/<path:key>")
def one_icon(key):
    return render_template("icon.html", key=key, label=request.args.get("label"))


@app.route("/style.css")
def style():
    return send_file(HERE / "style.css", mimetype="text/css")


@app.errorhandler(glyphora_web.UnknownIcon)
def unknown_icon(error):
    return render_template("error.html", title="Unknown icon", message=str(error)), 404


@app.errorhandler(404)
def not_found(error):
    return render_template("error.html", title="Not found", message=f"nothing is served at {request.path}"), 404


@app.after_request
def headers(response):
    response.headers["Content-Security-Policy"] = POLICY
    response.headers["X-Content-Type-Options"] = "nosniff"
    return response


def main(argv):
    options = parse_options("Serves the Flask demo on 127.0.0.1 for a while.", argv)
    server = make_server(HOST, options.port, app, threaded=True)
    try:
        return serve_for(server, options.seconds)
    finally:
        server.server_close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))

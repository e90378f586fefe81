from pathlib import Path

from django.http import HttpResponse
from django.shortcuts import render
from django.template.loader import render_to_string

from glyphora_web import UnknownIcon

# The stylesheet of the Jinja2 and Flask demos, which this page shares.
STYLE = (Path(__file__).resolve().parents[2] / "style.css").read_bytes()


def icons(request):
    """The page of icons; with ?icon=FAMILY/SLUG that icon, big, named by
    ?label=TEXT or else by its own label. The page is rendered whole before
    anything is sent: a requested key that no icon has answers 404 with a
    page that names it; a key that the template itself writes wrong is a
    fault of the page and answers 500."""
    key = request.GET.get("icon")
    label = request.GET.get("label") or None
    try:
        page = render_to_string("page.html", {"key": key, "label": label, "stars": range(1, 6)}, request)
    except UnknownIcon as error:
        if key is None or error.key != key:
            raise
        return render(request, "404.html", {"message": str(error)}, status=404)
    return HttpResponse(page)


def style(request):
    return HttpResponse(STYLE, content_type="text/css; charset=utf-8")


def content_security_policy(get_response):
    """The demos' policy (loopback_server.POLICY)."""
    from loopback_server import POLICY  # beside the demos, which serve.py puts on the path

    def middleware(request):
        response = get_response(request)
        response["Content-Security-Policy"] = POLICY
        return response
    return middleware

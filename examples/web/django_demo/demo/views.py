from django.http import HttpResponse
from django.shortcuts import render
from django.template.loader import render_to_string

from icon_markup import UnknownIcon


def icons(request):
    """The page of icons; with ?icon=FAMILY/SLUG that icon, big, named by
    ?label=TEXT or else by its own label. The page is rendered whole before
    anything is sent: a requested key that no icon has answers 404 with a
    page that names it; a key that the template itself writes wrong is a
    fault of the page and answers 500."""
    key = request.GET.get("icon")
    label = request.GET.get("label") or None
    try:
        page = render_to_string("page.html", {"key": key, "label": label}, request)
    except UnknownIcon as error:
        if key is None or error.key != key:
            raise
        return render(request, "404.html", {"message": str(error)}, status=404)
    return HttpResponse(page)

"""The icons of glyphora_free_pack in web pages.

    from glyphora_web import icon_svg, search
    icon_svg("solid/bookmark", label="Saved", size=24, data_controller="menu")
    search("bookmark")                         # ['solid/bookmark', 'regular/bookmark', ...]

Django: add "glyphora_web.django" to INSTALLED_APPS and {% load glyphora_icons %}.
Jinja (and Flask): glyphora_web.jinja.install(environment).
Command line: python -m glyphora_web search|keys|svg|sprite|gallery."""

from .catalogue import FAMILIES, keys, search, suggestions
from .markup import Html, Settings, SpriteSheet, UnknownIcon, attribute_name, icon_svg, icon_use, sprite

__all__ = ["FAMILIES", "Html", "Settings", "SpriteSheet", "UnknownIcon", "attribute_name", "icon_svg",
           "icon_use", "keys", "search", "sprite", "suggestions"]

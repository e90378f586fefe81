"""Icons in Jinja templates (and so in Flask, whose templates are Jinja's).

    from glyphora_web.jinja import install
    install(environment, default_class="icon")        # Flask: install(app.jinja_env)

    {{ icon("solid/bookmark") }}                          decorative: aria-hidden
    {{ icon("solid/bookmark", label="Saved", size=24) }}  named, 24 x 24
    {{ icon("brands/github", class="big", data_x="1") }}  any attribute
    {{ icon_use("solid/star") }} ... {{ icon_sprite() }}  <use> of a sprite of the page's icons

The options are glyphora_web.markup's, the settings those of
glyphora_web.Settings. A variable that is not defined, given as the key,
raises UnknownIcon naming it."""

from __future__ import annotations

import weakref
from typing import Any, Optional

from jinja2 import Environment, Undefined, pass_context
from jinja2.runtime import Context

from .markup import Html, Settings, SpriteSheet, icon_svg, sprite

_sheets: "weakref.WeakKeyDictionary[Context, SpriteSheet]" = weakref.WeakKeyDictionary()


def _key(key: object) -> tuple[object, Optional[str]]:
    if isinstance(key, Undefined):
        return "", str(getattr(key, "_undefined_name", None) or "?")
    return key, None


def install(environment: Environment, *, default_class: str = "", missing: str = "raise",
            fallback: Optional[str] = None, sprite_url: str = "") -> Environment:
    """Adds the globals icon, icon_use and icon_sprite to `environment`
    (the settings checked now) and returns it."""
    settings = Settings(default_class, missing, fallback, sprite_url)

    def icon(key: object, **options: Any) -> Html:
        key, variable = _key(key)
        return icon_svg(key, settings, variable=variable, **options)

    def sheet(context: Context) -> SpriteSheet:
        # The icons of one render: its template, the templates it extends
        # and their blocks share its context.
        found = _sheets.get(context)
        if found is None:
            found = _sheets[context] = SpriteSheet(settings)
        return found

    @pass_context
    def icon_use(context: Context, key: object, **options: Any) -> Html:
        key, variable = _key(key)
        return sheet(context).use(key, variable=variable, **options)

    @pass_context
    def icon_sprite(context: Context, *keys: str) -> Html:
        """The sprite of the icons icon_use wrote so far in this render, and
        of `keys`."""
        return sprite([*sheet(context).keys, *keys], settings)

    environment.globals.update(icon=icon, icon_use=icon_use, icon_sprite=icon_sprite)
    return environment

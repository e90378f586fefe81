"""Icons in Jinja templates (and so in Flask, whose templates are Jinja's).

    from glyphora_web.jinja import install
    install(environment, default_class="icon")        # Flask: install(app.jinja_env)

    {{ icon("solid/bookmark") }}                          decorative: aria-hidden
    {{ icon("solid/bookmark", label="Saved", size=24) }}  named, 24 x 24
    {{ icon("brands/github", class="big", data_x="1") }}  any attribute
    {{ icon_use("solid/star") }} ... {{ icon_sprite() }}  <use> of a sprite of the page's icons

The options are glyphora_web.markup's, the settings those of
glyphora_web.Settings. A variable that is not defined, given as the key,
raises UnknownIcon naming it.

A page's sprite is the render's: install() makes the environment's
templates note each render (render, render_async, generate and stream),
and every icon_use of that render reaches one sprite, whether it runs in
the template itself, one it extends or includes, a block or a macro
imported from another template. Nothing is carried from one render to the
next."""

from __future__ import annotations

import contextvars
import weakref
from typing import Any, Iterator, Optional

from jinja2 import Environment, Undefined, pass_context
from jinja2.runtime import Context

from .markup import Html, Settings, SpriteSheet, icon_svg, sprite

# The sprite sheets of the render under way, one per install().
_render: "contextvars.ContextVar[Optional[dict[object, SpriteSheet]]]" = contextvars.ContextVar(
    "glyphora_web.jinja.render", default=None)
# A context rendered by other means than a template's methods (its root
# render function called directly) keeps a sheet of its own.
_sheets: "weakref.WeakKeyDictionary[Context, dict[object, SpriteSheet]]" = weakref.WeakKeyDictionary()


def _key(key: object) -> tuple[object, Optional[str]]:
    if isinstance(key, Undefined):
        return "", str(getattr(key, "_undefined_name", None) or "?")
    return key, None


class _Rendering:
    """The template methods that render, each making its render's sheets."""

    def render(self, *args: Any, **kwargs: Any) -> str:
        token = _render.set({})
        try:
            return super().render(*args, **kwargs)  # type: ignore[misc, no-any-return]
        finally:
            _render.reset(token)

    async def render_async(self, *args: Any, **kwargs: Any) -> str:
        token = _render.set({})
        try:
            return await super().render_async(*args, **kwargs)  # type: ignore[misc, no-any-return]
        finally:
            _render.reset(token)

    def generate(self, *args: Any, **kwargs: Any) -> Iterator[str]:
        # A generator runs in its caller's context between its steps: each
        # step is one of this render's.
        sheets: dict[object, SpriteSheet] = {}
        steps = super().generate(*args, **kwargs)  # type: ignore[misc]
        while True:
            token = _render.set(sheets)
            try:
                part = next(steps)
            except StopIteration:
                return
            finally:
                _render.reset(token)
            yield part


def _noting_renders(environment: Environment) -> None:
    base = environment.template_class
    if not issubclass(base, _Rendering):
        environment.template_class = type(f"Glyphora{base.__name__}", (_Rendering, base), {})
        if environment.cache is not None:
            environment.cache.clear()  # templates loaded before come again as the new class


def install(environment: Environment, *, default_class: str = "", missing: str = "raise",
            fallback: Optional[str] = None, sprite_url: str = "") -> Environment:
    """Adds the globals icon, icon_use and icon_sprite to `environment`
    (the settings checked now) and returns it."""
    settings = Settings(default_class, missing, fallback, sprite_url)
    _noting_renders(environment)
    mine = object()

    def icon(key: object, **options: Any) -> Html:
        key, variable = _key(key)
        return icon_svg(key, settings, variable=variable, **options)

    def sheet(context: Context) -> SpriteSheet:
        sheets = _render.get()
        if sheets is None:
            sheets = _sheets.get(context)
            if sheets is None:
                sheets = _sheets[context] = {}
        found = sheets.get(mine)
        if found is None:
            found = sheets[mine] = SpriteSheet(settings)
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

"""The icon tags of glyphora_web for Django templates.

    {% load glyphora_icons %}
    {% icon "solid/bookmark" %}                              decorative: aria-hidden
    {% icon "solid/bookmark" label="Saved" size=24 %}        named, 24 x 24
    {% icon "brands/github" class="big" data_turbo=False %}  any attribute
    {% icon key label=caption|upper %}                       variables and filters
    {% icon_use "solid/star" %} ... {% icon_sprite %}        <use> of a sprite of the page's icons

The options are glyphora_web.markup's; booleans are True and False (a bare
true or false is a syntax error, the string "false" for decorative a
TypeError). The settings come from settings.GLYPHORA_WEB. A key that no icon
has raises UnknownIcon with the closest keys, unless the settings render a
fallback or nothing; a variable given as the key that is not in the context
raises UnknownIcon naming it; a filter after it ({% icon key|default:"solid/star" %})
gives the key as Django's filters do.

{% icon_sprite %} writes every icon that {% icon_use %} wrote in the same
render before it: in the template, those it extends and includes, and the
{% cache %} fragments it shows (a kept fragment, whose tags do not run
again, is read for the icons it uses). Nothing is carried from one render
to the next, even of the same Context."""

from __future__ import annotations

import re
from typing import Any, Optional

from django import template
from django.conf import settings as django_settings
from django.template.base import FilterExpression, Parser, Token, Variable
from django.templatetags.cache import CacheNode

from ...markup import OPTION_NAMES, Html, Settings, SpriteSheet, attribute_name, icon_svg, sprite, used_in

register = template.Library()

OPTION = re.compile(r"(\w+)=(.+)", re.DOTALL)
USAGE = '{% TAG "family/slug" class="..." label="..." decorative=True size=24 data_x="..." %}'
# The names an option may take besides attributes.
OPTIONS = OPTION_NAMES
_SHEET = "glyphora_web.sprite_sheet"


def project_settings() -> Settings:
    """settings.GLYPHORA_WEB as Settings (read at each render, so a test's
    override_settings holds)."""
    values = getattr(django_settings, "GLYPHORA_WEB", {})
    if not isinstance(values, dict):
        raise template.TemplateSyntaxError(f"settings.GLYPHORA_WEB is a dict, not {type(values).__name__}")
    return Settings.from_mapping(values, "settings.GLYPHORA_WEB")


def _parse(parser: Parser, token: Token) -> tuple[str, FilterExpression, dict[str, FilterExpression]]:
    name, *bits = token.split_contents()
    usage = USAGE.replace("TAG", name)
    if not bits or OPTION.fullmatch(bits[0]):
        raise template.TemplateSyntaxError(f"'{name}' takes the icon's key first: {usage}")
    key, options = parser.compile_filter(bits[0]), {}
    for bit in bits[1:]:
        found = OPTION.fullmatch(bit)
        if not found:
            raise template.TemplateSyntaxError(f"'{name}' takes its options as name=value, not {bit!r}: {usage}")
        option, value = found.groups()
        if option not in OPTIONS:
            try:
                attribute_name(option)
            except ValueError as error:
                raise template.TemplateSyntaxError(f"'{name}': {error}") from None
        if option in options:
            raise template.TemplateSyntaxError(f"'{name}' was given {option} twice")
        if value in ("true", "false"):
            raise template.TemplateSyntaxError(
                f"'{name}': {option}={value} is a variable in Django; write {value.capitalize()}")
        options[option] = parser.compile_filter(value)
    return name, key, options


class IconNode(template.Node):  # type: ignore[misc]  # Django has no types
    def __init__(self, key: FilterExpression, options: dict[str, FilterExpression], use: bool) -> None:
        self.key = key
        self.options = options
        self.use = use

    def render(self, context: template.Context) -> str:
        variable: Optional[str] = None
        if isinstance(self.key.var, Variable) and self.key.var.lookups is not None:
            try:
                self.key.var.resolve(context)
            except template.VariableDoesNotExist:
                variable = str(self.key.var.var)
        key: object = ""
        if variable is None or self.key.filters:
            # A filter may give a key for a variable that is not there
            # (|default); if it gives nothing, the variable is named.
            key = self.key.resolve(context)
            if variable is not None and key not in ("", None):
                variable = None
        if variable is None and not isinstance(key, str) and isinstance(self.key.var, Variable):
            raise TypeError(f"an icon key is a str \"family/slug\", not {type(key).__name__}: {key!r} "
                            f"(the template variable {self.key.token!r})")
        options: dict[str, Any] = {option: value.resolve(context) for option, value in self.options.items()}
        chosen = project_settings()
        # The markup is whole and escaped; a node's output is not escaped again.
        if self.use:
            return sheet(context, chosen).use(key, variable=variable, **options)
        return icon_svg(key, chosen, variable=variable, **options)


def _render_dict(context: template.Context) -> dict[str, Any]:
    """The render context's layer of the outermost template's render: each
    render of a template pushes one and pops it when it ends (the bottom
    one lasts as long as the Context)."""
    dicts = context.render_context.dicts
    found: dict[str, Any] = dicts[1] if len(dicts) > 1 else dicts[0]
    return found


def sheet(context: template.Context, chosen: Settings) -> SpriteSheet:
    """The icons of this render, shared by the templates it extends and
    includes."""
    layer = _render_dict(context)
    if _SHEET not in layer:
        layer[_SHEET] = SpriteSheet(chosen)
    found: SpriteSheet = layer[_SHEET]
    return found


def _note_cached_icons() -> None:
    """Makes every {% cache %} fragment put the icons its <use>s point at
    into the page's sprite: a fragment the cache kept is shown without
    running the tags that wrote it."""
    render = CacheNode.render
    if getattr(render, "glyphora_web", False):
        return

    def render_noting_icons(node: CacheNode, context: template.Context) -> str:
        markup: str = render(node, context)
        keys = used_in(markup)
        if keys:
            found = sheet(context, project_settings())
            for key in keys:
                found.add(key)
        return markup

    render_noting_icons.glyphora_web = True  # type: ignore[attr-defined]
    CacheNode.render = render_noting_icons


_note_cached_icons()


@register.tag("icon")  # type: ignore[misc]  # Django has no types
def icon(parser: Parser, token: Token) -> IconNode:
    """{% icon KEY [class=...] [label=...] [decorative=...] [size=...] [attribute=...] %}"""
    _, key, options = _parse(parser, token)
    return IconNode(key, options, use=False)


@register.tag("icon_use")  # type: ignore[misc]  # Django has no types
def icon_use(parser: Parser, token: Token) -> IconNode:
    """{% icon_use KEY options... %}: the icon as a <use> of the page's
    sprite, which {% icon_sprite %} writes."""
    _, key, options = _parse(parser, token)
    return IconNode(key, options, use=True)


class SpriteNode(template.Node):  # type: ignore[misc]  # Django has no types
    def __init__(self, keys: list[FilterExpression]) -> None:
        self.keys = keys

    def render(self, context: template.Context) -> Html:
        chosen = project_settings()
        used = sheet(context, chosen).keys
        return sprite([*used, *(key.resolve(context) for key in self.keys)], chosen)


@register.tag("icon_sprite")  # type: ignore[misc]  # Django has no types
def icon_sprite(parser: Parser, token: Token) -> SpriteNode:
    """{% icon_sprite [KEY...] %}: the sprite of the icons {% icon_use %}
    wrote so far in this render, and of the keys given; at the end of the
    page's body."""
    _, *bits = token.split_contents()
    return SpriteNode([parser.compile_filter(bit) for bit in bits])

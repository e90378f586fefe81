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
raises UnknownIcon naming it."""

from __future__ import annotations

import re
from typing import Any, Optional

from django import template
from django.conf import settings as django_settings
from django.template.base import FilterExpression, Parser, Token, Variable

from ...markup import Html, Settings, SpriteSheet, attribute_name, icon_svg, sprite

register = template.Library()

OPTION = re.compile(r"(\w+)=(.+)", re.DOTALL)
USAGE = '{% TAG "family/slug" class="..." label="..." decorative=True size=24 data_x="..." %}'
# The names an option may take besides attributes.
OPTIONS = ("class", "label", "decorative", "size")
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
        key = self.key.resolve(context) if variable is None else ""
        options: dict[str, Any] = {option: value.resolve(context) for option, value in self.options.items()}
        chosen = project_settings()
        # The markup is whole and escaped; a node's output is not escaped again.
        if self.use:
            return sheet(context, chosen).use(key, variable=variable, **options)
        return icon_svg(key, chosen, variable=variable, **options)


def sheet(context: template.Context, chosen: Settings) -> SpriteSheet:
    """The icons of this render, shared by the templates it extends and
    includes (the bottom of the render context lasts the whole render)."""
    bottom = context.render_context.dicts[0]
    if _SHEET not in bottom:
        bottom[_SHEET] = SpriteSheet(chosen)
    found: SpriteSheet = bottom[_SHEET]
    return found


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

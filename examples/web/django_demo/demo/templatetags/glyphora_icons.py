"""A Django template-tag library that writes an icon of glyphora_free_pack
as inline SVG that CSS sizes and the text colour paints.

Copy this file into the templatetags/ package of one of your apps (beside
an empty __init__.py), and icon_markup.py, which writes the markup, into a
folder on sys.path (the folder of manage.py will do). Then, in a template:

    {% load glyphora_icons %}
    {% icon "solid/bookmark" %}                       role="img", named by the icon's label
    {% icon "solid/bookmark" label="Saved" %}         named by your own label
    {% icon "brands/github" decorative=True %}        beside text that says it all: aria-hidden
    {% icon "solid/bookmark" class="icon big" %}      your CSS classes (default "icon")
    {% icon "solid/bookmark" size="2rem" %}           style="width: 2rem; height: 2rem"
    {% icon key label=caption %}                      any option may be a variable or filter

The markup is the same as the Jinja2 macro's (see icon_markup.py): the
module's <svg> with the class, the size and the accessible name added. A
key that no icon has raises icon_markup.UnknownIcon (a LookupError, "no icon
has the key 'solid/no-such-icon'") while the template renders, a key that
is not a str TypeError, and an empty label, a label on a decorative icon or
a size that is not one CSS length ValueError. An option this tag does not
know, or the key missing, is a TemplateSyntaxError when the template is
loaded.
"""

import re

from django import template

import icon_markup
from icon_markup import UnknownIcon  # noqa: F401  (part of this library's interface)

register = template.Library()

# The tag's options and the names of icon_svg's parameters for them.
OPTIONS = {"class": "css_class", "label": "label", "decorative": "decorative", "size": "size"}
OPTION = re.compile(r"(\w+)=(.+)", re.DOTALL)
USAGE = '{% icon "family/slug" class="..." label="..." decorative=True size="..." %}'


@register.tag("icon")
def icon(parser, token):
    """{% icon KEY [class=...] [label=...] [decorative=...] [size=...] %}"""
    name, *bits = token.split_contents()
    if not bits or OPTION.fullmatch(bits[0]):
        raise template.TemplateSyntaxError(f"'{name}' takes the icon's key first: {USAGE}")
    key, options = parser.compile_filter(bits[0]), {}
    for bit in bits[1:]:
        found = OPTION.fullmatch(bit)
        if not found or found.group(1) not in OPTIONS:
            raise template.TemplateSyntaxError(
                f"'{name}' has the options {', '.join(OPTIONS)}, not {bit!r}: {USAGE}")
        if found.group(1) in options:
            raise template.TemplateSyntaxError(f"'{name}' was given {found.group(1)} twice")
        options[found.group(1)] = parser.compile_filter(found.group(2))
    return IconNode(key, options)


class IconNode(template.Node):
    def __init__(self, key, options):
        self.key = key
        self.options = options

    def render(self, context):
        arguments = {OPTIONS[option]: value.resolve(context) for option, value in self.options.items()}
        # The markup is whole and escaped; a node's output is not escaped again.
        return icon_markup.icon_svg(self.key.resolve(context), **arguments)

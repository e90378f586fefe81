"""The markup of an icon of glyphora_free_pack in a web page: its inline
<svg> element with a CSS class, an optional size and an accessible name.
Both template recipes write their icons through icon_svg(), the Jinja2 macro
(jinja_icons.py, templates/icons.html) and the Django tag library
(django_demo/demo/templatetags/glyphora_icons.py), so the rules below hold
for both. Copy this file beside either of them; it needs only the module.

    icon_svg("solid/bookmark")                      role="img", named by the icon's label
    icon_svg("solid/bookmark", label="Saved")       named by your own label
    icon_svg("brands/github", decorative=True)      beside text that says it all: aria-hidden
    icon_svg("solid/bookmark", css_class="icon big") your CSS classes (default "icon")
    icon_svg("solid/bookmark", size="2rem")         style="width: 2rem; height: 2rem"

The result is the module's own <svg> element with these attributes added to
its start tag (and, when it is named, a <title> as its first child); its
path is not touched. It has no colour of its own: the path is painted with
the text colour. The class and the label are escaped here.

Errors, raised while the template renders:
- a key that no icon has: UnknownIcon, a LookupError, "no icon has the key
  'solid/no-such-icon'";
- a key that is not a str: TypeError;
- an empty label, a label on a decorative icon, or a size that is not one
  CSS length: ValueError.
"""

import html
import re

import glyphora_free_pack

# One non-negative CSS length: a number and a unit, or a plain 0. Nothing
# else can reach the style attribute (no ";", no url(), no expression).
CSS_LENGTH = re.compile(r"(?:\d+(?:\.\d+)?|\.\d+)(?:px|em|rem|ex|ch|vw|vh|vmin|vmax|pt|pc|cm|mm|in|q|%)"
                        r"|0", re.IGNORECASE)


class UnknownIcon(LookupError):
    """No icon has the key a template asked for."""

    def __init__(self, key):
        super().__init__(f"no icon has the key {key!r}")
        self.key = key


def icon_svg(key, css_class="icon", label=None, decorative=False, size=None):
    """The <svg> element of the icon with the key "family/slug", as a str of
    markup that is safe to put into a page unescaped."""
    if not isinstance(key, str):
        raise TypeError(f"an icon key is a str \"family/slug\", not {type(key).__name__}: {key!r}")
    icon = glyphora_free_pack.get_icon(key)
    if icon is None:
        raise UnknownIcon(key)
    attributes = f' class="{html.escape(str(css_class))}"'
    if size is not None:
        size = str(size).strip()
        if not CSS_LENGTH.fullmatch(size):
            raise ValueError(f"an icon's size is one CSS length such as \"24px\" or \"1.5em\", not {size!r}")
        attributes += f' style="width: {size}; height: {size}"'
    if decorative:
        if label is not None:
            raise ValueError(f"the decorative icon {key!r} has no label: give one or the other")
        attributes += ' aria-hidden="true" focusable="false"'
        title = ""
    else:
        name = icon.label if label is None else str(label)
        if not name.strip():
            raise ValueError(f"the label of the icon {key!r} is empty: give it a name or make it decorative")
        name = html.escape(name)
        attributes += f' role="img" aria-label="{name}"'
        title = f"<title>{name}</title>"
    svg = icon.svg
    end = svg.index(">")  # of the <svg ...> start tag, which has no ">" in its values
    return f"{svg[:end]}{attributes}>{title}{svg[end + 1:]}"

"""Icons of glyphora_free_pack in Jinja2 templates, as inline SVG that CSS
sizes and the text colour paints.

Needs Debian's python3-jinja2 (apt-get install python3-jinja2). Register the
lookup on your environment and import the macro in a template:

    from jinja2 import Environment, FileSystemLoader
    import jinja_icons

    environment = Environment(loader=FileSystemLoader("templates"), autoescape=True)
    jinja_icons.install(environment)

    {% from "icons.html" import icon %}
    {{ icon("solid/bookmark") }}                    role="img", named by the icon's label
    {{ icon("solid/bookmark", label="Saved") }}     named by your own label
    {{ icon("brands/github", decorative=true) }}    beside text that says it all: aria-hidden
    {{ icon("solid/bookmark", class="icon big") }}  your CSS classes (default "icon")

A key that no icon has raises UnknownIcon (a LookupError) while the template
renders, with the message "no icon has the key 'solid/no-such-icon'": a typo
fails loudly instead of leaving a hole in the page. Render the whole page
before you send any of it, so that the error gives an error response rather
than half a page (serve.py shows how).
"""

from dataclasses import dataclass

from markupsafe import Markup

import glyphora_free_pack


class UnknownIcon(LookupError):
    """No icon has the key a template asked for."""

    def __init__(self, key):
        super().__init__(f"no icon has the key {key!r}")
        self.key = key


@dataclass(frozen=True)
class IconParts:
    """What the macro needs to write an icon's <svg> element itself."""
    view_box: str
    body: Markup  # the element's content: the module's constant path markup
    label: str


def icon_parts(key):
    """The parts of the icon with the key "family/slug"; UnknownIcon if
    there is none."""
    icon = glyphora_free_pack.get_icon(key)
    if icon is None:
        raise UnknownIcon(key)
    svg = icon.svg
    # The markup is one <svg ...> element; its content goes into the macro's
    # own <svg>, which carries the class, the accessible name and the title.
    body = svg[svg.index(">") + 1:svg.rindex("</svg>")]
    return IconParts(f"0 0 {icon.width} {icon.height}", Markup(body), icon.label)


def install(environment):
    """Makes the lookup that templates/icons.html uses available to every
    template of `environment`."""
    environment.globals["icon_parts"] = icon_parts
    return environment

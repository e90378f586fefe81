"""Icons of glyphora_free_pack in Jinja2 templates, as inline SVG that CSS
sizes and the text colour paints.

Needs Debian's python3-jinja2 (apt-get install python3-jinja2) and
icon_markup.py beside this file, which writes the markup. Register the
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
    {{ icon("solid/bookmark", size="2rem") }}       a size of its own: style="width: 2rem; height: 2rem"

A key that no icon has raises UnknownIcon (a LookupError) while the template
renders, with the message "no icon has the key 'solid/no-such-icon'": a typo
fails loudly instead of leaving a hole in the page. Render the whole page
before you send any of it, so that the error gives an error response rather
than half a page (serve.py shows how). icon_markup.py lists the other errors.
"""

from markupsafe import Markup

import icon_markup
from icon_markup import UnknownIcon  # noqa: F401  (part of this recipe's interface)


def icon_svg(key, css_class="icon", label=None, decorative=False, size=None):
    """The icon's <svg> element, marked safe for an autoescaping template."""
    return Markup(icon_markup.icon_svg(key, css_class, label, decorative, size))


def install(environment):
    """Makes the lookup that templates/icons.html uses available to every
    template of `environment`."""
    environment.globals["icon_svg"] = icon_svg
    return environment

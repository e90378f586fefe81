"""The markup of an icon in a page: the module's <svg> element with the
options a template gives it, or a <use> of the icon's <symbol> in a sprite.

One set of options for every template language:

    key           "family/slug"
    class         CSS classes, after the project's default class
    label         an accessible name: role="img", aria-label and a <title>
    decorative    True (the default when there is no label): aria-hidden="true"
                  focusable="false"; False without a label: named by the
                  icon's own label
    size          an int (pixels) or one CSS length ("1.5em"), written as the
                  width and height attributes (no inline style, so a strict
                  Content-Security-Policy keeps it)
    anything else an attribute: "_" becomes "-" (data_controller is
                  data-controller, a trailing "_" is dropped: for_ is for),
                  the value is escaped, None leaves it out, True and False
                  are "true" and "false" for aria-* and otherwise the
                  attribute alone or nothing

Everything given is checked before anything is written: an option of the
wrong type raises TypeError, a bad value or attribute name ValueError, an
unknown key UnknownIcon (a LookupError) unless the settings say to render a
fallback or nothing. The result is Html, a str that template engines take
as safe markup."""

from __future__ import annotations

import html
import logging
import re
import threading
from dataclasses import dataclass
from typing import Iterable, Mapping, Optional

import glyphora_free_pack

from . import catalogue

log = logging.getLogger("glyphora_web")

MISSING_CHOICES = ("raise", "fallback", "omit")
SPRITE_ID_PREFIX = "icon-"
SVG_NS = "http://www.w3.org/2000/svg"

# One non-negative CSS length with its unit, or a plain 0: nothing else can
# reach the width and height attributes (no ";", no calc(), no url()).
CSS_LENGTH = re.compile(r"(?:\d+(?:\.\d+)?|\.\d+)(?:px|em|rem|ex|ch|vw|vh|vmin|vmax|pt|pc|cm|mm|in|q|%)|0",
                        re.IGNORECASE)
# An attribute name that cannot end the tag or start another attribute:
# letters and digits, joined by single "-", ":" or ".".
ATTRIBUTE_NAME = re.compile(r"[A-Za-z][A-Za-z0-9]*(?:[-:.][A-Za-z0-9]+)*")
# Attributes that the icon's options write: given by name they would be
# written twice or contradict an option.
OWN_ATTRIBUTES = {
    "xmlns": "the icon's namespace", "viewbox": "the icon's view box",
    "width": "size=", "height": "size=", "role": "label=", "aria-label": "label=",
    "aria-hidden": "decorative=", "focusable": "decorative=",
}


class Html(str):
    """Markup that is safe to put into a page as it is: Jinja and Django
    see its __html__ and do not escape it again."""

    def __html__(self) -> "Html":
        return self


class UnknownIcon(LookupError):
    """No icon has the key a template asked for (or the template variable
    that should hold the key is not defined). `key` is the key asked for,
    `suggestions` the closest keys."""

    def __init__(self, key: str, suggestions: Iterable[str] = (), variable: Optional[str] = None) -> None:
        self.key = key
        self.suggestions = list(suggestions)
        self.variable = variable
        if variable is not None:
            message = f"the template variable {variable!r} that should hold an icon's key is not defined"
        else:
            message = f"no icon has the key {key!r}"
            if self.suggestions:
                quoted = [repr(s) for s in self.suggestions]
                close = quoted[0] if len(quoted) == 1 else f"{', '.join(quoted[:-1])} or {quoted[-1]}"
                message += f": did you mean {close}?"
        super().__init__(message)


@dataclass(frozen=True)
class Settings:
    """A project's choices for every icon it writes.

    default_class  CSS classes every icon gets, before its own class option
    missing        what an unknown key does: "raise" (UnknownIcon, the
                   default), "fallback" (renders the fallback icon) or
                   "omit" (renders nothing); the last two log a warning on
                   the "glyphora_web" logger, once per key and process
    fallback       the key of the fallback icon ("fallback" needs one)
    sprite_url     where icon_use points: "" (the default) for a sprite in
                   the same page ("#icon-solid-bookmark"), or the URL of a
                   sprite file ("/static/icons.svg")"""

    default_class: str = ""
    missing: str = "raise"
    fallback: Optional[str] = None
    sprite_url: str = ""

    def __post_init__(self) -> None:
        if not isinstance(self.default_class, str):
            raise TypeError(f"default_class is a str of CSS classes, not {type(self.default_class).__name__}")
        if self.missing not in MISSING_CHOICES:
            raise ValueError(f"missing is one of {', '.join(map(repr, MISSING_CHOICES))}, not {self.missing!r}")
        if self.missing == "fallback":
            if self.fallback is None:
                raise ValueError('missing="fallback" needs the key of a fallback icon')
            if not isinstance(self.fallback, str) or glyphora_free_pack.get_icon(self.fallback) is None:
                raise UnknownIcon(str(self.fallback), catalogue.suggestions(str(self.fallback)))
        if not isinstance(self.sprite_url, str) or any(c in self.sprite_url for c in "#\"'<> "):
            raise ValueError(f"sprite_url is the URL of a sprite file without a fragment, not {self.sprite_url!r}")

    @classmethod
    def from_mapping(cls, values: Mapping[str, object], where: str) -> "Settings":
        """Settings from a project's configuration (a Django setting), whose
        unknown names are errors that name `where`."""
        known = {"default_class", "missing", "fallback", "sprite_url"}
        unknown = sorted(set(values) - known)
        if unknown:
            raise ValueError(f"{where} has no setting {unknown[0]!r}: it has {', '.join(sorted(known))}")
        return cls(**values)  # type: ignore[arg-type]  # each field checks its type


DEFAULT = Settings()

_warned: set[str] = set()
_warned_lock = threading.Lock()


def _warn_once(what: str, message: str) -> None:
    with _warned_lock:
        if what in _warned:
            return
        _warned.add(what)
    log.warning("%s", message)


def _icon_of(key: object, settings: Settings, variable: Optional[str]) -> Optional[glyphora_free_pack.Icon]:
    """The icon for `key`, the fallback icon, or None for nothing."""
    if variable is None:
        if not isinstance(key, str):
            raise TypeError(f"an icon key is a str \"family/slug\", not {type(key).__name__}: {key!r}")
        icon = glyphora_free_pack.get_icon(key)
        if icon is not None:
            return icon
        error = UnknownIcon(key, catalogue.suggestions(key))
    else:
        error = UnknownIcon("", variable=variable)
    if settings.missing == "raise":
        raise error
    if settings.missing == "fallback":
        assert settings.fallback is not None  # checked by Settings
        _warn_once(str(error), f"{error}; the fallback icon {settings.fallback!r} is shown")
        return glyphora_free_pack.get_icon(settings.fallback)
    _warn_once(str(error), f"{error}; no icon is shown")
    return None


def attribute_name(name: str) -> str:
    """The attribute a keyword option names: "_" as "-", a trailing "_"
    dropped; ValueError for a name that is not a safe attribute name or
    that an option writes."""
    written = (name[:-1] if name.endswith("_") else name).replace("_", "-")
    if not ATTRIBUTE_NAME.fullmatch(written):
        raise ValueError(f"{name!r} is not an attribute name an icon can take: letters and digits joined by "
                         f"single '-', '_', ':' or '.'")
    owner = OWN_ATTRIBUTES.get(written.lower())
    if owner is not None:
        raise ValueError(f"the attribute {written!r} is written by {owner}: give that option instead")
    if written.lower() == "class":
        raise ValueError("give an icon's classes as class=, once")
    return written


def _attribute(name: str, value: object) -> str:
    if value is None or (value is False and not name.startswith("aria-")):
        return ""
    if isinstance(value, bool):
        return f' {name}="{"true" if value else "false"}"' if name.startswith("aria-") else f' {name}=""'
    if not isinstance(value, (str, int, float)):
        raise TypeError(f"the attribute {name!r} takes a str or a number, not {type(value).__name__}")
    return f' {name}="{html.escape(str(value))}"'


def _size(size: object) -> str:
    if size is None:
        return ""
    if isinstance(size, bool) or not isinstance(size, (int, str)):
        raise TypeError(f"an icon's size is an int (pixels) or a str (one CSS length), not {type(size).__name__}")
    if isinstance(size, int):
        if size <= 0:
            raise ValueError(f"an icon's size in pixels is more than 0, not {size}")
        length = str(size)
    else:
        length = size.strip()
        if not CSS_LENGTH.fullmatch(length):
            raise ValueError(f"an icon's size is one CSS length such as \"24px\" or \"1.5em\", not {size!r}")
    return f' width="{length}" height="{length}"'


def _classes(settings: Settings, given: object) -> str:
    if given is not None and not isinstance(given, str):
        raise TypeError(f"an icon's class is a str of CSS classes, not {type(given).__name__}")
    names: list[str] = []
    for name in (settings.default_class + " " + (given or "")).split():
        if name not in names:
            names.append(name)
    return f' class="{html.escape(" ".join(names))}"' if names else ""


def _start(key: str, icon: glyphora_free_pack.Icon, settings: Settings, options: Mapping[str, object]) -> tuple[str, str]:
    """The attributes the options add to the <svg> start tag, and the
    <title> that names it (or "")."""
    options = dict(options)
    css_class = options.pop("class", None)
    if "class_" in options:
        if css_class is not None:
            raise ValueError("give an icon's classes as class=, once")
        css_class = options.pop("class_")
    label = options.pop("label", None)
    decorative = options.pop("decorative", None)
    size = options.pop("size", None)
    if decorative is not None and not isinstance(decorative, bool):
        kind = "str" if isinstance(decorative, str) else type(decorative).__name__  # a template's str subclass too
        shown = repr(str(decorative)) if isinstance(decorative, str) else repr(decorative)
        raise TypeError(f"decorative is True or False, not {kind} {shown}")
    if label is not None and not isinstance(label, str):
        raise TypeError(f"an icon's label is a str, not {type(label).__name__}")
    attributes = _classes(settings, css_class) + _size(size)
    for name, value in options.items():
        attributes += _attribute(attribute_name(name), value)
    if label is not None and not label.strip():
        raise ValueError(f"the label of the icon {key!r} is empty: give it a name or leave it out")
    if decorative is True and label is not None:
        raise ValueError(f"the decorative icon {key!r} has no label: give one or the other")
    if label is None and decorative is not False:
        return attributes + ' aria-hidden="true" focusable="false"', ""
    name = html.escape(icon.label if label is None else label)
    return attributes + f' role="img" aria-label="{name}"', f"<title>{name}</title>"


def icon_svg(key: object, settings: Settings = DEFAULT, *, variable: Optional[str] = None,
             **options: object) -> Html:
    """The icon's <svg> element with `options` (see the module's doc).
    `variable` names the template variable that should have held the key
    when it was not defined."""
    icon = _icon_of(key, settings, variable)
    if icon is None:
        _start("", glyphora_free_pack.SOLID_0, settings, options)  # the options are checked all the same
        return Html("")
    attributes, title = _start(f"{icon.family}/{icon.slug}", icon, settings, options)
    svg = icon.svg
    end = svg.index(">")  # of the <svg ...> start tag, which has no ">" in its values
    return Html(f"{svg[:end]}{attributes}>{title}{svg[end + 1:]}")


def symbol_id(icon: glyphora_free_pack.Icon) -> str:
    return f"{SPRITE_ID_PREFIX}{icon.family}-{icon.slug}"


def icon_use(key: object, settings: Settings = DEFAULT, *, variable: Optional[str] = None,
             **options: object) -> Html:
    """The icon as an <svg> that uses its <symbol> in a sprite (see
    sprite()), with the same options as icon_svg."""
    icon = _icon_of(key, settings, variable)
    if icon is None:
        _start("", glyphora_free_pack.SOLID_0, settings, options)
        return Html("")
    attributes, title = _start(f"{icon.family}/{icon.slug}", icon, settings, options)
    href = html.escape(f"{settings.sprite_url}#{symbol_id(icon)}")
    return Html(f'<svg xmlns="{SVG_NS}" viewBox="0 0 {icon.width} {icon.height}"{attributes}>{title}'
                f'<use href="{href}"></use></svg>')


def symbol(icon: glyphora_free_pack.Icon) -> str:
    svg = icon.svg
    inner = svg[svg.index(">") + 1:svg.rindex("</svg>")]
    return f'<symbol id="{symbol_id(icon)}" viewBox="0 0 {icon.width} {icon.height}">{inner}</symbol>'


def sprite(keys: Iterable[object], settings: Settings = DEFAULT, *, standalone: bool = False) -> Html:
    """An <svg> of one <symbol> per icon of `keys` (each once, in the order
    given), for icon_use. In a page it is hidden and takes no room; with
    `standalone` it is a file of its own (an XML declaration first), which
    icon_use reaches through Settings.sprite_url."""
    symbols: list[str] = []
    seen: set[str] = set()
    for key in keys:
        icon = _icon_of(key, settings, None)
        if icon is not None and symbol_id(icon) not in seen:
            seen.add(symbol_id(icon))
            symbols.append(symbol(icon))
    if not symbols and not standalone:
        return Html("")
    if standalone:
        return Html(f'<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="{SVG_NS}">{"".join(symbols)}</svg>\n')
    return Html(f'<svg xmlns="{SVG_NS}" width="0" height="0" aria-hidden="true" focusable="false">'
                f'{"".join(symbols)}</svg>')


class SpriteSheet:
    """The icons one page uses through it: use() writes each as a <use>
    and sprite() the sprite of those used so far, for the end of the page."""

    def __init__(self, settings: Settings = DEFAULT) -> None:
        self.settings = settings
        self.keys: list[str] = []

    def use(self, key: object, *, variable: Optional[str] = None, **options: object) -> Html:
        markup = icon_use(key, self.settings, variable=variable, **options)
        if markup:
            icon = _icon_of(key, self.settings, variable)
            assert icon is not None
            used = f"{icon.family}/{icon.slug}"
            if used not in self.keys:
                self.keys.append(used)
        return markup

    def sprite(self) -> Html:
        return sprite(self.keys, self.settings)

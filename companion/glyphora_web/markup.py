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

Every value is written as the text it is: a str subclass as its plain
characters (whatever its own methods say), an int as str(int(value)), and
a safe string of a template engine (anything with __html__: Jinja's Markup,
Django's SafeString) as the text its markup shows, so that an escaped label
is not escaped twice. Event-handler attributes (on...) are refused: they
run script, which an icon never needs.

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
from collections.abc import Iterable as IterableType
from dataclasses import dataclass
from typing import Iterable, Mapping, Optional

import glyphora_free_pack

from . import catalogue

log = logging.getLogger("glyphora_web")

MISSING_CHOICES = ("raise", "fallback", "omit")
SPRITE_ID_PREFIX = "icon-"
SVG_NS = "http://www.w3.org/2000/svg"
# The options an icon takes besides attributes.
OPTION_NAMES = ("class", "label", "decorative", "size")

# One non-negative CSS length with its unit, or a plain 0: nothing else can
# reach the width and height attributes (no ";", no calc(), no url(), no
# digits but ASCII's).
CSS_LENGTH = re.compile(r"(?:[0-9]+(?:\.[0-9]+)?|\.[0-9]+)(?:px|em|rem|ex|ch|vw|vh|vmin|vmax|pt|pc|cm|mm|in|q|%)|0",
                        re.IGNORECASE | re.ASCII)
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
# A tag inside a safe string's markup, which its text does not show.
_TAG = re.compile(r"<[^>]*>?")
# How many distinct unknown keys are logged one by one (each once).
WARNED_KEYS = 256
# How much of an unknown key an error message shows.
SHOWN_KEY = 60


def plain_text(value: str) -> str:
    """The characters of `value` as a plain str, whatever a str subclass's
    own methods (replace, __str__, __html__) would say."""
    if type(value) is str:
        return value
    text = str.__str__(value)
    return text if type(text) is str else "".join([str.__getitem__(value, i) for i in range(str.__len__(value))])


def text_of(value: object, what: str) -> str:
    """The text that `value` puts into a page, not yet escaped: a safe
    string's markup as the text it shows, a str as its characters, a number
    as Python writes it. `what` names the option in errors."""
    if isinstance(value, str):
        text = plain_text(value)
        if hasattr(value, "__html__"):  # markup: its text has no tags and no references
            text = html.unescape(_TAG.sub("", text))
    elif isinstance(value, bool):
        text = "true" if value else "false"
    elif isinstance(value, int):
        text = str(int.__int__(value))
    elif isinstance(value, float):
        text = float.__repr__(value)
    else:
        raise TypeError(f"{what} takes a str or a number, not {type(value).__name__}")
    if not text.isascii():
        try:
            text.encode("utf-8")
        except UnicodeEncodeError as error:
            raise ValueError(f"{what} holds a lone surrogate ({text[error.start]!r} at {error.start}), "
                             "which no page can hold") from None
    return text


def escaped(value: object, what: str) -> str:
    """text_of(value), escaped for an attribute's value or an element's text."""
    return html.escape(text_of(value, what))


class Html(str):
    """Markup that is safe to put into a page as it is: Jinja and Django
    see its __html__ and do not escape it again."""

    def __html__(self) -> "Html":
        return self


def shown_key(key: str) -> str:
    """A key as an error message quotes it: a long one cut short."""
    if len(key) <= SHOWN_KEY:
        return repr(key)
    return f"{key[:SHOWN_KEY]!r}... ({len(key)} characters)"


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
            message = f"no icon has the key {shown_key(key)}"
            if self.suggestions:
                quoted = [repr(s) for s in self.suggestions]
                close = quoted[0] if len(quoted) == 1 else f"{', '.join(quoted[:-1])} or {quoted[-1]}"
                message += f": did you mean {close}?"
        super().__init__(message)


def find_icon(key: str) -> Optional[glyphora_free_pack.Icon]:
    """The icon of `key`, or None; a key no icon can have (not ASCII, a
    lone surrogate among it) is None without asking the module."""
    key = plain_text(key)
    return glyphora_free_pack.get_icon(key) if key.isascii() else None


@dataclass(frozen=True)
class Settings:
    """A project's choices for every icon it writes.

    default_class  CSS classes every icon gets, before its own class option
    missing        what an unknown key does: "raise" (UnknownIcon, the
                   default), "fallback" (renders the fallback icon) or
                   "omit" (renders nothing); the last two log a warning on
                   the "glyphora_web" logger, once per key and process (for
                   the first WARNED_KEYS distinct keys; then once that more
                   are not logged)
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
        text_of(self.default_class, "default_class")
        if self.missing not in MISSING_CHOICES:
            raise ValueError(f"missing is one of {', '.join(map(repr, MISSING_CHOICES))}, not {self.missing!r}")
        if self.fallback is not None and not isinstance(self.fallback, str):
            raise TypeError(f"fallback is the key of an icon, a str, not {type(self.fallback).__name__}")
        if self.missing == "fallback":
            if self.fallback is None:
                raise ValueError('missing="fallback" needs the key of a fallback icon')
            if find_icon(self.fallback) is None:
                raise UnknownIcon(self.fallback, catalogue.suggestions(self.fallback))
        if not isinstance(self.sprite_url, str) or any(c in self.sprite_url for c in "#\"'<> "):
            raise ValueError(f"sprite_url is the URL of a sprite file without a fragment, not {self.sprite_url!r}")
        text_of(self.sprite_url, "sprite_url")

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


class _WarnOnce:
    """The unknown keys already logged, at most WARNED_KEYS of them: past
    that, one more warning says so and no key is looked at again."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.seen: set[str] = set()
        self.full = False

    def first(self, what: str) -> bool:
        """Whether `what` is to be logged now (and remembered)."""
        with self.lock:
            if self.full or what in self.seen:
                return False
            if len(self.seen) >= WARNED_KEYS:
                self.full = True
                log.warning("more than %d unknown icon keys: no more are logged", WARNED_KEYS)
                return False
            self.seen.add(what)
            return True


_warned = _WarnOnce()


def _icon_of(key: object, settings: Settings, variable: Optional[str]) -> Optional[glyphora_free_pack.Icon]:
    """The icon for `key`, the fallback icon, or None for nothing. The
    closest keys are looked for only for an error or a first warning."""
    if variable is None:
        if not isinstance(key, str):
            raise TypeError(f"an icon key is a str \"family/slug\", not {type(key).__name__}: {key!r}")
        key = plain_text(key)
        icon = find_icon(key)
        if icon is not None:
            return icon
        what = f"key {key}"
    else:
        what = f"variable {variable}"

    def error() -> UnknownIcon:
        if variable is not None:
            return UnknownIcon("", variable=variable)
        assert isinstance(key, str)
        return UnknownIcon(key, catalogue.suggestions(key))

    if settings.missing == "raise":
        raise error()
    if settings.missing == "fallback":
        assert settings.fallback is not None  # checked by Settings
        if _warned.first(what):
            log.warning("%s; the fallback icon %r is shown", error(), settings.fallback)
        return find_icon(settings.fallback)
    if _warned.first(what):
        log.warning("%s; no icon is shown", error())
    return None


def _near_option(name: str) -> Optional[str]:
    """The option that `name` is one typing slip away from (a letter left
    out, added, changed or two swapped), if any."""
    name = name.lower()
    for option in OPTION_NAMES:
        if name == option or abs(len(name) - len(option)) > 1:
            continue
        if len(name) == len(option):
            differ = [i for i in range(len(name)) if name[i] != option[i]]
            if len(differ) == 1 or (len(differ) == 2 and differ[1] == differ[0] + 1
                                    and name[differ[0]] == option[differ[1]] and name[differ[1]] == option[differ[0]]):
                return option
        else:
            short, long = sorted((name, option), key=len)
            if any(long[:i] + long[i + 1:] == short for i in range(len(long))):
                return option
    return None


def attribute_name(name: str) -> str:
    """The attribute a keyword option names: "_" as "-", a trailing "_"
    dropped; ValueError for a name that is not a safe attribute name, an
    event handler, one an option writes, or a slip of an option's name."""
    if not isinstance(name, str):
        raise TypeError(f"an attribute name is a str, not {type(name).__name__}")
    name = plain_text(name)
    written = (name[:-1] if name.endswith("_") else name).replace("_", "-")
    if not ATTRIBUTE_NAME.fullmatch(written):
        raise ValueError(f"{name!r} is not an attribute name an icon can take: letters and digits joined by "
                         f"single '-', '_', ':' or '.'")
    lowered = written.lower()
    if lowered.startswith("on"):
        raise ValueError(f"the attribute {written!r} is an event handler, which an icon cannot take: it runs "
                         "script (a strict Content-Security-Policy blocks it anyway)")
    if lowered.startswith("xmlns:"):
        raise ValueError(f"the attribute {written!r} declares a namespace, which an icon cannot take: it would "
                         "change what the icon's elements are")
    owner = OWN_ATTRIBUTES.get(lowered)
    if owner is not None:
        raise ValueError(f"the attribute {written!r} is written by {owner}: give that option instead")
    if lowered == "class":
        raise ValueError("give an icon's classes as class=, once")
    near = _near_option(name)
    if near is not None:
        raise ValueError(f"an icon has no option {name!r}: did you mean {near!r}?")
    return written


def _attribute(name: str, value: object) -> str:
    if value is None or (value is False and not name.startswith("aria-")):
        return ""
    if isinstance(value, bool):
        return f' {name}="{"true" if value else "false"}"' if name.startswith("aria-") else f' {name}=""'
    if not isinstance(value, (str, int, float)):
        raise TypeError(f"the attribute {name!r} takes a str or a number, not {type(value).__name__}")
    return f' {name}="{escaped(value, f"the attribute {name!r}")}"'


def _size(size: object) -> str:
    if size is None:
        return ""
    if isinstance(size, bool) or not isinstance(size, (int, str)):
        raise TypeError(f"an icon's size is an int (pixels) or a str (one CSS length), not {type(size).__name__}")
    if isinstance(size, int):
        pixels = int.__int__(size)
        if pixels <= 0:
            raise ValueError(f"an icon's size in pixels is more than 0, not {pixels}")
        length = str(pixels)
    else:
        length = plain_text(size).strip()
        if not CSS_LENGTH.fullmatch(length):
            raise ValueError(f"an icon's size is one CSS length such as \"24px\" or \"1.5em\", not "
                             f"{plain_text(size)!r}")
    return f' width="{length}" height="{length}"'


def _classes(settings: Settings, given: object) -> str:
    if given is not None and not isinstance(given, str):
        raise TypeError(f"an icon's class is a str of CSS classes, not {type(given).__name__}")
    names: list[str] = []
    own = "" if given is None else text_of(given, "the class option")
    for name in (plain_text(settings.default_class) + " " + own).split():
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
        shown = repr(plain_text(decorative)) if isinstance(decorative, str) else repr(decorative)
        raise TypeError(f"decorative is True or False, not {kind} {shown}")
    if label is not None and not isinstance(label, str):
        raise TypeError(f"an icon's label is a str, not {type(label).__name__}")
    attributes = _classes(settings, css_class) + _size(size)
    written: dict[str, str] = {}
    for name, value in options.items():
        attribute = attribute_name(name)
        if attribute.lower() in written:
            raise ValueError(f"the attribute {attribute!r} is given twice: as {written[attribute.lower()]!r} "
                             f"and as {name!r}")
        written[attribute.lower()] = name
        attributes += _attribute(attribute, value)
    text = None if label is None else text_of(label, "the label option")
    if text is not None and not text.strip():
        raise ValueError(f"the label of the icon {key!r} is empty: give it a name or leave it out")
    if decorative is True and text is not None:
        raise ValueError(f"the decorative icon {key!r} has no label: give one or the other")
    if text is None and decorative is not False:
        return attributes + ' aria-hidden="true" focusable="false"', ""
    name = html.escape(icon.label if text is None else text)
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


def _use(key: object, settings: Settings, variable: Optional[str],
         options: Mapping[str, object]) -> tuple[Optional[glyphora_free_pack.Icon], Html]:
    icon = _icon_of(key, settings, variable)
    if icon is None:
        _start("", glyphora_free_pack.SOLID_0, settings, options)
        return None, Html("")
    attributes, title = _start(f"{icon.family}/{icon.slug}", icon, settings, options)
    href = html.escape(f"{settings.sprite_url}#{symbol_id(icon)}")
    return icon, Html(f'<svg xmlns="{SVG_NS}" viewBox="0 0 {icon.width} {icon.height}"{attributes}>{title}'
                      f'<use href="{href}"></use></svg>')


def icon_use(key: object, settings: Settings = DEFAULT, *, variable: Optional[str] = None,
             **options: object) -> Html:
    """The icon as an <svg> that uses its <symbol> in a sprite (see
    sprite()), with the same options as icon_svg."""
    return _use(key, settings, variable, options)[1]


def symbol(icon: glyphora_free_pack.Icon) -> str:
    svg = icon.svg
    inner = svg[svg.index(">") + 1:svg.rindex("</svg>")]
    return f'<symbol id="{symbol_id(icon)}" viewBox="0 0 {icon.width} {icon.height}">{inner}</symbol>'


def sprite(keys: Iterable[object], settings: Settings = DEFAULT, *, standalone: bool = False) -> Html:
    """An <svg> of one <symbol> per icon of `keys` (each once, in the order
    given), for icon_use. In a page it is hidden and takes no room; with
    `standalone` it is a file of its own (an XML declaration first), which
    icon_use reaches through Settings.sprite_url."""
    if isinstance(keys, str) or not isinstance(keys, IterableType):
        raise TypeError(f"sprite() takes a list of keys, not {type(keys).__name__}"
                        + (f": give [{plain_text(keys)[:SHOWN_KEY]!r}]" if isinstance(keys, str) else ""))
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


# A <use> that icon_use wrote, in a page's markup: the icon it points at.
USE_HREF = re.compile(r'<use href="[^"#]*#' + re.escape(SPRITE_ID_PREFIX) + r'(' + "|".join(catalogue.FAMILIES)
                      + r')-([a-z0-9-]+)"')


def used_in(markup: str) -> list[str]:
    """The keys of the icons whose <use> icon_use wrote into `markup` (a
    fragment a cache kept), in order; a <use> of no icon is left out."""
    found = (f"{family}/{slug}" for family, slug in USE_HREF.findall(markup))
    return [key for key in found if find_icon(key) is not None]


class SpriteSheet:
    """The icons one page uses through it: use() writes each as a <use>
    and sprite() the sprite of those used so far, for the end of the page."""

    def __init__(self, settings: Settings = DEFAULT) -> None:
        self.settings = settings
        self.keys: list[str] = []
        self._known: set[str] = set()

    def add(self, key: str) -> None:
        """Puts the icon of `key` into the sprite, once."""
        if key not in self._known:
            self._known.add(key)
            self.keys.append(key)

    def use(self, key: object, *, variable: Optional[str] = None, **options: object) -> Html:
        icon, markup = _use(key, self.settings, variable, options)
        if icon is not None:
            self.add(f"{icon.family}/{icon.slug}")
        return markup

    def sprite(self) -> Html:
        return sprite(self.keys, self.settings)

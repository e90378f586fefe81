"""Finding icons by what a person types: the keys of a family, and a ranked
search over keys, slugs and labels, which also gives the "did you mean"
suggestions of an unknown key.

The index is read once from the module's constants (its __all__ after
"get_icon" and "Icon" lists them in catalogue order) on first use."""

from __future__ import annotations

import difflib
import re
import threading
from dataclasses import dataclass
from typing import Optional, Sequence

import glyphora_free_pack

FAMILIES = ("solid", "regular", "brands")
_WORD = re.compile(r"[a-z0-9]+")
# A fuzzy match must be at least this close (difflib's ratio) to be shown.
FUZZY_CUTOFF = 0.7


@dataclass(frozen=True)
class Entry:
    key: str
    family: str
    slug: str
    label: str
    words: frozenset[str]


_lock = threading.Lock()
_entries: Optional[Sequence[Entry]] = None


def entries() -> Sequence[Entry]:
    """Every icon, in catalogue order."""
    global _entries
    with _lock:
        if _entries is None:
            found = []
            for name in glyphora_free_pack.__all__[2:]:
                icon = getattr(glyphora_free_pack, name)
                words = frozenset(_WORD.findall(icon.label.lower())) | frozenset(_WORD.findall(icon.slug))
                found.append(Entry(f"{icon.family}/{icon.slug}", icon.family, icon.slug, icon.label, words))
            _entries = tuple(found)
        return _entries


def _check_family(family: Optional[str]) -> None:
    if family is not None and family not in FAMILIES:
        raise ValueError(f"no icon family is called {family!r}: the families are {', '.join(FAMILIES)}")


def keys(family: Optional[str] = None) -> list[str]:
    """The keys of every icon, or of one family's, in catalogue order."""
    _check_family(family)
    return [entry.key for entry in entries() if family is None or entry.family == family]


def search(text: str, *, family: Optional[str] = None, limit: Optional[int] = None) -> list[str]:
    """The keys of the icons that match `text`, best first: the exact key,
    then icons with that slug, then those whose label and slug have every
    word of the text (whole words before word beginnings), then slugs and
    labels spelt nearly like it. Within each rank, catalogue order. A text
    "family/words" searches that family only."""
    if not isinstance(text, str):
        raise TypeError(f"a search text is a str, not {type(text).__name__}")
    _check_family(family)
    query = text.strip().lower()
    head, slash, tail = query.partition("/")
    if slash and head in FAMILIES and (family is None or family == head):
        family, query = head, tail
    words = _WORD.findall(query)
    if not words:
        return []
    slug = "-".join(words)
    pool = [entry for entry in entries() if family is None or entry.family == family]
    ranked: list[str] = []
    seen: set[str] = set()

    def add(key: str) -> None:
        if key not in seen:
            seen.add(key)
            ranked.append(key)

    for entry in pool:
        if entry.key == text:
            add(entry.key)
    for entry in pool:
        if entry.slug == slug:
            add(entry.key)
    for entry in pool:
        if all(word in entry.words for word in words):
            add(entry.key)
    for entry in pool:
        if all(any(known.startswith(word) for known in entry.words) for word in words):
            add(entry.key)
    scored: list[tuple[float, int, str]] = []
    for entry in pool:
        if entry.key in seen:
            continue
        score = max(difflib.SequenceMatcher(None, slug, entry.slug).ratio(),
                    difflib.SequenceMatcher(None, " ".join(words), entry.label.lower()).ratio())
        if score >= FUZZY_CUTOFF:
            scored.append((-score, len(scored), entry.key))
    for _, _, key in sorted(scored):
        add(key)
    return ranked if limit is None else ranked[:limit]


def suggestions(key: str, count: int = 3) -> list[str]:
    """The keys closest to an unknown `key`, best first."""
    return search(key, limit=count)

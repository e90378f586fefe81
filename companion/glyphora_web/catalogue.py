"""Finding icons by what a person types: the keys of a family, and a ranked
search over keys, slugs and labels, which also gives the "did you mean"
suggestions of an unknown key.

The index is built once from the module's constants (its __all__ after
"get_icon" and "Icon" lists them in catalogue order) on first use. Every
rank is read from it with a few dictionary probes per word, so a search
costs about the same whatever the catalogue's size, and a text that is
long or holds characters no key has costs no more than reading it: near
spellings are found through each slug's and word's one-letter deletions,
a key's slips (a letter left out, added, changed or two swapped) meeting
on a deletion they share."""

from __future__ import annotations

import bisect
import re
import threading
from dataclasses import dataclass
from typing import Callable, Iterable, Optional, Sequence

import glyphora_free_pack

FAMILIES = ("solid", "regular", "brands")
_WORD = re.compile(r"[a-z0-9]+")


@dataclass(frozen=True)
class Entry:
    key: str
    family: str
    slug: str
    label: str
    words: frozenset[str]


def _deletions(text: str) -> set[str]:
    """`text` and every text one letter shorter."""
    return {text} | {text[:i] + text[i + 1:] for i in range(len(text))}


class Index:
    """Every icon, in catalogue order, and the tables a search reads."""

    def __init__(self, entries: Sequence[Entry]) -> None:
        self.entries = entries
        self.by_key = {entry.key: i for i, entry in enumerate(entries)}
        self.by_slug: dict[str, list[int]] = {}
        self.by_word: dict[str, list[int]] = {}
        near_slug: dict[str, list[int]] = {}
        near_word: dict[str, list[str]] = {}
        for i, entry in enumerate(entries):
            self.by_slug.setdefault(entry.slug, []).append(i)
            for word in entry.words:
                self.by_word.setdefault(word, []).append(i)
            for deletion in _deletions(entry.slug):
                near_slug.setdefault(deletion, []).append(i)
        for word in self.by_word:
            for deletion in _deletions(word):
                near_word.setdefault(deletion, []).append(word)
        # Most deletions belong to one slug or word: held alone, not in a list.
        self.near_slug: dict[str, "tuple[int, ...] | int"] = {
            text: found[0] if len(found) == 1 else tuple(found) for text, found in near_slug.items()}
        self.near_word: dict[str, "tuple[str, ...] | str"] = {
            text: found[0] if len(found) == 1 else tuple(found) for text, found in near_word.items()}
        self.words = sorted(self.by_word)
        self.longest_key = max(len(entry.key) for entry in entries)
        self.longest_slug = max(len(entry.slug) for entry in entries)
        self.longest_word = max(len(word) for word in self.words)
        # What a key is spelt with, and what a typed key may add to it.
        self.key_characters = frozenset("".join(self.by_key)) | frozenset(" _")

    def with_word(self, word: str) -> set[int]:
        return set(self.by_word.get(word, ()))

    def with_word_beginning(self, start: str) -> set[int]:
        found: set[int] = set()
        if len(start) > self.longest_word:
            return found
        at = bisect.bisect_left(self.words, start)
        while at < len(self.words) and self.words[at].startswith(start):
            found.update(self.by_word[self.words[at]])
            at += 1
        return found

    def with_word_near(self, word: str) -> set[int]:
        found: set[int] = set()
        if len(word) > self.longest_word + 1:
            return found
        for deletion in _deletions(word):
            near = self.near_word.get(deletion, ())
            for one in (near,) if isinstance(near, str) else near:
                found.update(self.by_word[one])
        return found

    def with_slug_near(self, slug: str) -> set[int]:
        found: set[int] = set()
        if len(slug) > self.longest_slug + 1:
            return found
        for deletion in _deletions(slug):
            near = self.near_slug.get(deletion, ())
            if isinstance(near, int):
                found.add(near)
            else:
                found.update(near)
        return found


_lock = threading.Lock()
_index: Optional[Index] = None


def index() -> Index:
    global _index
    with _lock:
        if _index is None:
            found = []
            for name in glyphora_free_pack.__all__[2:]:
                icon = getattr(glyphora_free_pack, name)
                words = frozenset(_WORD.findall(icon.label.lower())) | frozenset(_WORD.findall(icon.slug))
                found.append(Entry(f"{icon.family}/{icon.slug}", icon.family, icon.slug, icon.label, words))
            _index = Index(tuple(found))
        return _index


def entries() -> Sequence[Entry]:
    """Every icon, in catalogue order."""
    return index().entries


def _check_family(family: Optional[str]) -> None:
    if family is not None and family not in FAMILIES:
        raise ValueError(f"no icon family is called {family!r}: the families are {', '.join(FAMILIES)}")


def keys(family: Optional[str] = None) -> list[str]:
    """The keys of every icon, or of one family's, in catalogue order."""
    _check_family(family)
    return [entry.key for entry in entries() if family is None or entry.family == family]


def _every(words: Iterable[str], find: Callable[[str], set[int]]) -> set[int]:
    """The icons that `find` gives for each of `words`."""
    found: Optional[set[int]] = None
    for word in words:
        those = find(word)
        found = those if found is None else found & those
        if not found:
            return set()
    return found or set()


def search(text: str, *, family: Optional[str] = None, limit: Optional[int] = None) -> list[str]:
    """The keys of the icons that match `text`, best first: the exact key,
    then icons with that slug, then those whose label and slug have every
    word of the text (whole words before word beginnings), then slugs and
    then words spelt one slip away. Within each rank, catalogue order. A
    text "family/words" searches that family only. `limit`: at most that
    many keys (None: all)."""
    if not isinstance(text, str):
        raise TypeError(f"a search text is a str, not {type(text).__name__}")
    if limit is not None and (isinstance(limit, bool) or not isinstance(limit, int)):
        raise TypeError(f"a search's limit is an int or None, not {type(limit).__name__}")
    if limit is not None and limit < 0:
        raise ValueError(f"a search's limit is 0 or more (None: no limit), not {limit}")
    _check_family(family)
    text = str.__str__(text)
    query = text.strip().lower()
    head, slash, tail = query.partition("/")
    if slash and head in FAMILIES and (family is None or family == head):
        family, query = head, tail
    words = list(dict.fromkeys(_WORD.findall(query)))
    if not words or limit == 0:
        return []
    table = index()
    slug = "-".join(words)
    ranked: dict[int, None] = {}

    def add(found: Iterable[int]) -> None:
        for i in sorted(found):
            if family is None or table.entries[i].family == family:
                ranked.setdefault(i)

    exact = table.by_key.get(text)
    add(() if exact is None else (exact,))
    add(table.by_slug.get(slug, ()))
    add(_every(words, table.with_word))
    add(_every(words, table.with_word_beginning))
    add(table.with_slug_near(slug))
    add(_every(words, table.with_word_near))
    found = [table.entries[i].key for i in ranked]
    return found if limit is None else found[:limit]


def suggestions(key: str, count: int = 3) -> list[str]:
    """The keys closest to an unknown `key`, best first; none for a key
    longer than every key or spelt with characters no key has (it is no
    slip of one), at no more cost than reading it."""
    if not isinstance(key, str):
        return []
    table = index()
    if len(key) > table.longest_key or not key.isascii():
        return []
    key = str.__str__(key)
    if not set(key.lower()) <= table.key_characters:
        return []
    return search(key, limit=count)

"""glyphora_web's search and did-you-mean, timed inside the interpreter
under test with the module and glyphora_web (companion/) on sys.path.
Prints one JSON object: the index's first build, and for every case the
median time of one call in milliseconds (the cases are measured in turns,
round after round). The goals: a did-you-mean for any key at most 1 ms on
CPython, and search() on typical queries at most 2 ms.

    web.py [--longest N]   keys up to N characters (default 100000)"""

import json
import statistics
import sys
import time

import glyphora_web
from glyphora_web import catalogue

GOALS_MS = {"did you mean": 1.0, "search": 2.0}
QUERIES = ["hous", "arrow up", "github", "bookmarks", "solid/star", "circle check", "gihtub", "user"]
ROUNDS = 7
TARGET_SECONDS = 0.05  # per case and round


def cases(longest_text):
    keys = glyphora_web.keys()
    longest = max(keys, key=len)
    unknown = {
        "a slip (solid/bookmarx)": "solid/bookmarx",
        "a letter added to the longest key": longest + "s",
        "the longest key, its last letter changed": longest[:-1] + ("a" if longest[-1] != "a" else "b"),
        "a 44-character key of key letters": "solid/" + "abcdefghij-klmnopqrstuvwxyz-0123456789ab"[:38],
        "a word no key has (solid/qqqqqqqq)": "solid/qqqqqqqq",
        "a key with a space (brands/git hub)": "brands/git hub",
    }
    for length in (100, 1000, 10000, 100000):
        if length <= longest_text:
            unknown[f"{length} characters"] = "solid/" + "house-" * (length // 6)
    found = {f"did you mean: {name}": (catalogue.suggestions, key) for name, key in unknown.items()}
    found.update({f"search: {query!r}": (glyphora_web.search, query) for query in QUERIES})
    return found


def per_call(function, argument):
    """Seconds of one call: a loop long enough for TARGET_SECONDS (one call
    when a call takes longer)."""
    started = time.perf_counter()
    function(argument)
    once = time.perf_counter() - started
    loops = max(1, int(TARGET_SECONDS / max(once, 1e-7)))
    if loops == 1:
        return once
    started = time.perf_counter()
    for _ in range(loops):
        function(argument)
    return (time.perf_counter() - started) / loops


def main(argv):
    longest_text = int(argv[argv.index("--longest") + 1]) if "--longest" in argv else 100000
    started = time.perf_counter()
    catalogue.suggestions("solid/bookmarx")  # the index (where there is one) is built by the first call
    first = time.perf_counter() - started
    chosen = cases(longest_text)
    times = {name: [] for name in chosen}
    for _ in range(ROUNDS):
        for name, (function, argument) in chosen.items():
            times[name].append(per_call(function, argument))
    medians = {name: statistics.median(values) * 1e3 for name, values in times.items()}
    worst = {kind: max(value for name, value in medians.items() if name.startswith(kind)) for kind in GOALS_MS}
    print(json.dumps({
        "interpreter": f"{sys.implementation.name} {sys.version.split()[0]}",
        "first call ms": first * 1e3,
        "ms": medians,
        "worst ms": worst,
        "goals ms": GOALS_MS,
    }, indent=1))


if __name__ == "__main__":
    main(sys.argv[1:])

"""Many threads at once: get_icon hits and misses and attribute reads of the
module constants, every result held against the icon data."""

import random
import sys
import threading

import pytest

from conftest import CATALOGUE, report, scale

THREADS = 8
FIELDS = ("svg", "slug", "last_modified", "family", "width", "height", "label")
KEYS = {entry.key for entry in CATALOGUE}


def record(entry):
    return tuple(getattr(entry, field) for field in FIELDS)


def misses(rng, count):
    """Texts that are no key: keys cut short, extended, in other case, or
    with one byte changed."""
    found = []
    while len(found) < count:
        key = rng.choice(CATALOGUE).key
        at = rng.randrange(len(key))
        text = rng.choice([key[:at], key + rng.choice("s-/0"), key.upper(), key[:at] + "#" + key[at + 1:],
                           key[:at] + "\0" + key[at:], "/" + key])
        if text not in KEYS:
            found.append(text)
    return found


def plan(seed, count):
    """A thread's work: (kind, argument, what the data says)."""
    rng = random.Random(seed)
    missing = misses(rng, count // 3 + 1)
    work = []
    for i in range(count):
        entry = rng.choice(CATALOGUE)
        roll = rng.random()
        if roll < 0.4:
            work.append(("hit", entry.key, record(entry)))
        elif roll < 0.7:
            work.append(("miss", missing[i % len(missing)], None))
        else:
            field = rng.choice(FIELDS)
            work.append(("read", (entry.constant, field), getattr(entry, field)))
    return work


def worker(gfp, work, start, failures):
    get_icon = gfp.get_icon
    wrong = []
    start.wait()
    try:
        for kind, argument, expected in work:
            if kind == "hit":
                icon = get_icon(argument)
                got = None if icon is None else tuple(getattr(icon, field) for field in FIELDS)
            elif kind == "miss":
                got = get_icon(argument)
            else:
                name, field = argument
                got = getattr(getattr(gfp, name), field)
            if got != expected:
                wrong.append((kind, argument))
    except BaseException as error:  # noqa: B902 - the internal-error class too
        wrong.append(("raised", repr(error)))
    failures.append(wrong)


@pytest.fixture
def busy_switching():
    """Switch threads as often as the interpreter lets them, so that calls
    interleave at every opportunity."""
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(previous)


def test_threads_get_what_the_data_holds(gfp, busy_switching):
    per_thread = max(1000, int(100_000 * scale()))
    plans = [plan(seed, per_thread) for seed in range(THREADS)]
    start = threading.Barrier(THREADS)
    failures = []
    threads = [threading.Thread(target=worker, args=(gfp, work, start, failures)) for work in plans]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(failures) == THREADS, "a thread did not finish"
    wrong = [item for items in failures for item in items]
    report("threads", {"threads": THREADS, "operations_per_thread": per_thread, "disagreements": len(wrong)})
    assert not wrong, f"{len(wrong)} of {THREADS * per_thread} results disagree with the data: {wrong[:10]}"
    kinds = {kind for work in plans for kind, _, _ in work}
    assert kinds == {"hit", "miss", "read"}

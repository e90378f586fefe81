"""The per-call measurements, run inside the interpreter under test with the
module, the floor extension and the pure-Python counterpart on sys.path.
Prints one JSON object: for every case the median time per operation in
nanoseconds, the empty loop's time already taken off.

Every case is a timeit loop of its own; the cases are measured in turns, round
after round, so that a change in the machine's load touches all of them
alike. Usage: micro.py ROUNDS TARGET_SECONDS"""

import json
import statistics
import sys
import timeit

import glyphora_bench_floor as floor
import glyphora_free_pack as m
import glyphora_pure_pack as pure


def cases():
    icons = [getattr(m, name) for name in m.__all__[2:]]
    keys = [icon.family + "/" + icon.slug for icon in icons]
    longest = max(icons, key=lambda icon: len(icon.svg))
    short = next(icon for icon in icons if len(icon.slug) == 5)
    miss = "solid/bookmarkx"
    part0, part10 = keys[0], keys[-1]
    assert m.get_icon(miss) is None and m.get_icon(part0) and m.get_icon(part10)

    # The mixed stream: every key, each followed by a text that is none.
    stream = []
    for key in keys:
        stream += [key, key + "x"]
    module_stream = [(m.get_icon, text) for text in stream]
    floor_stream = [(floor.alloc if i % 2 == 0 else floor.none, text) for i, text in enumerate(stream)]
    pure_stream = [(pure.get_icon, text) for text in stream]
    per_stream = float(len(stream))

    svg_text = floor.text(longest.svg.encode("ascii"))
    slug_text = floor.text(short.slug.encode("ascii"))
    pure_longest = getattr(pure, m.__all__[2 + icons.index(longest)])
    pure_short = getattr(pure, m.__all__[2 + icons.index(short)])

    stream_loop = "for f, k in s: f(k)"
    table = [
        # name, statement, globals, operations per statement
        ("empty", "pass", {}, 1),
        ("get_icon miss", "f(k)", {"f": m.get_icon, "k": miss}, 1),
        ("floor miss", "f(k)", {"f": floor.none, "k": miss}, 1),
        ("pure get_icon miss", "f(k)", {"f": pure.get_icon, "k": miss}, 1),
        ("get_icon hit part 0", "f(k)", {"f": m.get_icon, "k": part0}, 1),
        ("get_icon hit part 10", "f(k)", {"f": m.get_icon, "k": part10}, 1),
        ("floor hit", "f(k)", {"f": floor.alloc, "k": part10}, 1),
        ("pure get_icon hit", "f(k)", {"f": pure.get_icon, "k": part10}, 1),
        ("get_icon mixed", stream_loop, {"s": module_stream}, per_stream),
        ("floor mixed", stream_loop, {"s": floor_stream}, per_stream),
        ("pure get_icon mixed", stream_loop, {"s": pure_stream}, per_stream),
        ("svg read", "o.svg", {"o": longest}, 1),
        ("slug read", "o.slug", {"o": short}, 1),
        ("pure svg read", "o.svg", {"o": pure_longest}, 1),
        ("pure slug read", "o.slug", {"o": pure_short}, 1),
    ]
    for constructor in ("utf8", "latin1", "decode_latin1", "ascii"):
        table.append(("floor svg " + constructor, "o." + constructor, {"o": svg_text}, 1))
        table.append(("floor slug " + constructor, "o." + constructor, {"o": slug_text}, 1))
    facts = {"svg bytes": len(longest.svg), "svg icon": keys[icons.index(longest)],
             "slug": short.slug, "miss": miss, "part 0 key": part0, "part 10 key": part10,
             "stream": len(stream)}
    return table, facts


def calibrate(timer, target):
    number = 1
    while True:
        elapsed = timer.timeit(number)
        if elapsed >= target:
            return number
        number *= 2 if elapsed == 0 else max(2, min(10, int(target / elapsed * 1.2)))


def main():
    rounds = int(sys.argv[1])
    target = float(sys.argv[2])
    table, facts = cases()
    timers = []
    for name, statement, names, per in table:
        timer = timeit.Timer(statement, globals=names)
        timers.append((name, timer, calibrate(timer, target), per))
    samples = {name: [] for name, _, _, _ in timers}
    for _ in range(rounds + 1):  # the first round warms up and is dropped
        for name, timer, number, per in timers:
            samples[name].append(timer.timeit(number) / number / per * 1e9)
    medians = {name: statistics.median(values[1:]) for name, values in samples.items()}
    empty = medians.pop("empty")
    net = {name: max(value - empty / (per_of(table, name)), 0.0) for name, value in medians.items()}
    print(json.dumps({"ns": net, "empty loop ns": empty, "facts": facts}))


def per_of(table, name):
    return next(per for n, _, _, per in table if n == name)


if __name__ == "__main__":
    main()

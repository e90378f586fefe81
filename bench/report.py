"""Turns the benchmark's measurements (bench/run.py) into docs/benchmarks.md
and the ratio chart docs/benchmarks.svg, written by hand as SVG text."""

import datetime
import html
import os
import platform

from tooling import release_figures as release  # on the path through bench/run.py

SVG_TEXT_BYTES = release.SVG_BYTES
# Targets of the shared object: stripped size against the SVG text, by ELF
# machine (armhf, x86_64; aarch64 has none), and the relocations that the
# loader applies.
SIZE_TARGETS = {40: 1.15, 62: 1.20}
RELOCATION_TARGET = 200
# Import against the import floor, on x86_64 PyPy: time ratio, and the
# growth in KiB that Rss and Private_Dirty may have above the floor's.
IMPORT_TIME_TARGET = 1.05
RSS_MARGIN_KIB = 512
DIRTY_MARGIN_KIB = 64

# ratio name, numerator, denominator (a name or a list to take the least of), target
FLOOR_RATIOS = [
    ("get_icon miss / floor call", "get_icon miss", "floor miss", 1.25),
    ("get_icon hit, part 0 / floor allocation", "get_icon hit part 0", "floor hit", 1.25),
    ("get_icon hit, part 10 / floor allocation", "get_icon hit part 10", "floor hit", 1.25),
    ("get_icon mixed stream / floor stream", "get_icon mixed", "floor mixed", None),
    ("svg read (%d B) / fastest floor str" % release.LONGEST_SVG, "svg read",
     ["floor svg utf8", "floor svg latin1", "floor svg decode_latin1", "floor svg ascii"], 1.10),
    ("slug read (5 B) / fastest floor str", "slug read",
     ["floor slug utf8", "floor slug latin1", "floor slug decode_latin1", "floor slug ascii"], 1.10),
]
PURE_RATIOS = [
    ("get_icon miss / pure-Python", "get_icon miss", "pure get_icon miss"),
    ("get_icon hit, part 10 / pure-Python", "get_icon hit part 10", "pure get_icon hit"),
    ("get_icon mixed stream / pure-Python", "get_icon mixed", "pure get_icon mixed"),
    ("svg read / pure-Python read", "svg read", "pure svg read"),
    ("slug read / pure-Python read", "slug read", "pure slug read"),
]
# One colour per target; past the last one they repeat rather than fail.
COLOURS = ["#1f77b4", "#d62728", "#7f7f7f", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2",
           "#bcbd22", "#17becf", "#393b79", "#ad494a", "#637939", "#843c39"]
LEGEND_COLUMNS = 3


def floor_of(ns, denominator):
    if isinstance(denominator, list):
        best = min(denominator, key=lambda name: ns[name])
        return ns[best], best.split()[-1]
    return ns[denominator], None


def ratios_of(result):
    ns = result["micro"]["ns"]
    rows = []
    for label, numerator, denominator, target in FLOOR_RATIOS:
        floor, which = floor_of(ns, denominator)
        rows.append((label, ns[numerator], floor, ns[numerator] / floor if floor else float("inf"), target, which))
    imports = result["import"]
    # The import is the statement timed inside the process: a whole process
    # less a bare start carries the start's and the exit's noise, which
    # under qemu, and for CPython's few milliseconds, is larger than the
    # import itself. The whole-process figure stays beside it on native hosts.
    took = lambda name: imports[name + " statement s"]
    rows.append(("import time / import floor", took("module") * 1e9, took("floor") * 1e9,
                 took("module") / took("floor"), IMPORT_TIME_TARGET, None))
    rows.append(("import time / pure-Python import", took("module") * 1e9, took("pure") * 1e9,
                 took("module") / took("pure"), None, None))
    if not result["emulated"]:
        rows.append(("whole process less a bare start / the import floor's", imports["module s"] * 1e9,
                     imports["floor s"] * 1e9, imports["module s"] / imports["floor s"], None, None))
    return rows


def instruction_rows(result):
    """The import's instructions against the import floor's, where counted."""
    counts = result.get("import instructions")
    if not counts:
        return []
    return [("import, instructions under callgrind / the import floor's", counts["module"], counts["floor"],
             counts["module"] / counts["floor"])]


# What the lookup alone (C++, the same text on every call, as the per-call
# loop calls get_icon) costs as a share of a get_icon call's floor: a
# target of 1.25 x the floor leaves 0.25 of it for the lookup and the
# record. The CPU overlaps part of the lookup with the interpreter's own
# work, so the measured excess can be below this share, but not by much.
# The lookup is measured on x86_64 only: no rows for an emulated target.
LOOKUP_SHARE_ROWS = [
    # label, lookup case, the call whose floor and target (in FLOOR_RATIOS) it is held against
    ("lookup alone, miss / floor call", "dispatch_miss_same", "get_icon miss"),
    ("lookup alone, hit / floor allocation", "dispatch_hit_same", "get_icon hit part 10"),
]


def lookup_share_rows(result, lookup):
    """(label, lookup ns, floor ns, lookup share, measured excess over the floor, excess allowed)."""
    if result["emulated"]:
        return []
    ns = result["micro"]["ns"]
    rows = []
    for label, case, measured in LOOKUP_SHARE_ROWS:
        floor, target = next((denominator, target) for _, numerator, denominator, target in FLOOR_RATIOS
                             if numerator == measured)
        rows.append((label, lookup["ns"][case], ns[floor], lookup["ns"][case] / ns[floor],
                     ns[measured] / ns[floor] - 1, target - 1))
    return rows


def memory_rows(result):
    """(label, module KiB, floor KiB, pure KiB, allowed margin over the floor)"""
    imports = result["import"]
    return [("Rss growth", imports["module rss KiB"], imports["floor rss KiB"], imports["pure rss KiB"], RSS_MARGIN_KIB),
            ("Private_Dirty growth", imports["module dirty KiB"], imports["floor dirty KiB"],
             imports["pure dirty KiB"], DIRTY_MARGIN_KIB)]


def missed_by(value, target):
    """How far a figure over its target is, in percent of the target: whole
    percents, and a tenth below one, so that no miss reads as 0%."""
    percent = (value / target - 1) * 100
    return "missed by " + ("%.0f%%" % percent if percent >= 1 else "%.1f%%" % percent)


def verdict(ratio, target):
    if target is None:
        return ""
    return "met" if ratio <= target else missed_by(ratio, target)


def fmt_ns(value):
    if abs(value) >= 1e6:
        return "%.1f ms" % (value / 1e6)
    if abs(value) >= 1e3:
        return "%.2f µs" % (value / 1e3)
    return "%.1f ns" % value


def machine():
    model = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return "%s, %d cores, %s %s" % (model, os.cpu_count() or 0, platform.system(), platform.release())


def chart(results):
    rows = [label for label, _, _, _ in FLOOR_RATIOS] + ["import time / import floor",
                                                       "import time / pure-Python import"]
    per = {r["name"]: {row[0]: (row[3], row[4]) for row in ratios_of(r)} for r in results}
    top = max(2.0, max(min(v[0], 6.0) for p in per.values() for v in p.values()) * 1.05)
    left, width, bar, gap = 300, 460, 12, 14
    legend_lines = (len(results) + LEGEND_COLUMNS - 1) // LEGEND_COLUMNS
    top_of_bars = 50 + (legend_lines - 1) * 16
    height = top_of_bars + len(rows) * (len(results) * bar + gap) + 40
    x = lambda value: left + min(value, top) / top * width
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (left + width + 40, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="10" y="18" font-size="14">glyphora_free_pack: time (or memory) as a multiple of the '
           'floor or of pure Python; | marks the target</text>']
    for i, r in enumerate(results):
        column, line = i % LEGEND_COLUMNS, i // LEGEND_COLUMNS
        out.append('<rect x="%d" y="%d" width="10" height="10" fill="%s"/><text x="%d" y="%d">%s</text>'
                   % (10 + column * 260, 28 + line * 16, COLOURS[i % len(COLOURS)], 24 + column * 260, 37 + line * 16,
                      html.escape(r["name"] + (" — ratios only" if r["emulated"] else ""))))
    y = top_of_bars
    for row in rows:
        out.append('<text x="%d" y="%d" text-anchor="end">%s</text>'
                   % (left - 8, y + len(results) * bar / 2 + 4, html.escape(row)))
        for i, r in enumerate(results):
            value, target = per[r["name"]][row]
            out.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"/>'
                       % (left, y + i * bar, x(value) - left, bar - 2, COLOURS[i % len(COLOURS)]))
            out.append('<text x="%.1f" y="%d" font-size="10">%.2f</text>' % (x(value) + 3, y + i * bar + 9, value))
            if target is not None:
                out.append('<line x1="%.1f" x2="%.1f" y1="%d" y2="%d" stroke="black" stroke-width="2"/>'
                           % (x(target), x(target), y + i * bar - 1, y + i * bar + bar - 1))
        y += len(results) * bar + gap
    out.append('<line x1="%d" x2="%d" y1="%d" y2="%d" stroke="#444"/>' % (x(1.0), x(1.0), top_of_bars - 4, y))
    out.append('<text x="%.1f" y="%d" text-anchor="middle">1.0</text>' % (x(1.0), y + 14))
    out.append('<text x="%d" y="%d">0</text>' % (left, y + 14))
    out.append('<text x="%d" y="%d" text-anchor="end">%.1f (longer bars cut)</text>' % (left + width, y + 14, top))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write(docs, data):
    docs.mkdir(parents=True, exist_ok=True)
    results = data["results"]
    (docs / "benchmarks.svg").write_text(chart(results))
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    md = ["# Benchmarks", "",
          "Written by `bash bench/run.sh` (bench/run.py); rerun it to refresh every figure here.", "",
          "- Machine: %s" % machine(),
          "- Date: %s; the whole run took %.0f s" % (now, data["seconds"]),
          "- Command: `bash bench/run.sh`", "",
          "![ratios](benchmarks.svg)", "",
          "How it is measured:", "",
          "- Every per-call figure is the median over rounds of a `timeit` loop, with the time of an empty "
          "loop taken off; all cases are measured in turns within each round. The first round is dropped.",
          "- The floor is `glyphora_bench_floor` (bench/floor.cpp): a function with get_icon's calling "
          "convention (METH_FASTCALL|METH_KEYWORDS) that reads its str argument's UTF-8 and returns None "
          "(the floor of a miss) or a new instance of a trivial heap type of the Icon object's size (the "
          "floor of a hit), and attribute reads that make a str of the same bytes through each of four host "
          "constructors; the fastest of them is the floor of an attribute read.",
          "- The pure-Python counterpart is the module's own pure-Python build, which the catalogue generator "
          "writes beside the C++ parts and the py3-none-any wheel ships, imported as glyphora_pure_pack: %d "
          "constants of a `__slots__` class whose attributes are read-only properties, a dict-backed `get_icon` "
          "that returns a new object per hit, `__all__`. Its bytecode is compiled for each interpreter before timing (%s), so its import "
          "reads cached bytecode although PYTHONDONTWRITEBYTECODE=1 is set. The interpreters of Debian 13's and 14's "
          "userlands keep it, and what they compile of their own libraries, in a cache of each target's own "
          "(build/pycache/TARGET): their PyPy releases share the cache tag pypy311 but not the bytecode's "
          "magic number." % (
              release.ENTRIES, ", ".join(data["pure cache"])),
          "- Import: the import statement timed inside a fresh process (`time.perf_counter()` around it), "
          "medians over interleaved rounds of fresh processes; on native hosts also the whole process running "
          "`-c 'import …'` minus one running `-c pass`, which includes the interpreter's exit. Memory is the child's own `Rss` and `Private_Dirty` from "
          "/proc/self/smaps_rollup after `gc.collect()`, minus those of the bare start. (`ru_maxrss` of the "
          "child from `os.wait4` is useless here: Linux carries the forked parent's high-water mark across "
          "the exec.)",
          "- The import floor is `glyphora_bench_import_floor` (bench/import_floor.cpp): a C extension that "
          "does only what the import must — one heap type of the Icon object's size; per constant a name "
          "str (from the module's own name text), a new instance, `__all__` fetched and appended to, the "
          "attribute set; %d times. The first C extension starts PyPy's C-API layer, which costs far more "
          "than the module's own work, so import is held against this floor, not against pure Python." % release.ENTRIES,
          "- The armhf and aarch64 rows run Debian's own interpreters for those machines under qemu-user "
          "(qemu-arm, qemu-aarch64): **emulated — absolute times mean nothing, ratios do** (memory there is "
          "qemu's process, the emulator's own included).", ""]
    for r in results:
        micro = r["micro"]
        md += ["## %s%s" % (r["name"], " — emulated" if r["emulated"] else ""), "",
               "| Ratio | Measured | Against | Ratio | Target |", "|---|---|---|---|---|"]
        for label, value, floor, ratio, target, which in ratios_of(r):
            unit = fmt_ns
            against = unit(floor) + (" (%s)" % which if which else "")
            md.append("| %s | %s | %s | %.2f | %s |" % (label, unit(value), against, ratio,
                                                        ("≤ %.2f: %s" % (target, verdict(ratio, target))) if target else ""))
        for label, module, floor, ratio in instruction_rows(r):
            md.append("| %s | %s | %s | %.2f | |" % (label, format(round(module), ","), format(round(floor), ","), ratio))
        for label, alone, floor, share, excess, allowed in lookup_share_rows(r, data["lookup"]):
            md.append("| %s | %s | %s | %.2f | the target leaves %.2f; the call's measured excess is %.2f |" % (
                label, fmt_ns(alone), fmt_ns(floor), share, allowed, excess))
        ns = micro["ns"]
        for label, numerator, denominator in PURE_RATIOS:
            md.append("| %s | %s | %s | %.2f | |" % (label, fmt_ns(ns[numerator]), fmt_ns(ns[denominator]),
                                                      ns[numerator] / ns[denominator] if ns[denominator] else float("inf")))
        imports = r["import"]
        md += ["", "| Memory at import | Module | Import floor | Pure Python | Module − floor | Target |",
               "|---|---|---|---|---|---|"]
        for label, module, floor, pure, margin in memory_rows(r):
            over = module - floor
            # The memory targets are for native hosts; under qemu the process is
            # the emulator's too, and its growth moves by a megabyte between runs.
            target = ("emulated: no target" if r["emulated"] else "≤ floor + %d KiB: %s" % (
                margin, "met" if over <= margin else "missed by %d KiB" % (over - margin)))
            md.append("| %s | %+d KiB | %+d KiB | %+d KiB | %+d KiB | %s |" % (label, module, floor, pure, over, target))
        md += ["", "Bare start %.3f s, Rss %d KiB, Private_Dirty %d KiB; import of the module %+.1f ms, of the "
               "import floor %+.1f ms, of the pure-Python module %+.1f ms (medians of %d rounds). Per call: medians of %d rounds of loops of "
               "%g s. Empty loop %.1f ns. Keys: miss `%s`, part 0 `%s`, part 10 `%s`; svg of `%s`; slug `%s`; mixed stream of %d "
               "texts (every key, each followed by itself plus \"x\")." % (
                   imports["bare s"], imports["bare rss KiB"], imports["bare dirty KiB"], imports["module s"] * 1e3,
                   imports["floor s"] * 1e3, imports["pure s"] * 1e3, imports["rounds"], micro["rounds"],
                   micro["seconds"], micro["empty loop ns"],
                   micro["facts"]["miss"], micro["facts"]["part 0 key"], micro["facts"]["part 10 key"],
                   micro["facts"]["svg icon"], micro["facts"]["slug"], micro["facts"]["stream"]), ""]
    lookup = data["lookup"]
    ns, ir = lookup["ns"], lookup["instructions"]
    md += ["## The lookup alone (C++, x86_64)", "",
           "`glyphora_lookup_bench` (bench/lookup_bench.cpp, Google Benchmark, 5 randomly interleaved "
           "repetitions, medians) and instruction counts per lookup under callgrind (100000 lookups inside "
           "`count_<case>`). Misses are 91 texts shaped like keys (a key extended, altered or with a letter "
           "inserted); hits cycle over the %d keys of part %d; the same-text cases look up the per-call "
           "benchmark's miss and last key on every call, as its loop calls get_icon, and give each native "
           "interpreter's \"lookup alone\" rows above. The map is a "
           "`std::unordered_map<std::string_view, Icon>` over the same %d keys." % (
               release.PARTS[-1].entries, len(release.PARTS) - 1, release.ENTRIES), "",
           "| Case | Time | Instructions | Time / map | Instructions / map | Target |", "|---|---|---|---|---|---|"]
    # The lookup's own targets, in instructions per lookup with the counted
    # loop's own few (the loop_only case) included; beside them, where the
    # run has it, the lookup function's own count (what it calls included,
    # the loop not), by which each target is also held.
    alone = lookup.get("function instructions", {})
    for kind, label, most in (("miss_same", "miss, the same text each call", 27),
                              ("miss", "miss, the 91 texts in turn", 27),
                              ("hit_same", "hit, the same key each call", 50),
                              ("hit_every", "hit, every key in turn", 50)):
        if "dispatch_" + kind not in ir:
            continue  # a report from before the case was counted
        i = ir["dispatch_" + kind]
        def held(n, most=most):
            return "met" if n <= most else missed_by(n, most)
        target = "≤ %d: %s" % (most, held(i))
        count = "%.1f" % i
        if "dispatch_" + kind in alone:
            a = alone["dispatch_" + kind]
            count += " (the lookup function: %.1f)" % a
            target += " (the lookup function: %s)" % held(a)
        time = "%.1f ns" % ns["dispatch_" + kind] if "dispatch_" + kind in ns else ""
        md.append("| dispatched lookup (get_icon's), %s | %s | %s | | | %s |" % (label, time, count, target))
    if "loop_only" in ir:
        md.append("| the counted loop alone (a lookup that only returns) | | %.1f | | | |" % ir["loop_only"])
    for kind, label in (("miss", "miss"), ("hit_part10", "hit in part %d" % (len(release.PARTS) - 1))):
        base_t, base_i = ns["map_" + kind], ir["map_" + kind]
        for who, name in (("dispatch", "dispatched lookup (get_icon's)"), ("map", "unordered_map"),
                          ("walk", "walk over the %d parts (reference)" % len(release.PARTS))):
            t, i = ns[who + "_" + kind], ir[who + "_" + kind]
            target = ""
            if who == "dispatch":
                worst = max(t / base_t, i / base_i)
                target = "≤ 1.50: " + ("met" if worst <= 1.5 else missed_by(worst, 1.5))
            md.append("| %s, %s | %.1f ns | %.0f | %.2f | %.2f | %s |" % (name, label, t, i, t / base_t, i / base_i, target))
    arm = data.get("lookup arm")
    if arm:
        md += ["", "## The lookup alone on armhf (the product's machine, under qemu)", "",
               "Instructions per dispatched lookup of the PyPy armhf build, counted under qemu-user by "
               "`bash bench/instructions-arm.sh bench-armhf-pypy` (the lookup function and what it calls; "
               "the loop around it not). A 32-bit machine has no 64-bit multiply: the hash's one multiply is "
               "three there, and every 64-bit word compared is two.", "",
               "| Case | Instructions |", "|---|---|"]
        for kind, label in (("hit", "hit, the same key each call (the script's, as the per-call benchmark's)"),
                            ("miss", "miss, the same text each call (likewise)"),
                            ("every", "hit, every key in turn"),
                            ("misses", "miss, every key with \"x\" after it, in turn")):
            if kind in arm:
                md.append("| %s | %.1f |" % (label, arm[kind]))
    md += ["", "## Size and relocations", "",
           "The shared object's size after `strip`, against the %s bytes of SVG text it must hold (targets: "
           "≤ %.2f × on armhf, ≤ %.2f × on x86_64; none on aarch64), and its dynamic relocations, all of "
           "which the loader applies at load (`readelf -r`; target ≤ %d relative relocations). The symbol "
           "relocations are the module's imports (the C API and libc) and are there in any extension. Page "
           "padding is the zeros between loadable segments in the file: on aarch64 the linker aligns the "
           "writable segment's protected start (RELRO) to 64 KiB pages, which kernels with 64 KiB pages need; "
           "the loader maps none of it." % (
               format(SVG_TEXT_BYTES, ","), SIZE_TARGETS[40], SIZE_TARGETS[62], RELOCATION_TARGET), "",
           "| Build | Unstripped | Stripped | Stripped / SVG text | Target | Page padding | Relative relocations | "
           "Symbol relocations | .rodata | .data.rel.ro | .text |",
           "|---|---|---|---|---|---|---|---|---|---|---|"]
    for name, size in data["sizes"]:
        s = size["sections"]
        relocations = size["relocations"]
        relative = sum(n for kind, n in relocations.items() if kind.endswith("RELATIVE"))
        symbols = sum(relocations.values()) - relative
        ratio = size["stripped"] / SVG_TEXT_BYTES
        limit = SIZE_TARGETS.get(size["machine"])
        target = "≤ %.2f: %s" % (limit, "met" if ratio <= limit else "missed") if limit else "none"
        md.append("| %s | %s | %s | %.3f | %s | %s | %d (≤ %d: %s) | %d | %s | %s | %s |" % (
            name, format(size["unstripped"], ","), format(size["stripped"], ","), ratio, target,
            format(size["padding"], ","), relative, RELOCATION_TARGET,
            "met" if relative <= RELOCATION_TARGET else "missed by %d" % (relative - RELOCATION_TARGET), symbols,
            format(s.get(".rodata", 0), ","), format(s.get(".data.rel.ro", 0), ","), format(s.get(".text", 0), ",")))
    md.append("")
    (docs / "benchmarks.md").write_text("\n".join(md))

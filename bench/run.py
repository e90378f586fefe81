"""The benchmark: builds what it needs, measures every operation of
glyphora_free_pack against its floor and against a pure-Python counterpart on
every target's interpreter (tooling/targets.py; the ARM ones under qemu),
measures the lookup alone in C++ and each target's shared object's size, and writes docs/benchmarks.md with
the chart docs/benchmarks.svg. Run through bench/run.sh."""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
PURE_DIR = BUILD / "bench" / "pure"

sys.path.insert(0, str(ROOT))  # the top of the clone, which holds tooling/
from tooling.targets import TARGETS  # noqa: E402

# PyPy's import times vary most, so it gets the most rounds; an emulated
# interpreter gets few, as each of its starts takes seconds.
IMPORT_ROUNDS = {"x86_64-pypy": 101, "x86_64-pypy311": 101, "x86_64-cpython": 31, "x86_64-cpython-abi3": 31}
EMULATED_IMPORT_ROUNDS = 8
# The per-call cases: rounds of timeit loops of about this many seconds each.
# One call's time on this kind of machine moves by a third from one short
# loop to the next (a PyPy allocation the most, with its nursery), so a
# native interpreter gets many rounds of the median; an emulated one, where a
# round takes minutes, gets fewer.
MICRO_ROUNDS = 15
EMULATED_MICRO_ROUNDS = 5
MICRO_SECONDS = 0.05
# The targets that have a benchmark build (a preset "bench-" + their preset);
# an interpreter that runs another target's build is not benchmarked.
BENCH_PRESETS = {preset["name"] for preset in
                 json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))["configurePresets"]}
INTERPRETERS = [
    # name, preset, command, emulated, micro rounds, micro seconds, import rounds
    (target.name, "bench-" + target.preset, list(target.interpreter), target.emulated,
     EMULATED_MICRO_ROUNDS if target.emulated else MICRO_ROUNDS, MICRO_SECONDS,
     EMULATED_IMPORT_ROUNDS if target.emulated else IMPORT_ROUNDS[target.preset])
    for target in TARGETS if target.own_build and "bench-" + target.preset in BENCH_PRESETS
]


def log(text):
    print("bench: " + text, flush=True)


def run(command, **kwargs):
    return subprocess.run(command, check=True, cwd=ROOT, **kwargs)


def build(preset):
    log("building " + preset)
    run(["bash", str(ROOT / "scripts" / "build-preset"), preset], stdout=subprocess.DEVNULL)


def module_dir(preset):
    return BUILD / preset / "python"


# The target of each benchmark build.
TARGET_OF = {"bench-" + target.preset: target for target in TARGETS}


def child_env(preset, **extra):
    env = dict(os.environ)
    env["PYTHONPATH"] = "%s:%s" % (module_dir(preset), PURE_DIR)
    # An interpreter of a release's userland keeps its compiled modules in a
    # cache of its target's own: Debian 13's and 14's PyPy share a cache tag
    # (pypy311) but not the bytecode's magic number, so beside the sources one
    # would overwrite the other's compiled pure-Python module and the other
    # would compile it again at every import it is timed on.
    if preset in TARGET_OF:
        TARGET_OF[preset].keep_bytecode(env)
    env.update(extra)
    return env


# The build whose generated pure-Python module is the counterpart.
PURE_SOURCE_PRESET = "bench-x86_64-cpython"


def make_pure():
    # The pure-Python build of the module that the generator wrote beside
    # the C++ parts, the one its wheel ships, under a name of its own so that
    # it imports beside the native module; then a cached bytecode file for
    # every interpreter, so that importing the pure module reads bytecode, as
    # from an installed wheel, and does not compile (PYTHONDONTWRITEBYTECODE
    # would keep an import from writing it; py_compile writes it regardless).
    PURE_DIR.mkdir(parents=True, exist_ok=True)
    source = PURE_DIR / "glyphora_pure_pack.py"
    shutil.copyfile(BUILD / PURE_SOURCE_PRESET / "generated" / "pure" / "glyphora_free_pack.py", source)
    shutil.rmtree(PURE_DIR / "__pycache__", ignore_errors=True)
    cached = set()
    for _, preset, command, _, _, _, _ in INTERPRETERS:
        written = run(command + ["-c", "import py_compile, sys; print(py_compile.compile(sys.argv[1], doraise=True))",
                                 str(source)], env=child_env(preset), capture_output=True, text=True).stdout
        cached.add(Path(written.strip().splitlines()[-1]).name)
    cached = sorted(cached)
    log("pure module bytecode: " + ", ".join(cached))
    return cached


# The child reports its own memory as it ends, after a collection: Rss and
# Private_Dirty from /proc/self/smaps_rollup (under qemu that is the
# emulator's process, the interpreter's memory and qemu's own). The
# ru_maxrss that wait4 gives for a child is no use here: Linux carries the
# high-water mark of the forked copy of this process across the exec.
# It also reports how long the import statement itself took, timed inside
# the process: under qemu the start of the interpreter varies from one
# process to the next by more than an import takes, which that time leaves
# out.
TIMED = "import time as _clock\n_started = _clock.perf_counter()\n"
MEMORY = ("\n_took = _clock.perf_counter() - _started"
          "\nimport gc; gc.collect()"
          "\nm = dict((l.split(':')[0], l.split()[1]) for l in open('/proc/self/smaps_rollup') if ':' in l)"
          "\nprint(m['Rss'], m['Private_Dirty'], _took)")


def timed_child(command, env):
    start = time.perf_counter()
    child = subprocess.run(command, cwd=ROOT, env=env, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if child.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command, child.stderr))
    rss, dirty, took = child.stdout.split()[-3:]
    return elapsed, int(rss), int(dirty), float(took)  # kilobytes; the import statement's seconds


IMPORTS = {
    "bare": "pass",
    "module": "import glyphora_free_pack",
    "floor": "import glyphora_bench_import_floor",
    "pure": "import glyphora_pure_pack",
}


def measure_import(preset, command, rounds):
    """Growth over a bare start of time, Rss and Private_Dirty for each import,
    and the import statement's own time, medians over interleaved fresh
    processes."""
    env = child_env(preset)
    samples = {name: [] for name in IMPORTS}
    for _ in range(rounds + 1):  # the first round warms the file cache and is dropped
        for name, code in IMPORTS.items():
            samples[name].append(timed_child(command + ["-c", TIMED + code + MEMORY], env))
    median = {name: [statistics.median(sample[k] for sample in values[1:]) for k in range(4)]
              for name, values in samples.items()}
    bare = median["bare"]
    result = {"bare s": bare[0], "bare rss KiB": bare[1], "bare dirty KiB": bare[2], "rounds": rounds}
    for name in ("module", "floor", "pure"):
        result[name + " s"] = median[name][0] - bare[0]
        result[name + " rss KiB"] = median[name][1] - bare[1]
        result[name + " dirty KiB"] = median[name][2] - bare[2]
        result[name + " statement s"] = median[name][3]
    return result


def measure_micro(preset, command, rounds, seconds):
    out = run(command + [str(ROOT / "bench" / "micro.py"), str(rounds), str(seconds)],
              env=child_env(preset), capture_output=True, text=True).stdout
    return dict(json.loads(out.strip().splitlines()[-1]), rounds=rounds, seconds=seconds)


def import_instructions(preset, command):
    """Instructions that importing the module and the import floor run, less a
    bare start's, counted by callgrind: a native interpreter's count of
    the work, which an emulator's timing cannot give."""
    env = child_env(preset, PYTHONHASHSEED="0")
    counts = {}
    for name in ("bare", "module", "floor"):
        out_file = BUILD / "bench" / ("callgrind.import." + name)
        run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + str(out_file)] + command +
            ["-c", IMPORTS[name]], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts[name] = int(re.search(r"^(?:totals|summary): (\d+)", out_file.read_text(), re.M).group(1))
    return {name: counts[name] - counts["bare"] for name in ("module", "floor")}


def lookup_figures(facts):
    """The lookup alone; its same-text cases look up the texts that the
    per-call benchmark hands get_icon (`facts`, from micro.py)."""
    binary = BUILD / "bench-x86_64-cpython" / "bench" / "glyphora_lookup_bench"
    cases = ["dispatch_miss", "dispatch_hit_part10", "dispatch_miss_same", "dispatch_hit_same",
             "dispatch_hit_every", "loop_only", "map_miss", "map_hit_part10", "walk_miss", "walk_hit_part10"]
    env = dict(os.environ, GLYPHORA_BENCH_HIT=facts["part 10 key"], GLYPHORA_BENCH_MISS=facts["miss"])
    out = run([str(binary), "--benchmark_format=json", "--benchmark_repetitions=5",
               "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.1",
               "--benchmark_report_aggregates_only=true"], capture_output=True, text=True, env=env).stdout
    report = json.loads(out)
    times = {}
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            times[entry["run_name"]] = entry["real_time"]  # ns
    counts = {}
    alone = {}
    n = 100_000
    for case in cases:
        out_file = BUILD / "bench" / ("callgrind." + case)
        run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + str(out_file),
             "--toggle-collect=count_" + case, str(binary), "--count", case, str(n)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        totals = re.search(r"^(?:totals|summary): (\d+)", out_file.read_text(), re.M)
        counts[case] = int(totals.group(1)) / n
        if case.startswith("dispatch_"):
            alone[case] = lookup_function_instructions(out_file) / n
    return {"ns": times, "instructions": counts, "function instructions": alone}


# The dispatched lookup's own function, which the count loop calls once per
# lookup; its inclusive count takes in what it calls (the short texts' way).
LOOKUP_FUNCTION = "glyphora::finder::find_entry_in("


def lookup_function_instructions(out_file):
    """The instructions of the lookup function and what it calls, from a
    callgrind profile: the count without the counted loop's own."""
    out = run(["callgrind_annotate", "--inclusive=yes", str(out_file)], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if LOOKUP_FUNCTION in line:
            return int(line.split()[0].replace(",", ""))
    raise SystemExit("bench: %s has no %s" % (out_file, LOOKUP_FUNCTION))


def arm_lookup_counts(preset):
    """Instructions per dispatched lookup on an ARM build under qemu
    (bench/instructions-arm.sh), by case."""
    out = run(["bash", str(ROOT / "bench" / "instructions-arm.sh"), preset], capture_output=True, text=True).stdout
    return {m.group(1): float(m.group(2))
            for m in re.finditer(r"^(\w+): ([0-9.]+) instructions per lookup", out, re.M)}


def relocation_counts(module, readelf):
    """Dynamic relocations by type (the loader applies all of them at load)."""
    counts = {}
    for line in run([readelf, "-r", "-W", str(module)], capture_output=True, text=True).stdout.splitlines():
        m = re.match(r"\s*[0-9a-f]+\s+[0-9a-f]+\s+(R_\S+)", line)
        if m:
            counts[m.group(1)] = counts.get(m.group(1), 0) + 1
    return counts


def binutils(preset):
    """strip and readelf for the build's machine, as CMake found them."""
    cache = (BUILD / preset / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace").splitlines()
    return [next(line for line in cache if line.startswith(f"CMAKE_{tool}:")).split("=", 1)[1]
            for tool in ("STRIP", "READELF")]


def stripped_size(preset):
    module = next(module_dir(preset).glob("glyphora_free_pack*.so"))
    target = BUILD / "bench" / ("stripped-" + module.name)
    strip, readelf = binutils(preset)
    run([strip, "-o", str(target), str(module)])
    with open(target, "rb") as file:
        header = file.read(20)
    bits = {1: 32, 2: 64}[header[4]]  # the ELF class
    machine = int.from_bytes(header[18:20], "little")  # e_machine (every target is little-endian)
    # The file's bytes between one loadable segment's end and the next one's
    # start: zeros that page alignment puts there (64 KiB pages on aarch64).
    loads = []
    for line in run([readelf, "-l", "-W", str(target)], capture_output=True, text=True).stdout.splitlines():
        m = re.match(r"\s*LOAD\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", line)
        if m:
            loads.append((int(m.group(1), 16), int(m.group(2), 16)))
    padding = sum(max(0, nxt[0] - (cur[0] + cur[1])) for cur, nxt in zip(loads, loads[1:]))
    sections = {}
    for line in run([readelf, "-S", "-W", str(target)], capture_output=True, text=True).stdout.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            sections[m.group(1)] = int(m.group(2), 16)
    return {"file": module.name, "bits": bits, "machine": machine, "padding": padding, "unstripped": module.stat().st_size, "stripped": target.stat().st_size,
            "relocations": relocation_counts(module, readelf),
            "sections": {k: v for k, v in sections.items()
                         if k in (".text", ".rodata", ".data.rel.ro", ".rela.dyn", ".rel.dyn", ".relr.dyn")}}


def compare(presets, passes=2):
    """`run.py --compare PRESET PRESET`: two targets' builds measured in one
    run, in alternating passes (A, B, A, B), each ratio against its own
    floor. A ratio's noise is how far the passes of one build differ; the
    comparison is written to build/bench/compare.json and printed, and
    docs/ is left alone."""
    sys.path.insert(0, str(ROOT / "bench"))
    import report
    chosen = [row for row in INTERPRETERS if row[1] in ["bench-" + preset for preset in presets]]
    if len(chosen) != len(presets):
        sys.exit("bench: --compare takes targets with a benchmark build: " +
                 ", ".join(row[1][len("bench-"):] for row in INTERPRETERS))
    (BUILD / "bench").mkdir(parents=True, exist_ok=True)
    # The pure-Python counterpart is made with the x86_64 CPython build.
    for preset in dict.fromkeys([row[1] for row in chosen] + [PURE_SOURCE_PRESET]):
        build(preset)
    make_pure()
    ratios = {row[1]: [] for row in chosen}
    for number in range(passes):
        for name, preset, command, emulated, rounds, seconds, import_rounds in chosen:
            log("pass %d on %s" % (number + 1, name))
            result = {"name": name, "emulated": emulated, "micro": measure_micro(preset, command, rounds, seconds),
                      "import": measure_import(preset, command, import_rounds)}
            ratios[preset].append({row[0]: row[3] for row in report.ratios_of(result)})
    first, second = (row[1] for row in chosen)
    table = []
    for label in ratios[first][0]:
        a = [one[label] for one in ratios[first]]
        b = [one[label] for one in ratios[second]]
        noise = max(max(a) - min(a), max(b) - min(b))
        difference = statistics.median(a) - statistics.median(b)
        table.append({"ratio": label, first: a, second: b, "difference of medians": difference, "noise": noise,
                      "within noise": abs(difference) <= noise})
    (BUILD / "bench" / "compare.json").write_text(json.dumps(table, indent=1))
    print("| ratio | %s | %s | difference | noise | within |" % (first, second))
    print("|---|---|---|---|---|---|")
    for row in table:
        print("| %s | %s | %s | %+.2f | %.2f | %s |" % (
            row["ratio"], " ".join("%.2f" % v for v in row[first]), " ".join("%.2f" % v for v in row[second]),
            row["difference of medians"], row["noise"], "yes" if row["within noise"] else "no"))


def lookup_only():
    """The lookup figures alone, measured again into the last full run's
    results (build/bench/results.json), and docs/ written from them: for a
    change to the lookup that leaves the rest alone."""
    path = BUILD / "bench" / "results.json"
    data = json.loads(path.read_text())
    for preset in ("bench-x86_64-cpython", ARM_LOOKUP_PRESET):
        build(preset)
    log("measuring the lookup alone")
    data["lookup"] = lookup_figures(data["results"][0]["micro"]["facts"])
    data["lookup arm"] = arm_lookup_counts(ARM_LOOKUP_PRESET)
    path.write_text(json.dumps(data, indent=1))
    sys.path.insert(0, str(ROOT / "bench"))
    import report
    report.write(ROOT / "docs", data)
    log("wrote docs/benchmarks.md and docs/benchmarks.svg")


# The product's build, whose lookup is counted under qemu.
ARM_LOOKUP_PRESET = "bench-armhf-pypy"


# The interpreters glyphora_web's search is timed on: native x86_64 ones,
# with the module as the test command builds it.
WEB_PRESETS = ("x86_64-cpython", "x86_64-pypy")


def web_only():
    """`run.py --web`: glyphora_web's did-you-mean and search (bench/web.py)
    on each of WEB_PRESETS, written to docs/benchmarks-web.md."""
    md = ["# glyphora_web: did you mean, and search", "",
          "Written by `bash bench/run.sh --web` from `bench/web.py`: the median time of one call, in ms,",
          "of `suggestions()` (the did-you-mean of an unknown key) and `search()`, after the first call has",
          "built the index. Goals: a did-you-mean for any key at most 1 ms on CPython, `search()` on typical",
          "queries at most 2 ms.", ""]
    for target in TARGETS:
        if target.preset not in WEB_PRESETS:
            continue
        build(target.preset)
        env = dict(os.environ, PYTHONPATH="%s:%s" % (module_dir(target.preset), ROOT / "companion"))
        log("timing glyphora_web on " + target.name)
        out = run(list(target.interpreter) + [str(ROOT / "bench" / "web.py")], env=env,
                  capture_output=True, text=True).stdout
        figures = json.loads(out)
        md += ["## " + target.name, "", "| case | ms |", "|---|---:|"]
        md += ["| %s | %.4f |" % (name, value) for name, value in figures["ms"].items()]
        md += ["", "The first call, which builds the index: %.0f ms." % figures["first call ms"]]
        for kind, goal in figures["goals ms"].items():
            worst = figures["worst ms"][kind]
            md.append("Worst %s: %.3f ms, goal %.0f ms: %s." % (kind, worst, goal, "met" if worst <= goal else "missed"))
        md.append("")
    (ROOT / "docs" / "benchmarks-web.md").write_text("\n".join(md))
    log("wrote docs/benchmarks-web.md")


def pure_figures(presets):
    """`run.py --pure PRESET...`: the native module beside its pure-Python
    build on those targets' interpreters, in absolute figures: import time
    and memory growth from cached bytecode, get_icon hit and miss and an svg
    read. Written to build/bench/pure.json and printed; docs/ is left alone."""
    chosen = [row for row in INTERPRETERS if row[1] in ["bench-" + preset for preset in presets]]
    if len(chosen) != len(presets):
        sys.exit("bench: --pure takes targets with a benchmark build: " +
                 ", ".join(row[1][len("bench-"):] for row in INTERPRETERS))
    (BUILD / "bench").mkdir(parents=True, exist_ok=True)
    for preset in dict.fromkeys([row[1] for row in chosen] + [PURE_SOURCE_PRESET]):
        build(preset)
    make_pure()
    table = []
    for name, preset, command, emulated, rounds, seconds, import_rounds in chosen:
        log("measuring on " + name)
        micro = measure_micro(preset, command, rounds, seconds)["ns"]
        imports = measure_import(preset, command, import_rounds)
        table.append({"name": name, "import": imports, "micro": micro})
    (BUILD / "bench" / "pure.json").write_text(json.dumps(table, indent=1))
    # The import: the statement's own time, and the process's time over a
    # bare start's (which moves by a few ms between processes).
    print("| interpreter | build | import statement, ms | process over a bare start, ms | Rss growth, KiB | "
          "Private_Dirty growth, KiB | get_icon hit, ns | get_icon miss, ns | svg read, ns |")
    print("|---|---|---|---|---|---|---|---|---|")
    for row in table:
        imports, micro = row["import"], row["micro"]
        for label, key, prefix in (("native", "module", ""), ("pure Python", "pure", "pure ")):
            print("| %s | %s | %.1f | %.1f | %+d | %+d | %.0f | %.0f | %.0f |" % (
                row["name"], label, imports[key + " statement s"] * 1e3, imports[key + " s"] * 1e3,
                imports[key + " rss KiB"], imports[key + " dirty KiB"],
                micro[prefix + ("get_icon hit" if prefix else "get_icon hit part 10")],
                micro[prefix + "get_icon miss"], micro[prefix + "svg read"]))


def main():
    if sys.argv[1:] == ["--web"]:
        return web_only()
    if sys.argv[1:2] == ["--compare"] and len(sys.argv) == 4:
        return compare(sys.argv[2:])
    if sys.argv[1:2] == ["--pure"] and len(sys.argv) >= 3:
        return pure_figures(sys.argv[2:])
    if sys.argv[1:] == ["--lookup"]:
        return lookup_only()
    started = time.time()
    (BUILD / "bench").mkdir(parents=True, exist_ok=True)
    for _, preset, _, _, _, _, _ in INTERPRETERS:
        build(preset)
    pure_cache = make_pure()
    results = []
    for name, preset, command, emulated, rounds, seconds, import_rounds in INTERPRETERS:
        log("measuring on " + name)
        micro = measure_micro(preset, command, rounds, seconds)
        imports = measure_import(preset, command, import_rounds)
        results.append({"name": name, "preset": preset, "emulated": emulated, "micro": micro, "import": imports})
        if preset == "bench-x86_64-cpython":
            results[-1]["import instructions"] = import_instructions(preset, command)
    log("measuring the lookup alone")
    lookup = lookup_figures(results[0]["micro"]["facts"])
    lookup_arm = arm_lookup_counts(ARM_LOOKUP_PRESET)
    sizes = [(name, stripped_size(preset)) for name, preset, _, _, _, _, _ in INTERPRETERS]
    data = {"results": results, "lookup": lookup, "lookup arm": lookup_arm, "sizes": sizes,
            "pure cache": pure_cache, "seconds": time.time() - started}
    (BUILD / "bench" / "results.json").write_text(json.dumps(data, indent=1))
    sys.path.insert(0, str(ROOT / "bench"))
    import report
    report.write(ROOT / "docs", data)
    log("wrote docs/benchmarks.md and docs/benchmarks.svg in %.0f s" % data["seconds"])


if __name__ == "__main__":
    main()

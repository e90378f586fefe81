"""Prints the facts of the built modules: size, exported symbols, NEEDED
entries, and for each interpreter the import time and peak RSS of a fresh
process importing the module, next to a bare start of the same interpreter.

    /usr/bin/python3.11 scripts/module_facts.py [RUNS]

Run after `bash scripts/test.sh` (or after building the targets' presets; a
target not built is named and passed over). Times are medians over RUNS
fresh processes (default 7); the ARM interpreters run under qemu, so their
absolute figures are emulated: only the ratio of import to bare start means
anything there.
"""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path
from typing import Mapping

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))  # the top of the clone, which holds tooling/
from tooling.targets import TARGETS  # noqa: E402


def binutils(build_dir: Path) -> dict[str, str]:
    """nm, readelf and strip for the build's target, as CMake found them."""
    cache = (build_dir / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace").splitlines()
    tools: dict[str, str] = {}
    for tool in ("NM", "READELF", "STRIP"):
        line = next(line for line in cache if line.startswith(f"CMAKE_{tool}:"))
        tools[tool.lower()] = line.split("=", 1)[1]
    return tools


# The child reports its own peak RSS as it ends: the rusage of a child is no
# use here, since Linux carries the forking parent's high-water mark across
# the exec. Under qemu the figure includes the emulator's own memory.
REPORT_PEAK = "print([l for l in open('/proc/self/status') if l.startswith('VmHWM')][0].split()[1])"


def run_child(command: list[str], env: Mapping[str, str]) -> tuple[float, int]:
    """Wall time in seconds and peak RSS in KiB of one child process."""
    start = time.perf_counter()
    result = subprocess.run(command, env=env, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"{command} failed: {result.stderr}")
    return elapsed, int(result.stdout.split()[-1])


def measure(interpreter: list[str], module_dir: Path, runs: int) -> tuple[float, float, float, float]:
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    bare: list[tuple[float, int]] = []
    loaded: list[tuple[float, int]] = []
    for _ in range(runs):  # interleaved, so drift hits both alike
        bare.append(run_child(interpreter + ["-S", "-c", REPORT_PEAK], env))
        loaded.append(run_child(interpreter + ["-S", "-c", "import glyphora_free_pack\n" + REPORT_PEAK], env))
    bare_time = statistics.median(t for t, _ in bare)
    loaded_time = statistics.median(t for t, _ in loaded)
    bare_rss = statistics.median(r for _, r in bare)
    loaded_rss = statistics.median(r for _, r in loaded)
    return bare_time, loaded_time, bare_rss, loaded_rss


def tool_output(command: list[str]) -> str:
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def main() -> None:
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    for target in TARGETS:
        name, interpreter, module_dir = target.name, list(target.interpreter), target.module_dir
        modules = sorted(module_dir.glob("glyphora_free_pack*.so"))
        if not modules:
            print(f"{name}: not built ({module_dir})")
            continue
        module = modules[0]
        tools = binutils(target.build_dir)
        symbols = [line.split()[-1] for line in
                   tool_output([tools["nm"], "-D", "--defined-only", str(module)]).splitlines() if line]
        needed = [line.split("[")[1].rstrip("]") for line in
                  tool_output([tools["readelf"], "-d", str(module)]).splitlines() if "(NEEDED)" in line]
        stripped = module.with_suffix(".stripped")
        subprocess.run([tools["strip"], "-o", str(stripped), str(module)], check=True)
        bare_time, loaded_time, bare_rss, loaded_rss = measure(interpreter, module_dir, runs)
        print(f"{name}{' (emulated)' if target.emulated else ''}: {module.name}")
        print(f"  size {module.stat().st_size} bytes, stripped {stripped.stat().st_size} bytes")
        stripped.unlink()
        print(f"  exported: {' '.join(symbols)}; NEEDED: {' '.join(needed)}")
        print(f"  bare start {bare_time * 1000:.1f} ms, with import {loaded_time * 1000:.1f} ms, "
              f"import {1000 * (loaded_time - bare_time):.1f} ms, with import / bare start "
              f"{loaded_time / bare_time:.2f} (median of {runs})")
        print(f"  peak RSS bare {bare_rss} KiB, with import {loaded_rss} KiB, "
              f"growth {loaded_rss - bare_rss} KiB")


if __name__ == "__main__":
    main()

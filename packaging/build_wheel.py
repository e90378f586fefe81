#!/usr/bin/env python3
"""Packs the built tree of a target's CMake preset into a wheel, with the
project's build backend (setuptools, through setup.py) run by that target's
own interpreter, so that the interpreter gives the module's file name and the
wheel's python and ABI tags; the platform tag is the target's manylinux tag
(tooling/targets.py derives it from the table's glibc floor), and the
module is held against it (tooling/manylinux.py) before the wheel goes to
the dist directory. A cross-built ARM module is packed this way by its ARM
interpreter itself, under qemu.

    build_wheel.py PRESET [--dist-dir dist]

PRESET is a target of the table of targets (scripts/targets.py list), configured and built with
`cmake --preset PRESET && cmake --build --preset PRESET`. setuptools and
wheel come from Debian's wheels in /usr/share/python-wheels, staged once into
build/backend (the same ones pip's build isolation takes offline). The
backend writes the wheel, its RECORD and its tags; nothing is left in the
dist directory when it fails. Problems are reported as "PATH: error:
MESSAGE" with exit status 1 (2 for a bad command line)."""

import argparse
import fcntl
import os
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Optional, Sequence, Union

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))  # the top of the clone, which holds tooling/
from tooling import manylinux, targets  # noqa: E402

WHEELS = Path("/usr/share/python-wheels")
BACKEND_DIR = ROOT / "build" / "backend"
BACKEND_PACKAGES = ("setuptools", "wheel")
HOOK = "import sys, setuptools.build_meta as backend; print(backend.build_wheel(sys.argv[1]))"


class PackError(Exception):
    def __init__(self, path: Union[str, Path], message: str) -> None:
        super().__init__(f"{path}: error: {message}")


def stage_backend() -> Path:
    """setuptools and wheel in a folder that any interpreter can put on its
    path, staged once; packings that run side by side wait for the one that
    stages them."""
    BACKEND_DIR.parent.mkdir(parents=True, exist_ok=True)
    with open(BACKEND_DIR.parent / "backend.lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if all((BACKEND_DIR / name).is_dir() for name in BACKEND_PACKAGES):
            return BACKEND_DIR
        return install_backend()


def install_backend() -> Path:
    result = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--isolated", "--no-index",
                             "--find-links", str(WHEELS), "--no-compile", "--target", str(BACKEND_DIR),
                             *BACKEND_PACKAGES], capture_output=True, text=True)
    if result.returncode != 0:
        raise PackError(WHEELS, "cannot stage setuptools and wheel (Debian: python3-setuptools-whl, "
                                "python3-wheel-whl): " + (result.stderr.strip().splitlines() or ["?"])[-1])
    return BACKEND_DIR


def build_wheel(preset: str, dist_dir: Path) -> Path:
    try:
        target = targets.target(preset)
    except KeyError as error:
        raise PackError(targets.PRESETS, error.args[0]) from None
    if not (target.build_dir / "CMakeCache.txt").is_file():
        raise PackError(target.build_dir, f"not a configured build: run cmake --preset {preset} first")
    backend = stage_backend()
    dist_dir = dist_dir.resolve()
    dist_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=".wheel-", dir=dist_dir) as scratch:
        env = target.keep_bytecode(dict(os.environ, PYTHONPATH=str(backend), GLYPHORA_CMAKE_PRESET=preset,
                                        GLYPHORA_PLATFORM_TAG=target.wheel_tag.split("-")[2]))
        # setuptools works in a folder of the preset's build tree (setup.py):
        # two packings of one preset take turns there.
        with open(target.build_dir / "pack.lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            result = subprocess.run([*target.interpreter, "-c", HOOK, scratch], cwd=ROOT, env=env,
                                    capture_output=True, text=True)
        made = list(Path(scratch).glob("*.whl"))
        if result.returncode != 0 or len(made) != 1:
            sys.stderr.write(result.stdout + result.stderr)
            raise PackError(target.build_dir, f"the build backend failed on {target.name}")
        try:
            faults, _ = manylinux.check_wheel(made[0])
        except manylinux.CheckError as error:
            faults = [error]
        if faults:
            sys.stderr.write("".join(f"{fault}\n" for fault in faults))
            raise PackError(target.build_dir, f"the module does not hold to the tag {target.wheel_tag}")
        wheel = dist_dir / made[0].name
        os.replace(made[0], wheel)
    return wheel


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="build_wheel", description=__doc__.split("\n\n")[0])
    parser.add_argument("preset", help="a target's preset, e.g. armhf-pypy")
    parser.add_argument("--dist-dir", default=Path("dist"), type=Path, help="where the wheel goes (default: dist)")
    args = parser.parse_args(argv)
    try:
        wheel = build_wheel(args.preset, args.dist_dir)
    except PackError as error:
        print(error, file=sys.stderr)
        return 1
    print(f"wheel {wheel} ({wheel.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

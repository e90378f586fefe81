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
    build_wheel.py --pure [--dist-dir dist]

--pure packs the pure-Python build of the module that the generator wrote
in the build of the table's pure_build, with the stub beside it and the
stub-only package, as glyphora_free_pack-VERSION-py3-none-any.whl: the
wheel that pip takes wherever no native wheel fits (pip byte-compiles the
module at install). Its metadata is the release's own, written by the same
backend from pyproject.toml.

PRESET is a target of the table of targets (scripts/targets.py list), configured and built with
`cmake --preset PRESET && cmake --build --preset PRESET`. setuptools and
wheel come from Debian's wheels in /usr/share/python-wheels, staged once into
build/backend (the same ones pip's build isolation takes offline). The
backend writes the wheel, its RECORD and its tags; nothing is left in the
dist directory when it fails. Problems are reported as "PATH: error:
MESSAGE" with exit status 1 (2 for a bad command line)."""

import argparse
import base64
import fcntl
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path
from typing import Optional, Sequence, Union

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))  # the top of the clone, which holds tooling/
from tooling import manylinux, targets  # noqa: E402

WHEELS = Path("/usr/share/python-wheels")
BACKEND_DIR = ROOT / "build" / "backend"
BACKEND_PACKAGES = ("setuptools", "wheel")
HOOK = "import sys, setuptools.build_meta as backend; print(backend.build_wheel(sys.argv[1]))"
METADATA_HOOK = ("import sys, setuptools.build_meta as backend; "
                 "print(backend.prepare_metadata_for_build_wheel(sys.argv[1]))")
PURE_TAG = "py3-none-any"
MODULE = "glyphora_free_pack"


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


def record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{name},sha256={digest},{len(data)}\n"


def build_pure_wheel(dist_dir: Path) -> Path:
    table = json.loads(targets.PRESETS.read_text(encoding="utf-8"))["vendor"][targets.TABLE]
    pure_dir = targets.pure_module_dir(table)
    module, stub = pure_dir / f"{MODULE}.py", pure_dir / f"{MODULE}.pyi"
    for path in (module, stub):
        if not path.is_file():
            raise PackError(path, f"not generated: build the preset {table['pure_build']} first")
    builder = targets.target(str(table["pure_build"]))
    backend = stage_backend()
    dist_dir = dist_dir.resolve()
    dist_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=".wheel-", dir=dist_dir) as scratch:
        # The backend's metadata of the release, from pyproject.toml; its
        # work folders stay in the pure_build's tree (setup.py).
        env = dict(os.environ, PYTHONPATH=str(backend), GLYPHORA_CMAKE_PRESET=builder.preset)
        with open(builder.build_dir / "pack.lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            result = subprocess.run([*builder.interpreter, "-c", METADATA_HOOK, scratch], cwd=ROOT, env=env,
                                    capture_output=True, text=True)
        lines = result.stdout.strip().splitlines()
        info = Path(scratch) / lines[-1] if result.returncode == 0 and lines else None
        if info is None or not (info / "METADATA").is_file():
            sys.stderr.write(result.stdout + result.stderr)
            raise PackError(builder.build_dir, "the build backend wrote no metadata")
        files: list[tuple[str, bytes]] = [
            (f"{MODULE}.py", module.read_bytes()),
            (f"{MODULE}.pyi", stub.read_bytes()),
            (f"{MODULE}-stubs/__init__.pyi", stub.read_bytes()),
        ]
        for path in sorted(info.iterdir()):
            if path.is_file() and path.name not in ("WHEEL", "RECORD"):
                files.append((f"{info.name}/{path.name}", path.read_bytes()))
        files.append((f"{info.name}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: {Path(__file__).name}\n"
                                             f"Root-Is-Purelib: true\nTag: {PURE_TAG}\n\n").encode("ascii")))
        version = info.name[len(MODULE) + 1:-len(".dist-info")]
        name = f"{MODULE}-{version}-{PURE_TAG}.whl"
        made = Path(scratch) / name
        record = "".join(record_line(member, data) for member, data in files) + f"{info.name}/RECORD,,\n"
        with zipfile.ZipFile(made, "w", zipfile.ZIP_DEFLATED) as archive:
            for member, data in files + [(f"{info.name}/RECORD", record.encode("utf-8"))]:
                # A fixed time: the same module gives the same wheel.
                entry = zipfile.ZipInfo(member, date_time=(2000, 1, 1, 0, 0, 0))
                entry.external_attr = 0o644 << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(entry, data)
        wheel = dist_dir / name
        os.replace(made, wheel)
    return wheel


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="build_wheel", description=__doc__.split("\n\n")[0])
    parser.add_argument("preset", nargs="?", help="a target's preset, e.g. armhf-pypy")
    parser.add_argument("--pure", action="store_true", help="pack the pure-Python module")
    parser.add_argument("--dist-dir", default=Path("dist"), type=Path, help="where the wheel goes (default: dist)")
    args = parser.parse_args(argv)
    if (args.preset is None) != args.pure:
        parser.error("give a preset or --pure")
    try:
        wheel = build_pure_wheel(args.dist_dir) if args.pure else build_wheel(args.preset, args.dist_dir)
    except PackError as error:
        print(error, file=sys.stderr)
        return 1
    print(f"wheel {wheel} ({wheel.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

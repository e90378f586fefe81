#!/usr/bin/env python3
"""Packs glyphora_web (companion/) as its one pure-Python wheel,
py3-none-any, into a folder of wheels:

    build_companion.py [--dist-dir DIST]      (default: dist)

The build runs on a copy, so the source tree gets no build/ or egg-info of
its own; setuptools comes from the system (no download)."""

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dist-dir", default=str(ROOT / "dist"))
    options = parser.parse_args(argv)
    with tempfile.TemporaryDirectory(prefix="glyphora-web-") as folder:
        copy = Path(folder) / "companion"
        shutil.copytree(ROOT / "companion", copy, symlinks=False,
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        result = subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation",
                                 "--outdir", str(Path(options.dist_dir).resolve()), str(copy)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            print(result.stdout + result.stderr, file=sys.stderr)
            print("build_companion.py: error: the wheel of glyphora_web was not built", file=sys.stderr)
            return 1
    print(result.stdout.strip().splitlines()[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Prints the release's figures (tooling/release_figures.py):

    release_figures.py [NAME...]    each top-level figure (all by default)"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # the top of the clone, which holds tooling/
from tooling.release_figures import main  # noqa: E402

sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The table of targets on the command line (tooling/targets.py):

    targets.py list | list examples | list builds | check | pytest KEY ARGS..."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # the top of the clone, which holds tooling/
from tooling.targets import main  # noqa: E402

sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Holds wheels' manylinux tags against their modules (tooling/manylinux.py):

    manylinux.py WHEEL..."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # the top of the clone, which holds tooling/
from tooling.manylinux import main  # noqa: E402

sys.exit(main())

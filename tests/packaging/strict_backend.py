"""Runs one hook of the build backend (setuptools.build_meta) with every
deprecation an error, setuptools' own among them (they are no
DeprecationWarning), and prints what the hook made:

    python strict_backend.py sdist|wheel OUTPUT_DIR

Run from the top of a copy of the project, with the setuptools under test
first on the path."""

import sys
import warnings

warnings.simplefilter("error", DeprecationWarning)
warnings.simplefilter("error", PendingDeprecationWarning)
import setuptools  # noqa: E402

warnings.simplefilter("error", setuptools.SetuptoolsDeprecationWarning)
import setuptools.build_meta as backend  # noqa: E402

print(getattr(backend, f"build_{sys.argv[1]}")(sys.argv[2]))

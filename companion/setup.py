"""glyphora_web's licence, in the free-text License field that every
setuptools takes without a deprecation; the rest of the metadata is in
pyproject.toml."""

from setuptools import setup

setup(license="MIT")

"""Fixtures of the packaging tests. They run on the host's CPython 3.11 with
the CPython build of the module on the path; tests that need another
interpreter start it themselves."""

import sys

import pytest


@pytest.fixture(scope="session")
def gfp():
    import glyphora_free_pack
    assert sys.implementation.name == "cpython"
    return glyphora_free_pack

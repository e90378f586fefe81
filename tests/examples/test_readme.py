"""Every ```python block of README.md and of the docs it links to
(readme_blocks.DOCS), read from the file itself, runs in a fresh interpreter
of the kind under test, from the top of the clone, and shows what its
comments claim (see readme_blocks.py), so the docs cannot drift from the
module. The prose before a block names the Debian package of every module it
imports from the system's site-packages."""

import importlib.util
import re
import subprocess
import sys

import pytest

from conftest import REPO, child_env
from readme_blocks import DOCS, README, imported_modules, matches, python_blocks, run_block

BLOCKS = python_blocks()


def test_every_python_block_is_found():
    assert DOCS[0] == README
    for doc in DOCS:
        name = doc.relative_to(REPO).as_posix()
        fences = re.findall(r"^```python\s*$", doc.read_text(encoding="utf-8"), re.MULTILINE)
        # Each file is listed because it holds blocks, and every one is read.
        assert len([block for block in BLOCKS if block[0] == name]) == len(fences) >= 1, name
    assert len(BLOCKS) >= 4


@pytest.mark.parametrize("name, start, source, prose", BLOCKS, ids=[f"{block[0]}:{block[1]}" for block in BLOCKS])
def test_a_readme_example_runs_and_shows_what_it_claims(name, start, source, prose, module_dir):
    result = subprocess.run([sys.executable, str(REPO / "tests" / "examples" / "readme_blocks.py"), name, str(start)],
                            env=child_env(module_dir), capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    # Every comment that reads as a claim was checked as one.
    looks_like_claims = len(re.findall(r"#\s*(?:['\"]|raises )", source))
    assert result.stdout == f"{name}:{start}: ran, {looks_like_claims} claims hold\n"
    for module in imported_modules(source):
        found = importlib.util.find_spec(module)
        origin = found.origin if found else None
        if origin and "/dist-packages/" in origin:
            package = debian_package(origin)
            assert f"`{package}`" in prose, f"{name}:{start} imports {module}, from Debian's {package}"


def debian_package(path):
    result = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout.split(":")[0]


@pytest.mark.parametrize("source, error", [
    ("1 + 1  # 3\n", "README.md:10: the value is 2, not 3"),
    ("'abc'\n# 'a…d'\n", "README.md:10: the value is 'abc', not 'a…d'"),
    ("int('x')  # raises TypeError: nope\n", "README.md:10: raised ValueError(\"invalid literal for int() with base 10: 'x'\"), not TypeError: nope"),
    ("len('x')  # raises ValueError: x\n", "README.md:10: raised nothing, not ValueError: x"),
    ("print('a', 1)  # 'a 2'\n", "README.md:10: the value is 'a 1', not 'a 2'"),
])
def test_a_claim_that_does_not_hold_is_reported_at_its_line(source, error):
    with pytest.raises(AssertionError) as caught:
        run_block(10, source)
    assert str(caught.value) == error


@pytest.mark.parametrize("value, pattern, expected", [
    ("<svg a>b</svg>", "<svg…</svg>", True),
    ("<svg a>b</svg>", "<svg …c…</svg>", False),
    ("ab", "a…b…b", False),     # pieces may not overlap
    ("abb", "a…b…b", True),
    ("x", "x", True),
])
def test_an_ellipsis_stands_for_any_text(value, pattern, expected):
    assert matches(value, pattern) is expected

"""The recipe for building the sdist on a board, offline (docs/install.md,
linked from the README), run as it stands on Debian 13 and Debian 14 with
each release's own PyPy and CPython: a userland of that release (made with mmdebstrap into
build/recipe-RELEASE-INTERPRETER, whole or not at all, and kept between
runs) holds exactly the packages the recipe's table names for that release
and interpreter, with the dependencies apt resolves for them; in it, as
root under chroot, the recipe's commands make the venv, have pip build and
install the sdist with Debian's wheels only, and import it; then pip
uninstalls it and the venv is as it was. Needs root and, for the first
run, the archive."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from support import BUILD_ROOT, REPO, project_version, run
from test_sdist import sdist  # noqa: F401  (the fixture: the sdist of a clean copy)

# The file that holds the recipe: its table of packages and its commands.
RECIPE = REPO / "docs" / "install.md"
MIRROR = "http://deb.debian.org/debian"
RELEASES = {"13": "trixie", "14": "forky"}
# A stable release as its users install it, with its updates; testing
# without them, its Release file perhaps past its Valid-Until.
SOURCES = {
    "trixie": [f"deb {MIRROR} trixie main", f"deb {MIRROR} trixie-updates main",
               "deb http://deb.debian.org/debian-security trixie-security main"],
    "forky": [f"deb {MIRROR} forky main"],
}
INTERPRETERS = {"PyPy": "pypy3", "CPython": "python3"}
WHOLE = ".glyphora-userland-whole"
NAME = "glyphora_free_pack"


def recipe_text():
    return RECIPE.read_text(encoding="utf-8")


def packages_table(text):
    """{(Debian release number, "PyPy" or "CPython"): [package, ...]} from the
    recipe's table, whose header is "| Debian | PyPy | CPython |"."""
    lines = text.splitlines()
    start = next((number for number, line in enumerate(lines)
                  if re.fullmatch(r"\|\s*Debian\s*\|\s*PyPy\s*\|\s*CPython\s*\|", line.strip())), None)
    assert start is not None, f"{RECIPE}: no table | Debian | PyPy | CPython | of the packages to install"
    table = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        releases, *columns = [cell.strip() for cell in line.strip().strip("|").split("|")]
        for release in re.findall(r"\d+", releases):
            for interpreter, cell in zip(INTERPRETERS, columns):
                table[release, interpreter] = cell.strip("`").split()
    return table


def commands(text, interpreter):
    """The recipe's commands after the packages are installed: the indented
    block that makes a venv with that interpreter's command and has pip
    install the sdist in it."""
    blocks = re.findall(r"(?:^    \S.*\n)+", text, re.MULTILINE)
    venv = f"{INTERPRETERS[interpreter]} -m venv "
    found = [block for block in blocks if any(line.strip().startswith(venv) for line in block.splitlines())
             and f"{NAME}-{project_version()}.tar.gz" in block]
    assert len(found) == 1, f"{RECIPE}: {len(found)} blocks make a venv with {venv.strip()} for the sdist, not 1"
    lines = [line.strip() for line in found[0].splitlines()]
    return [line for line in lines if not line.startswith("sudo apt")]


CASES = [(number, interpreter) for number in RELEASES for interpreter in INTERPRETERS]


def test_the_recipe_names_what_each_release_needs():
    table = packages_table(recipe_text())
    for number, interpreter in [*CASES, ("12", "PyPy"), ("12", "CPython")]:
        packages = table.get((number, interpreter))
        assert packages, f"{RECIPE}: the table names no packages for {interpreter} on Debian {number}"
        assert {"g++", "cmake", "make", "python3-setuptools-whl", "python3-wheel-whl"} <= set(packages)
        # Debian 13's and 14's wheel needs packaging, which Debian 12's has inside.
        assert ("python3-packaging-whl" in packages) == (number != "12"), (number, interpreter)


def make_userland(number, interpreter, packages):
    release = RELEASES[number]
    root = BUILD_ROOT / f"recipe-{release}-{INTERPRETERS[interpreter]}"
    wanted = " ".join([release, *sorted(packages), *SOURCES[release]]) + "\n"
    if (root / WHOLE).is_file() and (root / WHOLE).read_text() == wanted:
        return root
    partial = root.with_name(root.name + ".partial")
    shutil.rmtree(partial, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    excluded = [f"--dpkgopt=path-exclude=/usr/share/{folder}/*" for folder in ("doc", "man", "locale")]
    made = run(["mmdebstrap", "--variant=essential", f"--include={','.join(packages)}", "--architectures=amd64",
                '--aptopt=Acquire::Check-Valid-Until "false"', *excluded, release, partial, *SOURCES[release]],
               timeout=1800)
    assert made.returncode == 0, f"mmdebstrap (Debian: apt install mmdebstrap) failed:\n{made.stderr[-4000:]}"
    (partial / WHOLE).write_text(wanted)
    partial.rename(root)
    return root


def in_userland(root, script, home, timeout=1800):
    env = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "HOME": home, "LANG": "C.UTF-8",
           "CMAKE_BUILD_PARALLEL_LEVEL": "2"}
    return subprocess.run(["chroot", str(root), "sh", "-euc", f"cd {home}\n{script}"], capture_output=True, text=True,
                          env=env, timeout=timeout)


def site_tree(venv):
    site = next(venv.glob("lib/*/site-packages"))
    return sorted(str(path.relative_to(site)) for path in site.rglob("*") if "__pycache__" not in path.parts)


@pytest.mark.parametrize("number, interpreter", CASES, ids=[f"debian{number}-{name}" for number, name in CASES])
def test_the_recipe_builds_imports_and_uninstalls_the_sdist(number, interpreter, sdist, tmp_path):  # noqa: F811
    if os.geteuid() != 0:
        pytest.fail("the recipe runs under chroot in a userland of the release, which needs root")
    text = recipe_text()
    steps = commands(text, interpreter)
    root = make_userland(number, interpreter, packages_table(text)[number, interpreter])
    home = Path("/tmp") / f"glyphora-recipe-{INTERPRETERS[interpreter]}"
    inside = root / home.relative_to("/")
    shutil.rmtree(inside, ignore_errors=True)
    inside.mkdir(parents=True)
    shutil.copy(sdist, inside)
    # The recipe's steps one by one: the venv, pip building and installing
    # the sdist, the import that prints an icon.
    venv = before = None
    for step in steps:
        result = in_userland(root, step, str(home))
        assert result.returncode == 0, f"{step}\n{result.stdout[-4000:]}{result.stderr[-4000:]}"
        made = re.search(r"-m venv ~/(\S+)", step)
        if made:
            venv = inside / made.group(1)
            before = site_tree(venv)
    assert venv is not None and before is not None, f"{RECIPE}: the recipe makes no venv in ~"
    assert result.stdout == "< Icon object for slug bookmark >\n", steps[-1]
    tree = site_tree(venv)
    assert f"{NAME}.pyi" in tree and any(name.startswith(NAME) and name.endswith(".so") for name in tree)
    assert f"{NAME}-{project_version()}.dist-info" in tree

    python = home / venv.relative_to(inside) / "bin" / "python"
    removed = in_userland(root, f"{python} -m pip uninstall --yes {NAME}", str(home))
    assert removed.returncode == 0, removed.stdout + removed.stderr
    assert site_tree(venv) == before

"""The sdist as a user gets it: `python3 -m build --sdist` from a clean copy
of the project (the files git tracks) holds what the build needs and nothing
generated or built; pip, offline with Debian's wheels for build isolation,
builds it natively in a fresh venv of each x86_64 interpreter and installs
it, the module imports with that interpreter's own suffix and wheel tag, and
`pip uninstall` leaves the venv as it was."""

import shutil
import subprocess
import tarfile

import pytest

from support import DEBIAN_WHEELS, HOST_PYTHON, NATIVE, REPO, TARGETS, clean_env, project_version, readelf_sections, run
from tooling import release_figures as release

NAME = "glyphora_free_pack"
OFFLINE = {"PIP_NO_INDEX": "1", "PIP_FIND_LINKS": DEBIAN_WHEELS, "PIP_DISABLE_PIP_VERSION_CHECK": "1"}
# Without these the build cannot run; each stands for a part of it.
NEEDED = ["pyproject.toml", "setup.py", "VERSION", "LICENSE", "README.md", "packaging/description.md",
          "CMakeLists.txt", "cmake/python_target.cmake", "catalogue/icons.tsv", "catalogue/generator/main.cpp",
          "capi/CMakeLists.txt", "icon/icon_class.cpp", "finder/get_icon.cpp", "py_binding/module.cpp",
          "py_binding/exports.map", "runtime/older_glibc.cpp"]


def tracked_files():
    listed = subprocess.run(["git", "-C", str(REPO), "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                            capture_output=True, check=True).stdout.decode().split("\0")
    return sorted(name for name in listed if name and (REPO / name).is_file())


@pytest.fixture(scope="session")
def sdist(tmp_path_factory):
    """The sdist of a clean copy: only the files a clone has (with this
    work's changes), none of the build trees."""
    clean = tmp_path_factory.mktemp("clone") / "glyphora_free_pack"
    for name in tracked_files():
        (clean / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(REPO / name, clean / name)
    out = tmp_path_factory.mktemp("sdist")
    result = run([HOST_PYTHON, "-m", "build", "--sdist", "--outdir", out, clean], env=clean_env(**OFFLINE), timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr
    (made,) = out.iterdir()
    assert made.name == f"{NAME}-{project_version()}.tar.gz"
    return made


def test_sdist_holds_the_sources_and_nothing_generated(sdist):
    top = f"{NAME}-{project_version()}/"
    with tarfile.open(sdist) as archive:
        members = [member.name for member in archive.getmembers() if member.isfile()]
    assert all(name.startswith(top) for name in members)
    names = {name[len(top):] for name in members}
    for needed in NEEDED:
        assert needed in names, needed
    # Everything else is a file the project tracks, or what the backend adds.
    added = {name for name in names if name in ("PKG-INFO", "setup.cfg") or name.startswith(f"{NAME}.egg-info/")}
    assert added >= {"PKG-INFO", "setup.cfg"}
    assert names - added <= set(tracked_files())
    assert not [name for name in names if name.startswith(("build/", "dist/", "out/", ".deps/"))
                or name.endswith((".so", ".o", ".pyc")) or "/generated/" in name]


def site_tree(venv):
    site = next(venv.glob("lib/*/site-packages"))
    return site, sorted(str(path.relative_to(site)) for path in site.rglob("*") if "__pycache__" not in path.parts)


# And the free-threaded CPython, as the README's recipe says: its venv's pip
# is its own ensurepip's; setuptools and wheel are Debian 12's.
SDIST_TARGETS = NATIVE + [target for target in TARGETS if target.free_threaded]


@pytest.mark.parametrize("target", SDIST_TARGETS, ids=[target.preset for target in SDIST_TARGETS])
def test_pip_builds_the_sdist_in_a_fresh_venv_and_uninstalls_it(target, sdist, tmp_path):
    venv = tmp_path / "venv"
    made = run(list(target.interpreter) + ["-m", "venv", venv], timeout=300)
    assert made.returncode == 0, made.stdout + made.stderr
    python = venv / "bin" / "python"
    site, before = site_tree(venv)
    env = clean_env(**OFFLINE, CMAKE_BUILD_PARALLEL_LEVEL=2)
    install = run([python, "-m", "pip", "install", "--no-cache-dir", sdist], env=env, timeout=1800)
    assert install.returncode == 0, install.stdout[-4000:] + install.stderr[-4000:]

    facts = run([python, "-c", "import sysconfig, glyphora_free_pack as g\n"
                 "print(sysconfig.get_config_var('EXT_SUFFIX'), g.__file__, len(g.__all__), g.SOLID_0.width)"],
                cwd=tmp_path)
    assert facts.returncode == 0, facts.stderr
    suffix, where, names, width = facts.stdout.split()
    module = site / f"{NAME}{suffix}"
    assert (where, names, width) == (str(module), str(release.ALL_NAMES), "320")
    dist_info = site / f"{NAME}-{project_version()}.dist-info"
    assert (dist_info / "WHEEL").read_text().splitlines().count(f"Tag: {target.tag}") == 1
    assert (site / f"{NAME}.pyi").read_bytes() == (site / f"{NAME}-stubs" / "__init__.pyi").read_bytes()
    assert ".symtab" not in readelf_sections(target, module)

    removed = run([python, "-m", "pip", "uninstall", "--yes", NAME], env=env)
    assert removed.returncode == 0, removed.stdout + removed.stderr
    assert site_tree(venv)[1] == before

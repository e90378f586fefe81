"""The pure-Python wheel, py3-none-any, beside the native ones: what it
holds, and pip's own choice over one folder of every wheel: each target of
the table gets its native wheel, and every system that no native wheel fits
(macOS, Windows, musl Linux, free-threaded CPython, an interpreter or a
machine without a build) gets the pure one, with glyphora_web beside it.
pip is told the system it chooses for (--platform, --implementation,
--python-version, --abi); the pip that chooses is Debian 13's (25.1), from
its userland, which knows the free-threaded ABI (Debian 12's 23.0 still
offers abi3 wheels to it). pip then installs the pure wheel in a venv of
each interpreter of the pure runs (targets.py list pure)."""

import email
import json
import shutil
import sys
import zipfile

import pytest

from support import (BUILD_WHEEL, BUILT, DIST, HOST_PYTHON, REPO, TARGETS, clean_env,
                     module_wheel_name, project_version, run, venv_with_pip)
from tooling.release_figures import ALL_NAMES
from tooling.targets import PURE_TARGETS, pure_module_dir

NAME = "glyphora_free_pack"
TABLE = json.loads((REPO / "CMakePresets.json").read_text(encoding="utf-8"))["vendor"]["glyphora_free_pack/targets"]
PURE_DIR = pure_module_dir(TABLE)
TRIXIE_PIP = REPO / "build" / "userlands" / "trixie-amd64" / "usr" / "share" / "python-wheels"


def pure_wheel_name():
    return f"{NAME}-{project_version()}-py3-none-any.whl"


def companion_wheel_name():
    return f"glyphora_web-{project_version()}-py3-none-any.whl"


def fresh(wheel, source):
    return wheel.is_file() and wheel.stat().st_mtime >= source.stat().st_mtime


@pytest.fixture(scope="session")
def pure_wheel(tmp_path_factory):
    """dist/'s pure wheel, as the test command packed it, when it is newer
    than the generated module; else one packed here."""
    made = DIST / pure_wheel_name()
    if fresh(made, PURE_DIR / f"{NAME}.py"):
        return made
    dist = tmp_path_factory.mktemp("pure")
    result = run([sys.executable, BUILD_WHEEL, "--pure", "--dist-dir", dist])
    assert result.returncode == 0, result.stdout + result.stderr
    return dist / pure_wheel_name()


@pytest.fixture(scope="session")
def every_wheel(pure_wheel, tmp_path_factory):
    """One folder with every native wheel of dist/, the pure one and
    glyphora_web's, as a release's index would hold them. The test command
    packs the native wheels before this suite runs; a missing one fails."""
    folder = tmp_path_factory.mktemp("every-wheel")
    missing = [module_wheel_name(target) for target in BUILT if not (DIST / module_wheel_name(target)).is_file()]
    assert not missing, f"not packed into {DIST}: {missing} (packaging/build_wheel.py PRESET)"
    for target in BUILT:
        shutil.copy(DIST / module_wheel_name(target), folder)
    shutil.copy(pure_wheel, folder)
    companion = DIST / companion_wheel_name()
    if not companion.is_file():
        made = run([HOST_PYTHON, REPO / "packaging" / "build_companion.py", "--dist-dir", folder])
        assert made.returncode == 0, made.stdout + made.stderr
    else:
        shutil.copy(companion, folder)
    return folder


def test_the_pure_wheel_holds_the_module_its_stubs_and_the_releases_metadata(pure_wheel):
    native = DIST / module_wheel_name(BUILT[0])
    with zipfile.ZipFile(pure_wheel) as archive:
        names = sorted(archive.namelist())
        info = f"{NAME}-{project_version()}.dist-info"
        assert names == sorted([f"{NAME}.py", f"{NAME}.pyi", f"{NAME}-stubs/__init__.pyi", f"{info}/LICENSE",
                                f"{info}/METADATA", f"{info}/WHEEL", f"{info}/top_level.txt", f"{info}/RECORD"])
        assert archive.read(f"{NAME}.py") == (PURE_DIR / f"{NAME}.py").read_bytes()
        assert archive.read(f"{NAME}.pyi") == archive.read(f"{NAME}-stubs/__init__.pyi")
        wheel = email.message_from_bytes(archive.read(f"{info}/WHEEL"))
        assert wheel["Root-Is-Purelib"] == "true" and wheel.get_all("Tag") == ["py3-none-any"]
        metadata = archive.read(f"{info}/METADATA")
    if native.is_file():  # the same release: the same metadata as a native wheel's
        with zipfile.ZipFile(native) as archive:
            assert archive.read(f"{info}/METADATA") == metadata


def pip_choice(folder, flags, tmp_path, package=NAME):
    """The wheels pip downloads for `package` (and what it needs) from
    `folder` alone, for the system `flags` describe."""
    pip_wheel = next(TRIXIE_PIP.glob("pip-*.whl"))
    destination = tmp_path / "chosen"
    result = run([HOST_PYTHON, "-m", "pip", "download", "--isolated", "--disable-pip-version-check",
                  "--no-cache-dir", "--no-index", "--find-links", folder, "--only-binary", ":all:",
                  "--dest", destination, *flags, package], env=clean_env(PYTHONPATH=pip_wheel))
    assert result.returncode == 0, result.stdout + result.stderr
    return sorted(path.name for path in destination.iterdir())


def version_of(target):
    """The interpreter's own version, asked of it: a row that runs another
    row's abi3 build is a later CPython than its tag says."""
    if target.own_build or target.cpython_minor is None:
        python = target.wheel_tag.split("-")[0]
        return f"{python[2]}.{python[3:]}"
    asked = run([*target.interpreter, "-c", "import sys; print('%d.%d' % sys.version_info[:2])"], timeout=300)
    assert asked.returncode == 0, asked.stderr
    return asked.stdout.strip()


def target_flags(target):
    python, abi, platforms = target.wheel_tag.split("-")
    version = version_of(target)
    if python.startswith("cp"):
        # The interpreter's own ABI (an abi3 row's CPython is of one version),
        # free-threaded where the tag says so.
        abi = "cp" + version.replace(".", "") + ("t" if abi.endswith("t") else "")
    return ["--platform", platforms.split(".")[0], "--implementation", python[:2], "--python-version", version,
            "--abi", abi]


@pytest.mark.parametrize("target", TARGETS, ids=[target.key for target in TARGETS])
def test_every_target_gets_a_native_wheel(target, every_wheel, tmp_path):
    (chosen,) = pip_choice(every_wheel, target_flags(target), tmp_path)
    if not target.limited_api:
        assert chosen == module_wheel_name(target)
    else:
        # An abi3 row's CPython takes its machine's abi3 wheel, or a wheel of
        # its own version where the table has one (3.10's for the abi3
        # build's own interpreter).
        assert chosen in {module_wheel_name(other) for other in BUILT if other.machine == target.machine}


# System, and what pip is told of it.
NO_NATIVE_WHEEL = [
    ("macOS x86_64", ["--platform", "macosx_11_0_x86_64", "--implementation", "cp", "--python-version", "3.12",
                      "--abi", "cp312"]),
    ("macOS arm64", ["--platform", "macosx_11_0_arm64", "--implementation", "cp", "--python-version", "3.13",
                     "--abi", "cp313"]),
    ("Windows", ["--platform", "win_amd64", "--implementation", "cp", "--python-version", "3.12", "--abi", "cp312"]),
    ("musl Linux", ["--platform", "musllinux_1_2_x86_64", "--implementation", "cp", "--python-version", "3.12",
                    "--abi", "cp312"]),
    # 3.13t on x86_64 has a wheel of its own (a row of the table); on
    # another machine, and 3.14t anywhere, it has none.
    ("free-threaded CPython 3.13t, aarch64", ["--platform", "manylinux_2_17_aarch64", "--implementation", "cp",
                                              "--python-version", "3.13", "--abi", "cp313t"]),
    ("free-threaded CPython 3.14t, aarch64", ["--platform", "manylinux_2_39_aarch64", "--implementation", "cp",
                                              "--python-version", "3.14", "--abi", "cp314t"]),
    ("PyPy 3.10, x86_64", ["--platform", "manylinux_2_17_x86_64", "--implementation", "pp", "--python-version",
                           "3.10", "--abi", "pypy310_pp73"]),
    ("CPython 3.12 on ppc64le", ["--platform", "manylinux_2_17_ppc64le", "--implementation", "cp",
                                 "--python-version", "3.12", "--abi", "cp312"]),
    ("glibc older than the floor", ["--platform", "manylinux_2_12_x86_64", "--implementation", "cp",
                                    "--python-version", "3.11", "--abi", "cp311"]),
]


@pytest.mark.parametrize("system, flags", NO_NATIVE_WHEEL, ids=[system for system, _ in NO_NATIVE_WHEEL])
def test_a_system_without_a_native_wheel_gets_the_pure_one_and_glyphora_web_installs_with_it(
        system, flags, every_wheel, tmp_path):
    assert pip_choice(every_wheel, flags, tmp_path / "module") == [pure_wheel_name()]
    assert pip_choice(every_wheel, flags, tmp_path / "web", "glyphora_web") == sorted(
        [companion_wheel_name(), pure_wheel_name()])


def test_glyphora_web_takes_the_native_wheel_where_one_fits(every_wheel, tmp_path):
    product = TARGETS[0]
    assert pip_choice(every_wheel, target_flags(product), tmp_path, "glyphora_web") == sorted(
        [companion_wheel_name(), module_wheel_name(product)])


def tree(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*") if "__pycache__" not in path.parts)


@pytest.mark.parametrize("target", PURE_TARGETS, ids=[target.key for target in PURE_TARGETS])
def test_pip_in_a_venv_of_each_pure_interpreter_installs_the_pure_wheel(target, pure_wheel, tmp_path):
    """pip (Debian's wheel of the interpreter's release) installs the
    pure wheel in a venv of the interpreter, which imports the module from
    it, byte-compiled, and uninstalls it, leaving the venv as it was."""
    # Debian 12's pip (23.0) no longer runs on CPython 3.12: the others take
    # Debian 13's.
    venv, site, python, pip, env = venv_with_pip(
        target, tmp_path, target.userland / "usr/share/python-wheels" if target.release else TRIXIE_PIP)
    before = tree(venv)
    install = run(pip + ["install", "--no-index", pure_wheel], env=env, timeout=900)
    assert install.returncode == 0, install.stdout + install.stderr
    assert (site / f"{NAME}.py").is_file() and (site / f"{NAME}-stubs" / "__init__.pyi").is_file()
    assert list((site / "__pycache__").glob(f"{NAME}.*.pyc"))  # compiled at install
    imported = run(python + ["-c", "import glyphora_free_pack as g; print(g.__file__, g.get_icon('brands/zhihu').width,"
                                   " len(g.__all__))"], cwd=tmp_path, timeout=300)
    assert imported.returncode == 0, imported.stderr
    assert imported.stdout.split() == [str(site / f"{NAME}.py"), "640", str(ALL_NAMES)]
    removed = run(pip + ["uninstall", "--yes", NAME], env=env, timeout=900)
    assert removed.returncode == 0, removed.stdout + removed.stderr
    assert tree(venv) == before

"""The wheels that packaging/build_wheel.py has the build backend make from
each target's build, run by that target's own interpreter: name and tag,
files (the module stripped), METADATA, WHEEL and RECORD; each manylinux
tag held against its module, as PEP 600's checkers hold it; pip installs each
into a clean folder from which its own interpreter imports it; pip installs
each emulated target's wheel into a venv of its interpreter (under qemu)
and uninstalls it without a trace; and bad input gives a diagnostic and no
wheel."""

import base64
import email.parser
import hashlib
import sys
import zipfile

import pytest

from support import (BUILT, CPYTHON, DEBIAN_WHEELS, DIST, EMULATED, TARGETS, build_wheel, clean_env,
                     module_wheel_name, pip_flags, project_version, readelf_sections, run, venv_with_pip)
from tooling import manylinux, release_figures as release

NAME = "glyphora_free_pack"
TARGET_IDS = [target.key for target in TARGETS]
BUILT_IDS = [target.key for target in BUILT]


@pytest.fixture(scope="session")
def wheels(tmp_path_factory):
    """One wheel per target with a build of its own, by preset: dist/'s, as
    the test command packed it from the build directory, when every one is
    there and newer than its build's module (the test command runs parts of
    this suite side by side, and each would otherwise pack them all again);
    else each packed here."""
    made = {target.preset: DIST / module_wheel_name(target) for target in BUILT}
    if all(made[target.preset].is_file()
           and made[target.preset].stat().st_mtime >= (target.module_dir / module_name(target)).stat().st_mtime
           for target in BUILT):
        return made
    dist = tmp_path_factory.mktemp("dist")
    made = {}
    for target in BUILT:
        result = build_wheel(target.preset, dist)
        assert result.returncode == 0, f"{target.preset}: {result.stdout}{result.stderr}"
        made[target.preset] = dist / module_wheel_name(target)
        assert made[target.preset].is_file(), (result.stdout, sorted(p.name for p in dist.iterdir()))
    return made


def record_digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def module_name(target):
    return next(target.module_dir.glob(f"{NAME}.*.so")).name


@pytest.mark.parametrize("target", BUILT, ids=BUILT_IDS)
def test_wheel_holds_the_stripped_module_its_stubs_and_a_correct_dist_info(target, wheels, tmp_path):
    version = project_version()
    module = module_name(target)
    dist_info = f"{NAME}-{version}.dist-info"
    with zipfile.ZipFile(wheels[target.preset]) as archive:
        assert sorted(archive.namelist()) == sorted(
            [module, f"{NAME}.pyi", f"{NAME}-stubs/__init__.pyi", f"{dist_info}/LICENSE",
             f"{dist_info}/METADATA", f"{dist_info}/WHEEL", f"{dist_info}/RECORD", f"{dist_info}/top_level.txt"])
        stub = (target.module_dir / f"{NAME}.pyi").read_bytes()
        assert archive.read(f"{NAME}.pyi") == archive.read(f"{NAME}-stubs/__init__.pyi") == stub
        assert archive.getinfo(module).external_attr >> 16 & 0o111, "module is not executable"
        (tmp_path / module).write_bytes(archive.read(module))

        metadata = email.parser.Parser().parsestr(archive.read(f"{dist_info}/METADATA").decode())
        assert (metadata["Name"].replace("-", "_"), metadata["Version"]) == (NAME, version)
        assert metadata["Requires-Python"] == ">=3.9"
        assert metadata["Summary"] and "get_icon" in metadata.get_payload()
        classifiers = metadata.get_all("Classifier")
        assert metadata["License"] == "MIT (the code; see LICENSE)"
        for classifier in ("Typing :: Typed", "Programming Language :: Python :: Implementation :: PyPy",
                           "Programming Language :: Python :: Implementation :: CPython"):
            assert classifier in classifiers
        assert archive.read(f"{dist_info}/LICENSE").startswith(b"MIT License")

        wheel = email.parser.Parser().parsestr(archive.read(f"{dist_info}/WHEEL").decode())
        assert wheel["Root-Is-Purelib"] == "false"
        python, abi, platforms = target.wheel_tag.split("-")
        assert wheel.get_all("Tag") == [f"{python}-{abi}-{platform}" for platform in platforms.split(".")]

        record = [line.split(",") for line in archive.read(f"{dist_info}/RECORD").decode().splitlines()]
        assert sorted(row[0] for row in record) == sorted(archive.namelist())
        for path, digest, size in record:
            if not path.endswith("/RECORD"):
                data = archive.read(path)
                assert (digest, int(size)) == (record_digest(data), len(data)), path
    # The build keeps its symbols; the wheel's copy has none.
    assert ".symtab" in readelf_sections(target, target.module_dir / module)
    sections = readelf_sections(target, tmp_path / module)
    assert ".symtab" not in sections and ".dynsym" in sections
    assert not any(name.startswith(".debug") for name in sections)


@pytest.mark.parametrize("target", BUILT, ids=BUILT_IDS)
def test_the_wheel_tag_promises_no_more_than_its_module_needs(target, wheels):
    """The tag is the glibc floor's, and the module needs nothing past it:
    no library but the C library's, no C++ runtime, no newer GLIBC_."""
    floor = tuple(int(part) for part in target.glibc_floor.split("."))
    assert manylinux.parse_platform(wheels[target.preset].name) == (floor, target.machine)
    faults, newest = manylinux.check_wheel(wheels[target.preset])
    assert faults == []
    assert newest.startswith("GLIBC_") and manylinux.glibc_version(newest) <= floor


@pytest.mark.parametrize("target", TARGETS, ids=TARGET_IDS)
def test_pip_installs_the_wheel_and_its_interpreter_imports_it(target, wheels, tmp_path):
    folder = tmp_path / "site"
    install = run([sys.executable, "-m", "pip", "install", "--isolated", "--no-index", "--no-deps", "--no-cache-dir",
                   "--disable-pip-version-check", "--target", folder, *pip_flags(target), wheels[target.preset]])
    assert install.returncode == 0, install.stdout + install.stderr
    module = module_name(target)
    assert sorted(path.name for path in folder.iterdir()) == sorted(
        [module, f"{NAME}.pyi", f"{NAME}-stubs", f"{NAME}-{project_version()}.dist-info"])

    script = (
        "import sys, importlib.metadata as md\n"
        "import glyphora_free_pack as g\n"
        "print(g.__file__)\n"
        "print(len(g.__all__), md.version('glyphora_free_pack'))\n"
        "print(repr(g.get_icon('solid/bookmark')), g.BRANDS_42_GROUP.width)\n")
    result = run(list(target.interpreter) + ["-c", script], env=clean_env(PYTHONPATH=folder), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    where, counts, icon = result.stdout.splitlines()
    assert where == str(folder / module)
    assert counts == f"{release.ALL_NAMES} {project_version()}"
    assert icon == "< Icon object for slug bookmark > 640"


def tree(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*"))


# The interpreters this machine cannot start by themselves: the emulated ones
# and those of another Debian release, in its own userland.
LAUNCHED = [target for target in TARGETS if target.emulated or target.release is not None]


@pytest.mark.parametrize("target", LAUNCHED, ids=[target.key for target in LAUNCHED])
def test_pip_in_a_venv_of_a_launched_interpreter_installs_and_uninstalls_the_wheel(target, wheels, tmp_path):
    """pip itself, run by the interpreter in a venv of its own (from Debian's
    pip wheel, that release's own for an interpreter of another release: the
    venv cannot start a second launched process to install pip), installs
    the wheel, which imports, and uninstalls it, leaving the venv as it was."""
    venv, site, python, pip, env = venv_with_pip(
        target, tmp_path, target.userland / "usr/share/python-wheels" if target.release else DEBIAN_WHEELS)
    before = tree(venv)
    install = run(pip + ["install", "--no-index", wheels[target.preset]], env=env, timeout=900)
    assert install.returncode == 0, install.stdout + install.stderr
    assert (site / module_name(target)).is_file() and (site / f"{NAME}-stubs" / "__init__.pyi").is_file()
    imported = run(python + ["-c", "import glyphora_free_pack as g, sys; print(g.__file__, g.SOLID_0.width)"],
                   cwd=tmp_path, timeout=300)
    assert imported.returncode == 0, imported.stderr
    assert imported.stdout.split() == [str(site / module_name(target)), "320"]
    removed = run(pip + ["uninstall", "--yes", NAME], env=env, timeout=900)
    assert removed.returncode == 0, removed.stdout + removed.stderr
    assert tree(venv) == before


FREE_THREADED = [target for target in TARGETS if target.free_threaded]


@pytest.mark.parametrize("target", FREE_THREADED, ids=[target.key for target in FREE_THREADED])
def test_a_free_threaded_cpythons_pip_takes_its_wheel_and_not_the_abi3_one_and_the_gil_stays_off(target, wheels,
                                                                                               tmp_path):
    """A venv of the free-threaded interpreter, with the pip its ensurepip
    bundles: that pip takes the module's own wheel, and refuses the abi3
    one, which does not serve it; the installed module imports with the GIL
    left off, and no warning is given."""
    venv = tmp_path / "venv"
    made = run(list(target.interpreter) + ["-m", "venv", venv], env=clean_env(), timeout=300)
    assert made.returncode == 0, made.stdout + made.stderr
    pip = [str(venv / "bin" / "python"), "-m", "pip", "--disable-pip-version-check", "--no-cache-dir", "--isolated"]
    refused = run(pip + ["install", "--no-index", wheels["x86_64-cpython-abi3"]], env=clean_env(), timeout=300)
    assert refused.returncode != 0 and "is not a supported wheel on this platform" in refused.stderr, refused.stderr
    install = run(pip + ["install", "--no-index", wheels[target.preset]], env=clean_env(), timeout=300)
    assert install.returncode == 0, install.stdout + install.stderr
    script = ("import sys, glyphora_free_pack as g\n"
              "print(g.__file__.rsplit('/', 1)[1], len(g.__all__), g.SOLID_0.width, sys._is_gil_enabled())\n")
    imported = run([str(venv / "bin" / "python"), "-W", "error", "-c", script], env=clean_env(), cwd=tmp_path)
    assert imported.returncode == 0, imported.stderr
    assert imported.stderr == ""
    assert imported.stdout.split() == [module_name(target), str(release.ALL_NAMES), "320", "False"]


def test_mypy_finds_the_installed_stub_on_the_path(wheels, tmp_path):
    folder = tmp_path / "site"
    install = run([sys.executable, "-m", "pip", "install", "--isolated", "--no-index", "--no-deps", "--no-cache-dir",
                   "--disable-pip-version-check", "--target", folder, wheels[CPYTHON.preset]])
    assert install.returncode == 0, install.stderr
    (tmp_path / "use.py").write_text("import glyphora_free_pack as g\nreveal_type(g.get_icon('solid/0'))\n"
                                     "reveal_type(g.SOLID_0.width)\n")
    # No MYPYPATH: mypy looks for installed typing on the interpreter's path.
    result = run([sys.executable, "-m", "mypy", "--cache-dir", tmp_path / "cache", "use.py"],
                 env=clean_env(PYTHONPATH=folder), cwd=tmp_path, timeout=300)
    assert result.returncode == 0, result.stdout
    assert 'use.py:2: note: Revealed type is "Union[glyphora_free_pack.Icon, None]"' in result.stdout
    assert 'use.py:3: note: Revealed type is "builtins.int"' in result.stdout


def test_pip_refuses_a_wheel_for_another_platform(wheels, tmp_path):
    emulated = EMULATED[0]
    result = run([sys.executable, "-m", "pip", "install", "--isolated", "--no-index", "--no-deps", "--no-cache-dir",
                  "--disable-pip-version-check", "--target", tmp_path / "site", wheels[emulated.preset]])
    assert result.returncode != 0
    assert "is not a supported wheel on this platform" in result.stderr
    assert not (tmp_path / "site").exists() or not list((tmp_path / "site").iterdir())


def test_same_build_gives_the_same_wheel(tmp_path):
    first = build_wheel(CPYTHON.preset, tmp_path / "a", SOURCE_DATE_EPOCH=1739374286)
    second = build_wheel(CPYTHON.preset, tmp_path / "b", SOURCE_DATE_EPOCH=1739374286)
    assert first.returncode == 0 and second.returncode == 0, first.stderr + second.stderr
    (a,), (b,) = list((tmp_path / "a").iterdir()), list((tmp_path / "b").iterdir())
    assert a.read_bytes() == b.read_bytes()


BAD_PRESETS = [
    ("not a target", "x86_64-cpython-asan", "{presets}: error: no target with the preset 'x86_64-cpython-asan' in {presets}"),
    ("unknown", "no-such-preset", "{presets}: error: no target with the preset 'no-such-preset' in {presets}"),
]


@pytest.mark.parametrize("preset, message", [case[1:] for case in BAD_PRESETS], ids=[case[0] for case in BAD_PRESETS])
def test_a_preset_that_is_no_target_gives_a_diagnostic_and_no_wheel(preset, message, tmp_path):
    from tooling.targets import PRESETS
    result = build_wheel(preset, tmp_path / "dist")
    assert (result.returncode, result.stderr) == (1, message.format(presets=PRESETS) + "\n")
    assert not (tmp_path / "dist").exists()


def test_bad_command_line_is_a_usage_error(tmp_path):
    from support import BUILD_WHEEL
    for arguments in ([], ["x86_64-cpython", "--pure"]):  # neither a preset nor --pure, or both
        result = run([sys.executable, BUILD_WHEEL, *arguments, "--dist-dir", tmp_path])
        assert result.returncode == 2
        assert "error: give a preset or --pure" in result.stderr
    assert not list(tmp_path.iterdir())


# The abi3 wheel of a machine serves every CPython from its Limited API's
# version on: each such interpreter of the table on that machine, natively
# run, installs it with its own pip and imports it (an emulated abi3 wheel
# is installed by its own interpreter's pip in a venv, above).
ABI3 = [target for target in TARGETS if target.limited_api]


LATER_CPYTHONS = [(abi3, target) for abi3 in ABI3 for target in TARGETS
                  if not target.emulated and target.machine == abi3.machine and target not in ABI3
                  and target.cpython_minor is not None and target.cpython_minor >= abi3.cpython_minor
                  and not target.free_threaded]


@pytest.mark.parametrize("abi3, target", LATER_CPYTHONS,
                         ids=[f"{abi3.preset}-on-{target.preset}" for abi3, target in LATER_CPYTHONS])
def test_each_later_cpython_installs_the_abi3_wheel_with_its_own_pip_and_imports_it(abi3, target, wheels,
                                                                                    tmp_path):
    folder = tmp_path / "site"
    install = run(list(target.interpreter) + ["-m", "pip", "install", "--isolated", "--no-index", "--no-deps",
                                              "--no-cache-dir", "--disable-pip-version-check", "--target", folder,
                                              wheels[abi3.preset]])
    assert install.returncode == 0, install.stdout + install.stderr
    script = ("import sys, glyphora_free_pack as g\n"
              "print(sys.version_info[:2], g.__file__.rsplit('/', 1)[1])\n"
              "print(len(g.__all__), repr(g.get_icon('solid/bookmark')), g.SOLID_0.svg == g.SOLID_0.svg)\n")
    result = run(list(target.interpreter) + ["-c", script], env=clean_env(PYTHONPATH=folder), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    version, module = result.stdout.splitlines()[0].rsplit(" ", 1)
    assert module == f"{NAME}.abi3.so"
    assert result.stdout.splitlines()[1] == f"{release.ALL_NAMES} < Icon object for slug bookmark > True"

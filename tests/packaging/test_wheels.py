"""The wheels made by packaging/build_wheel.py: name, files, METADATA,
WHEEL and RECORD; pip installs each into a clean folder from which its own
interpreter imports it (the armhf one under qemu-arm); and bad input gives
a diagnostic and no wheel."""

import base64
import email.parser
import hashlib
import shutil
import sys
import zipfile

import pytest

from support import BUILD_WHEEL, CPYTHON, TARGETS, build_wheel, clean_env, project_version, run

NAME = "glyphora_free_pack"
TARGET_IDS = [target.preset for target in TARGETS]


@pytest.fixture(scope="session")
def wheels(tmp_path_factory):
    """One wheel per target, built from its build directory."""
    dist = tmp_path_factory.mktemp("dist")
    made = {}
    for target in TARGETS:
        result = build_wheel(target.build_dir, dist)
        assert result.returncode == 0, f"{target.preset}: {result.stderr}"
        made[target.preset] = dist / f"{NAME}-{project_version()}-{target.tag}.whl"
        assert made[target.preset].is_file(), result.stdout
    return made


def record_digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


@pytest.mark.parametrize("target", TARGETS, ids=TARGET_IDS)
def test_wheel_holds_module_stub_and_a_correct_dist_info(target, wheels):
    version = project_version()
    module = next((target.build_dir / "python").glob(f"{NAME}.*.so"))
    dist_info = f"{NAME}-{version}.dist-info"
    with zipfile.ZipFile(wheels[target.preset]) as archive:
        assert sorted(archive.namelist()) == sorted(
            [module.name, f"{NAME}.pyi", f"{NAME}-stubs/__init__.pyi",
             f"{dist_info}/METADATA", f"{dist_info}/WHEEL", f"{dist_info}/RECORD"])
        assert archive.read(module.name) == module.read_bytes()
        stub = (target.build_dir / "python" / f"{NAME}.pyi").read_bytes()
        assert archive.read(f"{NAME}.pyi") == archive.read(f"{NAME}-stubs/__init__.pyi") == stub
        assert archive.getinfo(module.name).external_attr >> 16 & 0o111, "module is not executable"

        metadata = email.parser.Parser().parsestr(archive.read(f"{dist_info}/METADATA").decode())
        assert metadata["Metadata-Version"] == "2.1"
        assert (metadata["Name"], metadata["Version"]) == (NAME, version)
        assert metadata["Requires-Python"] == ">=3.9"
        assert metadata["Summary"]
        assert "get_icon" in metadata.get_payload()
        assert "Typing :: Typed" in metadata.get_all("Classifier")

        wheel = email.parser.Parser().parsestr(archive.read(f"{dist_info}/WHEEL").decode())
        assert wheel["Wheel-Version"] == "1.0"
        assert wheel["Root-Is-Purelib"] == "false"
        assert wheel.get_all("Tag") == [target.tag]

        record = [line.split(",") for line in archive.read(f"{dist_info}/RECORD").decode().splitlines()]
        assert sorted(row[0] for row in record) == sorted(archive.namelist())
        for path, digest, size in record:
            if path.endswith("/RECORD"):
                assert (digest, size) == ("", "")
                continue
            data = archive.read(path)
            assert (digest, int(size)) == (record_digest(data), len(data)), path


@pytest.mark.parametrize("target", TARGETS, ids=TARGET_IDS)
def test_pip_installs_the_wheel_and_its_interpreter_imports_it(target, wheels, tmp_path):
    folder = tmp_path / "site"
    install = run([sys.executable, "-m", "pip", "install", "--isolated", "--no-index", "--no-deps", "--no-cache-dir",
                   "--disable-pip-version-check", "--target", folder, *target.pip_flags, wheels[target.preset]])
    assert install.returncode == 0, install.stdout + install.stderr
    module = next((target.build_dir / "python").glob(f"{NAME}.*.so")).name
    assert sorted(path.name for path in folder.iterdir()) == sorted(
        [module, f"{NAME}.pyi", f"{NAME}-stubs", f"{NAME}-{project_version()}.dist-info"])

    script = (
        "import sys, importlib.metadata as md\n"
        "import glyphora_free_pack as g\n"
        "print(g.__file__)\n"
        "print(len(g.__all__), md.version('glyphora_free_pack'))\n"
        "print(repr(g.get_icon('solid/bookmark')), g.BRANDS_42_GROUP.width)\n")
    result = run(target.interpreter + ["-c", script], env=clean_env(PYTHONPATH=folder), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    where, counts, icon = result.stdout.splitlines()
    assert where == str(folder / module)
    assert counts == f"2091 {project_version()}"
    assert icon == "< Icon object for slug bookmark > 640"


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
    result = run([sys.executable, "-m", "pip", "install", "--isolated", "--no-index", "--no-deps", "--no-cache-dir",
                  "--disable-pip-version-check", "--target", tmp_path / "site", wheels["armhf-pypy"]])
    assert result.returncode != 0
    assert "is not a supported wheel on this platform" in result.stderr
    assert not (tmp_path / "site").exists() or not list((tmp_path / "site").iterdir())


def test_same_inputs_give_the_same_wheel(tmp_path):
    first = build_wheel(CPYTHON.build_dir, tmp_path / "a", SOURCE_DATE_EPOCH=1739374286)
    second = build_wheel(CPYTHON.build_dir, tmp_path / "b", SOURCE_DATE_EPOCH=1739374286)
    assert first.returncode == 0 and second.returncode == 0, first.stderr + second.stderr
    (a,), (b,) = list((tmp_path / "a").iterdir()), list((tmp_path / "b").iterdir())
    assert a.read_bytes() == b.read_bytes()
    with zipfile.ZipFile(a) as archive:
        assert {info.date_time for info in archive.infolist()} == {(2025, 2, 12, 15, 31, 26)}


# A copy of the CPython build directory that each case breaks in one way.
def cache_line(key, value):
    return f"{key}:STRING={value}\n"


@pytest.fixture
def fake_build(tmp_path):
    build = tmp_path / "build"
    (build / "python").mkdir(parents=True)
    for item in (CPYTHON.build_dir / "python").iterdir():
        shutil.copy(item, build / "python")
    lines = {"CMAKE_PROJECT_NAME": NAME, "CMAKE_PROJECT_VERSION": project_version(),
             "GLYPHORA_EXTENSION_SUFFIX": ".cpython-311-x86_64-linux-gnu.so", "GLYPHORA_FAULT_INJECTION": "OFF"}

    def write_cache(**changes):
        values = {**lines, **changes}
        (build / "CMakeCache.txt").write_text(
            "# This is the CMakeCache file.\n" + "".join(cache_line(k, v) for k, v in values.items() if v is not None))
        return build
    return write_cache


ARM_SUFFIX = ".pypy39-pp73-arm-linux-gnueabihf.so"
BAD_BUILDS = [
    ("no cache", None, "{build}: error: no CMakeCache.txt: not a configured build directory"),
    ("fault build", {"GLYPHORA_FAULT_INJECTION": "ON"},
     "{build}/CMakeCache.txt: error: GLYPHORA_FAULT_INJECTION is on: a fault-injection test build is not packaged"),
    ("no version", {"CMAKE_PROJECT_VERSION": None}, "{build}/CMakeCache.txt: error: CMAKE_PROJECT_VERSION is not set"),
    ("bad version", {"CMAKE_PROJECT_VERSION": "1.0.0-dev"},
     "{build}/CMakeCache.txt: error: CMAKE_PROJECT_VERSION '1.0.0-dev' is not a release version"),
    ("no suffix", {"GLYPHORA_EXTENSION_SUFFIX": ""},
     "{build}/CMakeCache.txt: error: GLYPHORA_EXTENSION_SUFFIX is not set"),
    ("odd suffix", {"GLYPHORA_EXTENSION_SUFFIX": ".so"},
     "{build}/CMakeCache.txt: error: GLYPHORA_EXTENSION_SUFFIX '.so' is not an extension module suffix"),
    ("odd interpreter", {"GLYPHORA_EXTENSION_SUFFIX": ".jython-27-x86_64-linux-gnu.so"},
     "{build}/CMakeCache.txt: error: GLYPHORA_EXTENSION_SUFFIX '.jython-27-x86_64-linux-gnu.so': "
     "unknown interpreter 'jython-27'"),
    ("module missing", {"GLYPHORA_EXTENSION_SUFFIX": ".pypy39-pp73-x86_64-linux-gnu.so"},
     "{build}/python/glyphora_free_pack.pypy39-pp73-x86_64-linux-gnu.so: error: no extension module: "
     "build the directory first (cmake --build)"),
    ("module for another machine", {"GLYPHORA_EXTENSION_SUFFIX": ARM_SUFFIX},
     "{build}/python/glyphora_free_pack" + ARM_SUFFIX +
     ": error: built for x86_64 (64-bit), but its suffix names arm-linux-gnueabihf"),
]


@pytest.mark.parametrize("changes, message", [case[1:] for case in BAD_BUILDS], ids=[case[0] for case in BAD_BUILDS])
def test_bad_build_directory_gives_a_diagnostic_and_no_wheel(fake_build, tmp_path, changes, message):
    build = fake_build(**(changes or {}))
    if changes is None:
        (build / "CMakeCache.txt").unlink()
    if changes and changes.get("GLYPHORA_EXTENSION_SUFFIX") == ARM_SUFFIX:
        # The x86_64 module under the armhf name.
        (build / "python" / f"{NAME}.cpython-311-x86_64-linux-gnu.so").rename(build / "python" / f"{NAME}{ARM_SUFFIX}")
    result = build_wheel(build, tmp_path / "dist")
    assert (result.returncode, result.stderr) == (1, message.format(build=build) + "\n")
    assert not (tmp_path / "dist").exists() or list((tmp_path / "dist").iterdir()) == []


def test_missing_stub_or_a_text_file_as_module_are_refused(fake_build, tmp_path):
    build = fake_build()
    module = build / "python" / f"{NAME}.cpython-311-x86_64-linux-gnu.so"
    module.write_text("not a shared object\n")
    result = build_wheel(build, tmp_path / "dist")
    assert (result.returncode, result.stderr) == (1, f"{module}: error: not an ELF file\n")
    (build / "python" / f"{NAME}.pyi").unlink()
    result = build_wheel(build, tmp_path / "dist")
    assert (result.returncode, result.stderr) == (
        1, f"{build}/python/{NAME}.pyi: error: no type stub: build the directory first (cmake --build)\n")
    assert not (tmp_path / "dist").exists()


def test_bad_command_line_is_a_usage_error(tmp_path):
    result = run([sys.executable, BUILD_WHEEL, "--dist-dir", tmp_path])
    assert result.returncode == 2
    assert "error: the following arguments are required: --build-dir" in result.stderr

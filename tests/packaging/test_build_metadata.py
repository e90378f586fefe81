"""The build metadata holds for every setuptools a user of Debian builds the
project with: Debian 12's setuptools 66, Debian 13's 78.1 and Debian 14's 84
(each with its release's wheel, and the packaging that wheel needs), from
Debian's own wheels (scripts/setup.sh unpacks the newer releases' into
build/python-wheels-RELEASE). Each builds the sdist of a clean copy and
packs every native target's build with every deprecation an error,
setuptools' own included, and the licence reads as it does everywhere:
MIT for the code, in a free-text License field and the LICENSE file that
says the icon data is not covered."""

import email.parser
import fcntl
import shutil
import subprocess
import tarfile
import zipfile
from pathlib import Path

import pytest

from support import BUILD_ROOT, BUILT, DEBIAN_WHEELS, HOST_PYTHON, REPO, clean_env, project_version, run

NAME = "glyphora_free_pack"
STRICT = Path(__file__).with_name("strict_backend.py")
# Each release's folder of Debian's wheels, and the setuptools it holds.
BACKENDS = {
    "bookworm": (Path(DEBIAN_WHEELS), "66."),
    "trixie": (BUILD_ROOT / "python-wheels-trixie/usr/share/python-wheels", "78.1."),
    "forky": (BUILD_ROOT / "python-wheels-forky/usr/share/python-wheels", "84."),
}
LICENSE = "MIT (the code; see LICENSE)"
NATIVE_BUILDS = [target for target in BUILT if not target.emulated]


@pytest.fixture(scope="session", params=sorted(BACKENDS))
def backend(request):
    """setuptools and wheel of one release, staged once for any
    interpreter's path."""
    wheels, version = BACKENDS[request.param]
    found = [path.name for path in wheels.glob("setuptools-*.whl")]
    assert len(found) == 1 and found[0].startswith(f"setuptools-{version}"), \
        f"{wheels}: {found or 'no setuptools wheel'}, not one of setuptools {version}x (run: bash scripts/setup.sh test)"
    staged = BUILD_ROOT / f"backend-{request.param}"
    with open(BUILD_ROOT / "backend.lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (staged / "setuptools").is_dir():
            made = run([HOST_PYTHON, "-m", "pip", "install", "--quiet", "--isolated", "--no-index", "--find-links",
                        wheels, "--no-compile", "--target", staged, "setuptools", "wheel"])
            assert made.returncode == 0, made.stderr
    return staged


def oldest_python(backend):
    """The oldest Python the staged setuptools runs on, from its
    Requires-Python (">=3.10")."""
    (metadata,) = backend.glob("setuptools-*.dist-info/METADATA")
    needs = email.parser.Parser().parsestr(metadata.read_text(encoding="utf-8"))["Requires-Python"]
    assert needs.startswith(">="), needs
    return tuple(int(part) for part in needs[2:].split("."))


def strict(command, backend, out, *, cwd, env=None, target=None):
    env = clean_env(**(env or {}), PYTHONPATH=backend)
    if target is not None:
        target.keep_bytecode(env)
    result = run([*command, STRICT, *out], cwd=cwd, env=env, timeout=900)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-6000:]
    return Path(out[1]) / result.stdout.strip().splitlines()[-1]


def test_the_sdist_builds_without_a_deprecation(backend, tmp_path):
    clean = tmp_path / "clone"
    listed = subprocess.run(["git", "-C", str(REPO), "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                            capture_output=True, check=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        if (REPO / name).is_file():
            (clean / name).parent.mkdir(parents=True, exist_ok=True)
            (clean / name).write_bytes((REPO / name).read_bytes())
    (tmp_path / "out").mkdir()
    sdist = strict([HOST_PYTHON], backend, ["sdist", tmp_path / "out"], cwd=clean)
    assert sdist.name == f"{NAME}-{project_version()}.tar.gz"
    with tarfile.open(sdist) as archive:
        info = archive.extractfile(f"{NAME}-{project_version()}/PKG-INFO").read().decode()
    metadata = email.parser.Parser().parsestr(info)
    assert (metadata["License"], metadata.get_all("License-File")) == (LICENSE, ["LICENSE"])
    assert not [line for line in metadata.get_all("Classifier") if line.startswith("License ::")]


@pytest.mark.parametrize("target", NATIVE_BUILDS, ids=[target.preset for target in NATIVE_BUILDS])
def test_every_wheel_packs_without_a_deprecation(target, backend, tmp_path):
    if not (target.build_dir / "CMakeCache.txt").is_file():
        pytest.fail(f"{target.build_dir}: not built (scripts/build-preset {target.preset})")
    version = run([*target.interpreter, "-c", "import sys; print(*sys.version_info[:2])"])
    assert version.returncode == 0, version.stderr
    python = tuple(map(int, version.stdout.split()))
    if python < oldest_python(backend)[:2]:
        pytest.skip(f"this setuptools needs Python {'.'.join(map(str, oldest_python(backend)))} or later "
                    f"(its release has no Python {'.'.join(map(str, python))})")
    env = {"GLYPHORA_CMAKE_PRESET": target.preset, "GLYPHORA_PLATFORM_TAG": target.wheel_tag.split("-")[2]}
    # setuptools works in a folder of the preset's build tree: packings of
    # one preset take turns there (as in packaging/build_wheel.py).
    with open(target.build_dir / "pack.lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        wheel = strict(target.interpreter, backend, ["wheel", tmp_path], cwd=REPO, env=env, target=target)
    assert wheel.name == f"{NAME}-{project_version()}-{target.wheel_tag}.whl"
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        dist_info = f"{NAME}-{project_version()}.dist-info"
        metadata = email.parser.Parser().parsestr(archive.read(f"{dist_info}/METADATA").decode())
        # setuptools 77 and later keep the licence files in licenses/ (PEP 639).
        (licence,) = [name for name in names if name in (f"{dist_info}/LICENSE", f"{dist_info}/licenses/LICENSE")]
        assert archive.read(licence) == (REPO / "LICENSE").read_bytes()
    assert metadata["License"] == LICENSE
    assert not [line for line in metadata.get_all("Classifier") if line.startswith("License ::")]


def test_glyphora_webs_wheel_builds_without_a_deprecation(backend, tmp_path):
    copy = tmp_path / "companion"
    shutil.copytree(REPO / "companion", copy, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    (tmp_path / "out").mkdir()
    wheel = strict([HOST_PYTHON], backend, ["wheel", tmp_path / "out"], cwd=copy)
    version = (REPO / "companion" / "VERSION").read_text().strip()
    assert wheel.name == f"glyphora_web-{version}-py3-none-any.whl"
    with zipfile.ZipFile(wheel) as archive:
        (metadata_name,) = [name for name in archive.namelist() if name.endswith(".dist-info/METADATA")]
        metadata = email.parser.Parser().parsestr(archive.read(metadata_name).decode())
    assert metadata["License"] == "MIT"
    assert not [line for line in metadata.get_all("Classifier") if line.startswith("License ::")]
    assert "glyphora_web/py.typed" in zipfile.ZipFile(wheel).namelist()

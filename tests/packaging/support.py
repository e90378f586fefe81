"""What the packaging tests share: the targets (from the project's table of
targets) with their interpreters, builds and wheel tags, the version, and a
helper to run commands."""

import os
import subprocess
import sys
from pathlib import Path
from typing import NamedTuple

REPO = Path(__file__).resolve().parents[2]
from tooling.targets import TARGETS, target

BUILD_ROOT = REPO / "build"
BUILD_WHEEL = REPO / "packaging" / "build_wheel.py"
MANYLINUX = REPO / "packaging" / "manylinux.py"
HOST_PYTHON = "/usr/bin/python3.11"
DEBIAN_WHEELS = "/usr/share/python-wheels"
from tooling.release_figures import PER_FAMILY as FAMILY_COUNTS  # noqa: E402,F401  (the release's figures)
CPYTHON = target("x86_64-cpython")
# The sdist is built and installed in a venv of each of Debian's own
# interpreters on this machine (with setuptools and wheel from Debian's
# wheels); it builds the per-version module, so the abi3 target, which runs
# the same interpreter, adds nothing there.
NATIVE = [candidate for candidate in TARGETS if candidate.debian_native and not candidate.limited_api]
EMULATED = [candidate for candidate in TARGETS if candidate.emulated]
# The targets with builds of their own (the others run one of these builds
# with another interpreter).
BUILT = [candidate for candidate in TARGETS if candidate.own_build]


def pip_flags(chosen):
    """What pip, running on the host's CPython, is told about the
    interpreter a wheel is for, taken from the target's wheel tag."""
    if chosen is CPYTHON:
        return []
    python, abi, platforms = chosen.wheel_tag.split("-")
    platform = platforms.split(".")[0]
    return ["--platform", platform, "--implementation", python[:2], "--python-version",
            f"{python[2]}.{python[3:]}", "--abi", abi, "--only-binary=:all:"]


def project_version():
    """The project's one version number."""
    return (REPO / "VERSION").read_text().strip()


# Where the test command packs every target's wheel, before its suites run.
DIST = REPO / "dist"


def module_wheel_name(chosen):
    """The file name of the module's wheel for a target."""
    return f"glyphora_free_pack-{project_version()}-{chosen.wheel_tag}.whl"


def clean_env(**extra):
    """The environment without anything that would put a module build or a
    user's site on the path of a child interpreter."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", "PYTHONHOME", "MYPYPATH", "PYTHONSTARTUP", "GLYPHORA_PYTHON", "GLYPHORA_EMULATED",
                          "GLYPHORA_FAULT_BUILD", "GLYPHORA_TARGET", "GLYPHORA_CMAKE_PRESET", "GLYPHORA_PLATFORM_TAG",
                          "CMAKE_ARGS")}
    env["PYTHONNOUSERSITE"] = "1"
    env.update({key: str(value) for key, value in extra.items()})
    return env


def run(command, *, env=None, timeout=600, cwd=None):
    return subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          env=env if env is not None else clean_env(), timeout=timeout, cwd=cwd)


class VenvPip(NamedTuple):
    venv: Path
    site: Path  # its site-packages
    python: list  # the command that runs the venv's interpreter
    pip: list  # the command that runs pip in it
    env: dict  # the environment for pip, with its wheel on the path


def venv_with_pip(target, folder, pip_wheels):
    """A venv of the target's interpreter in folder/venv, made without pip,
    and how to run in it the pip of the pip wheel in `pip_wheels` (a launched
    interpreter cannot start a second launched process to install pip). The
    venv holds something of another package's, as any venv has: pip would
    otherwise stash the whole folder on uninstall, as every file in it is
    the wheel's."""
    venv = folder / "venv"
    made = run(list(target.interpreter) + ["-m", "venv", "--without-pip", venv], timeout=300)
    assert made.returncode == 0, made.stderr
    site = next(venv.glob("lib/*/site-packages"))
    (site / "other.pth").write_text("")
    # The launcher of an emulated interpreter, or of another release's, runs
    # the venv's interpreter when given its path.
    launched = target.emulated or target.release is not None
    python = list(target.interpreter) + ["--venv", str(venv)] if launched else [str(venv / "bin" / "python")]
    pip = python + ["-m", "pip", "--disable-pip-version-check", "--no-cache-dir", "--isolated"]
    return VenvPip(venv, site, python, pip, clean_env(PYTHONPATH=next(Path(pip_wheels).glob("pip-*.whl"))))


def build_wheel(preset, dist_dir, **env):
    return run([sys.executable, BUILD_WHEEL, preset, "--dist-dir", dist_dir], env=clean_env(**env), timeout=900)


def readelf_sections(chosen, path):
    """The section names of an ELF file, read with the target build's readelf."""
    cache = (chosen.build_dir / "CMakeCache.txt").read_text().splitlines()
    readelf = next(line for line in cache if line.startswith("CMAKE_READELF:")).split("=", 1)[1]
    result = run([readelf, "-W", "-S", path])
    assert result.returncode == 0, result.stderr
    return {field for line in result.stdout.splitlines() for field in line.split() if field.startswith(".")}

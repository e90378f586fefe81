"""What the packaging tests share: where the builds are, the three targets
with their interpreters and wheel tags, and a helper to run commands."""

import os
import re
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD_ROOT = Path(os.environ.get("GLYPHORA_BUILD_ROOT", REPO / "build"))
BUILD_WHEEL = REPO / "packaging" / "build_wheel.py"
HOST_PYTHON = "/usr/bin/python3.11"
FAMILY_COUNTS = {"solid": 1407, "regular": 169, "brands": 513}


@dataclass(frozen=True)
class Target:
    preset: str
    tag: str
    interpreter: list
    # What pip is told about an interpreter other than the one it runs on.
    pip_flags: list = field(default_factory=list)

    @property
    def build_dir(self):
        return BUILD_ROOT / self.preset


def _foreign_pypy(platform):
    return ["--platform", platform, "--implementation", "pp", "--python-version", "3.9",
            "--abi", "pypy39_pp73", "--only-binary=:all:"]


TARGETS = [
    Target("x86_64-cpython", "cp311-cp311-linux_x86_64", [HOST_PYTHON]),
    Target("x86_64-pypy", "pp39-pypy39_pp73-linux_x86_64", ["/usr/bin/pypy3"], _foreign_pypy("linux_x86_64")),
    Target("armhf-pypy", "pp39-pypy39_pp73-linux_armv7l", [str(REPO / "scripts" / "armhf-pypy")],
           _foreign_pypy("linux_armv7l")),
]
CPYTHON = TARGETS[0]


def project_version():
    """The version in the project's top-level CMakeLists.txt."""
    text = (REPO / "CMakeLists.txt").read_text()
    return re.search(r"project\(glyphora_free_pack\s+VERSION\s+([0-9.]+)", text).group(1)


def clean_env(**extra):
    """The environment without anything that would put a module build or a
    user's site on the path of a child interpreter."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", "PYTHONHOME", "MYPYPATH", "PYTHONSTARTUP")}
    env["PYTHONNOUSERSITE"] = "1"
    env.update({key: str(value) for key, value in extra.items()})
    return env


def run(command, *, env=None, timeout=600, cwd=None):
    return subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          env=env if env is not None else clean_env(), timeout=timeout, cwd=cwd)


def build_wheel(build_dir, dist_dir, **env):
    return run([sys.executable, BUILD_WHEEL, "--build-dir", build_dir, "--dist-dir", dist_dir],
               env=clean_env(**env))

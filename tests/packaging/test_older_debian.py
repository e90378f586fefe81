"""The CPython 3.9 wheel on an older system, as a user of that system installs
it: a Debian 11 (bullseye: glibc 2.31, CPython 3.9) x86_64 userland of the
project's own, made with mmdebstrap into build/debian11-x86_64 and kept there
between runs, where Debian 11's own pip installs the wheel into Debian 11's
own Python 3.9, which imports it and checks what a user relies on. The same
run on a module that needs glibc 2.35 fails with the loader's error, so the
run can tell. Needs root (chroot) and, for the first run, the archive."""

import base64
import hashlib
import json
import os
import shutil
import subprocess
import zipfile
from pathlib import Path

import pytest

from support import BUILD_ROOT, build_wheel, module_wheel_name, run
from tooling import release_figures as release
from tooling.targets import TARGETS

# The target whose wheel Debian 11's Python 3.9 takes.
CP39_PRESET = "x86_64-cpython39"
SUITE = "bullseye"
MIRROR = "http://deb.debian.org/debian"
USERLAND = BUILD_ROOT / "debian11-x86_64"
WHOLE = ".glyphora-userland-whole"
PYTHON = "/usr/bin/python3.9"

# Run by Debian 11's Python with the wheel installed: one JSON line.
CHECK = r"""
import hashlib, json, sys
import glyphora_free_pack as g
constants = [name for name in g.__all__ if name not in ("get_icon", "Icon")]
hit = g.get_icon("solid/bookmark")
try:
    hit.svg = "<svg/>"
    refused = None
except AttributeError as error:
    refused = type(error).__name__
print(json.dumps({
    "file": g.__file__, "python": list(sys.version_info[:2]),
    "constants": len(constants), "distinct": len({id(getattr(g, name)) for name in constants}),
    "hit": [repr(hit), hit.family, hit.slug, hit.width, hit.height],
    "miss": repr(g.get_icon("solid/no-such-icon")),
    "svg_sha256": hashlib.sha256("\0".join(getattr(g, name).svg for name in constants).encode()).hexdigest(),
    "assignment": refused, "unchanged": hit.svg == g.SOLID_BOOKMARK.svg,
}))
"""

# A module of the same name that needs what an unbound C++ runtime needs of
# Debian 12's glibc: _dl_find_object (2.35).
NEEDS_2_35 = ('#include <dlfcn.h>\n'
              'extern "C" __attribute__((visibility("default"))) void* PyInit_glyphora_free_pack() {\n'
              '    dl_find_object found;\n'
              '    _dl_find_object(reinterpret_cast<void*>(&PyInit_glyphora_free_pack), &found);\n'
              '    return nullptr;\n'
              '}\n')


def cp39_target():
    found = [target for target in TARGETS if target.preset == CP39_PRESET]
    if not found:
        pytest.fail(f"the table of targets (CMakePresets.json) has no target with the preset {CP39_PRESET!r}: "
                    "the CPython 3.9 wheel that Debian 11 installs comes from it")
    return found[0]


@pytest.fixture(scope="session")
def userland():
    """The Debian 11 userland, made once (whole or not at all) and kept."""
    if os.geteuid() != 0:
        pytest.fail("the Debian 11 userland runs under chroot, which needs root")
    if not (USERLAND / WHOLE).is_file():
        partial = USERLAND.with_name(USERLAND.name + ".partial")
        shutil.rmtree(partial, ignore_errors=True)
        shutil.rmtree(USERLAND, ignore_errors=True)
        excluded = [f"--dpkgopt=path-exclude=/usr/share/{folder}/*" for folder in ("doc", "man", "locale")]
        made = run(["mmdebstrap", "--variant=essential", "--include=python3-pip", "--architectures=amd64",
                    *excluded, SUITE, partial, f"deb {MIRROR} {SUITE} main"], timeout=1800)
        assert made.returncode == 0, f"mmdebstrap (Debian: apt install mmdebstrap) failed:\n{made.stderr[-4000:]}"
        (partial / WHOLE).write_text(f"{SUITE} {MIRROR}\n")
        partial.rename(USERLAND)
    return USERLAND


def in_userland(root, *command, home):
    """A command in the userland, as a user whose home is `home` (a folder of its own)."""
    env = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "HOME": home,
           "LANG": "C.UTF-8", "PYTHONDONTWRITEBYTECODE": "1"}
    return subprocess.run(["chroot", root, *command], capture_output=True, text=True, env=env, timeout=600)


def install_and_check(root, wheel, run_name):
    """Debian 11's pip installs the wheel for the user (a fresh home per run),
    and Debian 11's Python runs the check."""
    home = Path("/tmp") / f"glyphora-{run_name}"
    shutil.rmtree(root / home.relative_to("/"), ignore_errors=True)
    (root / home.relative_to("/")).mkdir(parents=True)
    shutil.copy(wheel, root / home.relative_to("/"))
    install = in_userland(root, PYTHON, "-m", "pip", "install", "--user", "--no-index", "--no-deps",
                          "--disable-pip-version-check", "--no-cache-dir", str(home / wheel.name), home=str(home))
    assert install.returncode == 0, install.stdout + install.stderr
    return in_userland(root, PYTHON, "-c", CHECK, home=str(home))


def record_digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def with_module(wheel, module, folder):
    """A copy of the wheel whose module is `module`, its RECORD made to match."""
    copy = folder / wheel.name
    with zipfile.ZipFile(wheel) as source, zipfile.ZipFile(copy, "w", zipfile.ZIP_DEFLATED) as target:
        name = next(entry for entry in source.namelist() if entry.endswith(".so"))
        data = module.read_bytes()
        for entry in source.infolist():
            content = source.read(entry.filename)
            if entry.filename == name:
                content = data
            elif entry.filename.endswith(".dist-info/RECORD"):
                content = "".join(f"{name},{record_digest(data)},{len(data)}\n" if line.startswith(name + ",")
                                  else line + "\n" for line in content.decode().splitlines()).encode()
            target.writestr(entry, content)
    return copy


@pytest.fixture(scope="module")
def cp39_wheel(tmp_path_factory):
    target = cp39_target()
    dist = tmp_path_factory.mktemp("dist")
    result = build_wheel(target.preset, dist)
    assert result.returncode == 0, result.stdout + result.stderr
    return dist / module_wheel_name(target)


def test_debian_11_pip_installs_the_cp39_wheel_and_its_python_uses_it(userland, cp39_wheel, gfp):
    result = install_and_check(userland, cp39_wheel, "good")
    assert result.returncode == 0, result.stderr
    seen = json.loads(result.stdout)
    constants = [name for name in gfp.__all__ if name not in ("get_icon", "Icon")]
    assert seen["python"] == [3, 9]
    assert seen["file"].startswith("/tmp/glyphora-good/.local/lib/python3.9/site-packages/")
    assert seen["constants"] == seen["distinct"] == release.ENTRIES
    bookmark = gfp.get_icon("solid/bookmark")
    assert seen["hit"] == [repr(bookmark), "solid", "bookmark", bookmark.width, bookmark.height]
    assert seen["miss"] == "None"
    host_sha256 = hashlib.sha256("\0".join(getattr(gfp, name).svg for name in constants).encode()).hexdigest()
    assert seen["svg_sha256"] == host_sha256
    assert (seen["assignment"], seen["unchanged"]) == ("AttributeError", True)


def test_the_same_run_fails_on_a_module_that_needs_glibc_2_35(userland, cp39_wheel, tmp_path):
    source = tmp_path / "needs_2_35.cpp"
    source.write_text(NEEDS_2_35)
    module = tmp_path / "needs_2_35.so"
    made = run(["g++", "-shared", "-fPIC", "-o", module, source])
    assert made.returncode == 0, made.stderr
    wheel = with_module(cp39_wheel, module, tmp_path)
    result = install_and_check(userland, wheel, "needs-2-35")
    assert result.returncode != 0
    assert "version `GLIBC_2.35' not found" in result.stderr, result.stderr

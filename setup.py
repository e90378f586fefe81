"""The build step that setuptools lacks for this project: build_ext runs the
CMake build of the extension for the interpreter that runs this build (its
facts, headers and extension suffix, are asked of it by the CMake build) and
installs what the wheel holds, stripped: the module, its type stub beside it
and the stub-only package glyphora_free_pack-stubs. The metadata is in
pyproject.toml; setuptools writes the wheel, its tags and its RECORD.

Two ways in:
  - pip install / python -m build: configures and builds in setuptools'
    build_temp. CMAKE_ARGS adds options to the configure step;
    CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: one per
    processor).
  - GLYPHORA_CMAKE_PRESET=PRESET: packs the existing build tree of a CMake
    preset (build/PRESET, built with `cmake --build --preset PRESET`), so
    the test and run commands pack what they built and tested; the preset's
    interpreter must be the one that runs this build (packaging/build_wheel.py
    sees to that, for the cross-built ARM modules too). With it,
    GLYPHORA_PLATFORM_TAG gives the wheel its platform tag (the manylinux
    tag build_wheel.py derives and checks); without it, the wheel carries
    this interpreter's own, as a build on the machine it runs on.
"""

import os
import shlex
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.install import install
from setuptools.errors import SetupError

try:
    # setuptools 70.1 and later write wheels themselves; wheel's own command
    # is deprecated from wheel 0.44 on and warns when imported.
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    from wheel.bdist_wheel import bdist_wheel

SOURCE = Path(__file__).resolve().parent
NAME = "glyphora_free_pack"
# The licence: MIT for the code, and the LICENSE file, which says so and
# that the icon data is not covered. A free-text License field, which every
# setuptools takes as it is (a licence expression would cover the icon data
# too; see pyproject.toml).
LICENSE = "MIT (the code; see LICENSE)"
LICENSE_FILES = ["LICENSE"]


class CMakeExtension(Extension):
    """An extension whose sources CMake builds."""

    def __init__(self, name, limited_api):
        super().__init__(name, sources=[], py_limited_api=limited_api)


def preset_cache(preset):
    """The CMake cache of a preset's build (build/PRESET) as a dictionary,
    or an empty one."""
    cache = SOURCE / "build" / preset / "CMakeCache.txt" if preset else None
    if cache is None or not cache.is_file():
        return {}
    entries = (line.split("=", 1) for line in cache.read_text().splitlines() if "=" in line)
    return {key.split(":", 1)[0]: value for key, value in entries if not key.startswith(("//", "#"))}


def limited_api_tag():
    """The wheel's Python tag of a preset build for CPython's Limited API
    (GLYPHORA_LIMITED_API=0x030A0000 gives cp310), or None."""
    version = preset_cache(os.environ.get("GLYPHORA_CMAKE_PRESET")).get("GLYPHORA_LIMITED_API", "")
    if not version:
        return None
    number = int(version, 16)
    return f"cp{number >> 24}{(number >> 16) & 0xFF}"


def cmake(*args):
    command = ["cmake", *map(str, args)]
    print("running " + shlex.join(command), flush=True)
    try:
        subprocess.run(command, check=True)
    except FileNotFoundError:
        raise SetupError("cmake is not installed: building glyphora_free_pack needs cmake 3.25 or later "
                         "and a C++20 compiler (Debian: apt install cmake g++)") from None
    except subprocess.CalledProcessError as error:
        raise SetupError(f"{shlex.join(command)} failed with status {error.returncode}") from None


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # The file name setuptools expects carries this interpreter's suffix;
        # the CMake build must have given the module the same one.
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        temp = Path(self.build_temp).resolve()
        preset = os.environ.get("GLYPHORA_CMAKE_PRESET")
        if preset:
            build_dir = SOURCE / "build" / preset
            cache = build_dir / "CMakeCache.txt"
            if not cache.is_file():
                raise SetupError(f"{build_dir}: not a configured build: run cmake --preset {preset} first")
            if any(line.startswith("GLYPHORA_FAULT_INJECTION:BOOL=ON") for line in cache.read_text().splitlines()):
                raise SetupError(f"{build_dir}: a fault-injection test build is not packaged")
        else:
            build_dir = temp / "cmake"
            cmake("-S", SOURCE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DGLYPHORA_BUILD_TESTS=OFF",
                  f"-DPython_EXECUTABLE={sys.executable}", *shlex.split(os.environ.get("CMAKE_ARGS", "")))
        jobs = self.parallel or os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or os.cpu_count() or 1
        cmake("--build", build_dir, "--parallel", jobs)

        stage = temp / "stage"
        shutil.rmtree(stage, ignore_errors=True)
        cmake("--install", build_dir, "--strip", "--component", "python", "--prefix", stage)
        module = stage / target.name
        if not module.is_file():
            found = sorted(path.name for path in stage.glob(f"{NAME}*.so"))
            raise SetupError(f"{build_dir} built {found or 'no module'}, but this interpreter "
                             f"({sys.executable}) imports {target.name}")
        target.parent.mkdir(parents=True, exist_ok=True)
        # setuptools' build folder is the interpreter's, shared by the
        # per-version and the abi3 build of one interpreter: the module that
        # the other one left there must not go into this wheel.
        for stale in target.parent.glob(f"{NAME}*.so"):
            if stale.name != target.name:
                stale.unlink()
        shutil.copytree(stage, target.parent, dirs_exist_ok=True)


class Install(install):
    """Debian's setuptools (its wheel in /usr/share/python-wheels) has
    install_lib and install_egg_info copy the options install_layout and
    prefix_option from the install command, which has them only under
    Debian's own interpreters; under any other the build would fail at its
    very end with "AttributeError: install_layout". Unset, they mean the
    default layout, which every other setuptools uses."""

    def initialize_options(self):
        super().initialize_options()
        for option in ("install_layout", "prefix_option"):
            if not hasattr(self, option):
                setattr(self, option, None)


def free_threaded_tag():
    """The tag of a free-threaded CPython's own wheel (cp313-cp313t and the
    platform), or None for any other interpreter. The wheel package of
    Debian 12 and 13 reads the interpreter's tags through a packaging that
    knows no free-threaded ABI, and refuses the tag it derives itself
    ("would build wheel with unsupported tag ('cp313', 'cp313t', ...)")."""
    if not sysconfig.get_config_var("Py_GIL_DISABLED"):
        return None
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    return python, python + "t", sysconfig.get_platform().replace("-", "_").replace(".", "_")


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        python, abi, platform = free_threaded_tag() or super().get_tag()
        # Only a preset build that build_wheel.py packs (and checks) takes
        # another platform tag; a build from source keeps the machine's own.
        if os.environ.get("GLYPHORA_CMAKE_PRESET") and os.environ.get("GLYPHORA_PLATFORM_TAG"):
            platform = os.environ["GLYPHORA_PLATFORM_TAG"]
        return python, abi, platform


def preset_work_folders():
    """setuptools' working folders (build/ and the egg-info) for packing a
    preset build: inside that build's tree, so that the packing of two
    targets, which may run side by side, shares none of them (by default
    they are the clone's own build/ and egg-info, which two x86_64 targets
    would even share by name). A build from source keeps setuptools' own."""
    preset = os.environ.get("GLYPHORA_CMAKE_PRESET")
    if not preset:
        return {}
    work = SOURCE / "build" / preset / "setuptools"
    work.mkdir(parents=True, exist_ok=True)
    return {"build": {"build_base": str(work)}, "egg_info": {"egg_base": str(work)}}


LIMITED_API = limited_api_tag()
options = preset_work_folders()
if LIMITED_API:
    options["bdist_wheel"] = {"py_limited_api": LIMITED_API}
setup(license=LICENSE, license_files=LICENSE_FILES,
      ext_modules=[CMakeExtension(NAME, LIMITED_API is not None)],
      cmdclass={"build_ext": CMakeBuild, "install": Install, "bdist_wheel": PlatformWheel},
      options=options)

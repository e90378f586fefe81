"""glyphora_web, the companion package, as a user gets it: one pure-Python
wheel (py3-none-any, typed, depending on the module) that pip installs from
the folder of wheels into a fresh venv of x86_64 CPython and PyPy, offline,
together with that interpreter's module wheel; there the Jinja2, Flask and
Django demos serve their pages with it and its command line runs. Its code
passes mypy --strict."""

import importlib.util
import urllib.error
import urllib.request
import zipfile

import pytest

from support import (CPYTHON, DEBIAN_WHEELS, DIST, HOST_PYTHON, NATIVE, REPO, build_wheel, clean_env, module_wheel_name,
                     project_version, run)

# The demos' servers, run as the browser tests run them.
_spec = importlib.util.spec_from_file_location("examples_conftest", REPO / "tests" / "examples" / "conftest.py")
examples = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(examples)
Server = examples.Server

NAME = "glyphora_web"
COMPANION = REPO / "companion"
OFFLINE = {"PIP_NO_INDEX": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1"}


@pytest.fixture(scope="session")
def wheels(tmp_path_factory):
    """The folder of wheels: dist/ as the test command leaves it, or, when
    it lacks one of these, the same wheels packed here."""
    companion = DIST / f"{NAME}-{project_version()}-py3-none-any.whl"
    modules = [DIST / module_wheel_name(target) for target in NATIVE]
    if companion.exists() and all(module.exists() for module in modules):
        return DIST
    folder = tmp_path_factory.mktemp("dist")
    made = run([HOST_PYTHON, REPO / "packaging" / "build_companion.py", "--dist-dir", folder],
               env=clean_env(), timeout=300)
    assert made.returncode == 0, made.stdout + made.stderr
    for target in NATIVE:
        made = build_wheel(target.preset, folder)
        assert made.returncode == 0, made.stdout + made.stderr
    return folder


def test_the_wheel_is_pure_typed_and_depends_on_the_module(wheels):
    path = wheels / f"{NAME}-{project_version()}-py3-none-any.whl"
    with zipfile.ZipFile(path) as wheel:
        names = set(wheel.namelist())
        info = f"{NAME}-{project_version()}.dist-info"
        metadata = wheel.read(f"{info}/METADATA").decode()
        tags = wheel.read(f"{info}/WHEEL").decode()
    assert {f"{NAME}/__init__.py", f"{NAME}/py.typed", f"{NAME}/__main__.py", f"{NAME}/jinja.py",
            f"{NAME}/django/apps.py", f"{NAME}/django/templatetags/glyphora_icons.py"} <= names
    assert not [name for name in names if name.endswith((".so", ".pyc", ".pyi"))]
    assert "Requires-Dist: glyphora-free-pack\n" in metadata  # the name as the metadata normalises it
    assert "Tag: py3-none-any\n" in tags and "Root-Is-Purelib: true\n" in tags


def test_the_package_passes_mypy_strict():
    checked = run([HOST_PYTHON, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", "/dev/null", NAME],
                  env=clean_env(MYPYPATH=CPYTHON.module_dir), cwd=COMPANION, timeout=600)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert checked.stdout.startswith("Success: no issues found")


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=20) as response:
            return response.status, response.read().decode("utf-8")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8")


@pytest.mark.parametrize("target", NATIVE, ids=[target.preset for target in NATIVE])
def test_pip_installs_it_from_the_wheels_into_a_fresh_venv_where_the_demos_work(target, wheels, tmp_path):
    venv = tmp_path / "venv"
    # The system's site for the web frameworks (Debian's Jinja2, Flask, Django).
    made = run(list(target.interpreter) + ["-m", "venv", "--system-site-packages", venv], timeout=300)
    assert made.returncode == 0, made.stdout + made.stderr
    python = venv / "bin" / "python"
    env = clean_env(**OFFLINE, PIP_FIND_LINKS=f"{wheels} {DEBIAN_WHEELS}")
    installed = run([python, "-m", "pip", "install", "--no-cache-dir", NAME], env=env, timeout=600)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    where = run([python, "-c", "import glyphora_web, glyphora_free_pack as g; print(glyphora_web.__file__, g.__file__)"],
                cwd=tmp_path)
    assert where.returncode == 0, where.stderr
    assert all(path.startswith(str(venv)) for path in where.stdout.split())
    found = run([python, "-m", NAME, "search", "bookmark", "--limit", "1"], cwd=tmp_path)
    assert (found.returncode, found.stdout) == (0, "solid/bookmark\tBookmark\n"), found.stderr

    for script, one in [(REPO / "examples" / "web" / "serve.py", "icon/solid/bookmarx"),
                        (REPO / "examples" / "web" / "flask_app.py", "icon/solid/bookmarx"),
                        (REPO / "examples" / "web" / "django_demo" / "serve.py", "?icon=solid/bookmarx")]:
        server = Server(script, None, 60, python=python, env=clean_env())
        try:
            status, page = fetch(server.url)
            assert status == 200, page
            assert 'role="img" aria-label="Warning"><title>Warning</title>' in page
            assert '<use href="#icon-solid-star"></use>' in page and '<symbol id="icon-solid-star"' in page
            status, page = fetch(server.url + one)
            assert status == 404 and "did you mean &#" in page and "solid/bookmark&#" in page, page
        finally:
            server.stop()

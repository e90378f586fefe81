"""The type stub against the built module: mypy's stubtest finds no
difference, what stubtest does not compare (property types, docs) agrees
with the module, a user's code gets the errors it should from mypy, and the
stub lies next to every built module."""

import ast
import re
import shutil
import sys
import textwrap

import pytest

from support import BUILD_ROOT, BUILT, CPYTHON, REPO, clean_env, run
from tooling import release_figures as release

STUB_NAME = "glyphora_free_pack.pyi"


def stub_tree():
    return ast.parse((CPYTHON.build_dir / "python" / STUB_NAME).read_text(encoding="utf-8"))


def stubtest(module_dir):
    return run([sys.executable, "-m", "mypy.stubtest", "glyphora_free_pack"],
               env=clean_env(MYPYPATH=module_dir, PYTHONPATH=module_dir), timeout=300)


def test_stubtest_finds_the_stub_and_module_in_agreement():
    result = stubtest(CPYTHON.build_dir / "python")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Success: no issues found in 1 module" in result.stdout


def test_stubtest_reports_a_stub_that_drifted_from_the_module(tmp_path):
    python_dir = CPYTHON.build_dir / "python"
    for module in python_dir.glob("glyphora_free_pack*.so"):
        shutil.copy(module, tmp_path)
    text = (python_dir / STUB_NAME).read_text(encoding="utf-8")
    drifted = text.replace("def get_icon(slug: str)", "def get_icon(key: str)")
    drifted = re.sub(r"^SOLID_Z: Final\[Icon\]\n.*\n", "", drifted, flags=re.M)
    assert drifted.count("\n") == text.count("\n") - 2
    (tmp_path / STUB_NAME).write_text(drifted, encoding="utf-8")

    result = stubtest(tmp_path)
    assert result.returncode == 1
    assert 'stub argument "key" differs from runtime argument "slug"' in result.stdout
    assert "glyphora_free_pack.SOLID_Z is not present in stub" in result.stdout


def test_property_types_and_docs_match_the_module(gfp):
    (icon_class,) = [node for node in stub_tree().body if isinstance(node, ast.ClassDef)]
    assert [ast.unparse(decorator) for decorator in icon_class.decorator_list] == ["final"]
    assert ast.get_docstring(icon_class) == gfp.Icon.__doc__
    properties = {}
    for node in icon_class.body:
        if isinstance(node, ast.FunctionDef):
            assert [ast.unparse(decorator) for decorator in node.decorator_list] == ["property"]
            properties[node.name] = (ast.unparse(node.returns), ast.get_docstring(node))
    runtime = sorted(name for name in vars(gfp.Icon) if not name.startswith("_"))
    assert sorted(properties) == runtime
    for name, (annotation, doc) in properties.items():
        assert type(getattr(gfp.SOLID_0, name)).__name__ == annotation, name
        assert doc == vars(gfp.Icon)[name].__doc__, name


def test_constant_docstrings_describe_their_icon(gfp):
    body = stub_tree().body
    described = 0
    for node, following in zip(body, body[1:]):
        if isinstance(node, ast.AnnAssign):
            name = node.target.id
            assert ast.unparse(node.annotation) == "Final[Icon]", name
            icon = getattr(gfp, name)
            assert isinstance(following, ast.Expr), name
            assert following.value.value == (
                f"{icon.label} ({icon.family}/{icon.slug}), {icon.width} x {icon.height}."), name
            described += 1
    assert described == release.ENTRIES


USER_CODE = '''\
import glyphora_free_pack as icons
from glyphora_free_pack import Icon, get_icon


def markup(icon: Icon, size: int) -> str:
    return f'<span style="width:{size}px">{icon.svg}</span>'


bookmark = icons.SOLID_BOOKMARK
width: int = bookmark.width + bookmark.height + bookmark.last_modified
text: str = bookmark.slug + bookmark.family + bookmark.label
found = get_icon("regular/bookmark")
reveal_type(found)
if found is not None:
    print(markup(found, 24))
bookmark.svg = "<svg/>"  # error: misc
print(icons.SOLID_NO_SUCH_ICON)  # error: attr-defined
'''


def test_mypy_reports_exactly_the_faults_in_user_code(tmp_path):
    source = tmp_path / "user_code.py"
    source.write_text(USER_CODE, encoding="utf-8")
    expected = {(number, line.split("# error: ")[1])
                for number, line in enumerate(USER_CODE.splitlines(), 1) if "# error: " in line}
    assert len(expected) == 2

    result = run([sys.executable, "-m", "mypy", "--strict", "--no-color-output", "--show-error-codes",
                  "--cache-dir", tmp_path / "cache", source],
                 env=clean_env(MYPYPATH=CPYTHON.build_dir / "python"), timeout=300)
    lines = result.stdout.splitlines()
    errors = {(int(m["line"]), m["code"]) for m in
              (re.match(r".*user_code\.py:(?P<line>\d+): error: .*\[(?P<code>[a-z-]+)\]$", line) for line in lines)
              if m}
    assert errors == expected, result.stdout
    assert any('Property "svg" defined in "Icon" is read-only' in line for line in lines)
    assert any('Module has no attribute "SOLID_NO_SUCH_ICON"' in line for line in lines)
    assert any('Revealed type is "Union[glyphora_free_pack.Icon, None]"' in line for line in lines)
    assert result.returncode == 1


@pytest.mark.parametrize("target", BUILT, ids=lambda target: target.key)
def test_each_built_module_has_the_stub_beside_it(target):
    python_dir = target.build_dir / "python"
    assert list(python_dir.glob("glyphora_free_pack*.so")), f"{python_dir} holds no built module"
    generated = target.build_dir / "generated" / "python" / STUB_NAME
    assert (python_dir / STUB_NAME).read_bytes() == generated.read_bytes()


# The project's own Python tools and the library they share, held to the
# same typing as glyphora_web.
TYPED_TOOLS = sorted(str(path.relative_to(REPO)) for folder in ("tooling", "packaging", "scripts")
                     for path in (REPO / folder).glob("*.py"))


def test_the_tools_pass_mypy_strict():
    checked = run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", "/dev/null",
                   *TYPED_TOOLS], cwd=REPO, timeout=600)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert checked.stdout.startswith(f"Success: no issues found in {len(TYPED_TOOLS)} source files")

"""What help(), pydoc and inspect show of the module on each interpreter."""

import inspect

import pytest

from conftest import keeps_attribute_docs, run_python
from icon_stub import stub_icon_class


def test_get_icon_signature_is_one_parameter_named_slug(gfp):
    signature = inspect.signature(gfp.get_icon)
    assert str(signature) == "(slug)"
    (parameter,) = signature.parameters.values()
    assert parameter.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
    assert parameter.default is inspect.Parameter.empty


@pytest.mark.parametrize("how", [
    "import glyphora_free_pack\nhelp(glyphora_free_pack)",
    "import pydoc, sys\nsys.argv = ['pydoc', 'glyphora_free_pack']\npydoc.cli()",
], ids=["help", "pydoc"])
def test_help_and_pydoc_describe_function_class_and_constants(gfp, how):
    result = run_python(how)
    assert result.returncode == 0, result.stderr
    text = result.stdout
    assert "glyphora_free_pack" in text.splitlines()[0]
    assert "get_icon(slug)" in text
    assert "class Icon(builtins.object)" in text
    assert "SOLID_BOOKMARK = < Icon object for slug bookmark >" in text
    assert "BRANDS_ZHIHU = < Icon object for slug zhihu >" in text
    assert "Create a module object" not in text  # the module type's own doc in place of the module's
    class_doc, properties = stub_icon_class(gfp)
    assert class_doc in text
    shown = [doc in text for _, doc in properties.values()]
    assert shown == [keeps_attribute_docs()] * len(shown)

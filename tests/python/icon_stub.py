"""The Icon class as the type stub beside the module describes it. The
generator writes the stub's class from the one table the class itself is
built from, so a test can hold the class against it."""

import ast
from pathlib import Path


def stub_icon_class(module):
    """The class doc and the properties (name: (type, doc), in their order)
    of Icon in the stub beside `module`."""
    stub = Path(module.__file__).with_name("glyphora_free_pack.pyi")
    (icon_class,) = [node for node in ast.parse(stub.read_text(encoding="utf-8")).body
                     if isinstance(node, ast.ClassDef) and node.name == "Icon"]
    properties = {node.name: (ast.unparse(node.returns), ast.get_docstring(node))
                  for node in icon_class.body if isinstance(node, ast.FunctionDef)}
    return ast.get_docstring(icon_class), properties

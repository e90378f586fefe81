"""The ```python blocks of README.md and of the docs it links to (DOCS),
and how one is run and checked.

A block claims results in comments: a comment that is a Python literal, on
an expression's line or on the line right after it, is the expression's
value ("…" in a string stands for any text), or, on a print() call, the
text it prints (without its last newline); "# raises NAME: MESSAGE" says
the expression raises an exception of that class (or a subclass) with that
message.

    python readme_blocks.py FILE LINE
                                     runs the block that starts on LINE of
                                     FILE (one of DOCS, as README.md or
                                     docs/web.md), from the top of the
                                     clone; exit status 1 and a FILE:LINE
                                     message if a claim does not hold
"""

import ast
import contextlib
import io
import os
import re
import sys
import tokenize
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
README = REPO / "README.md"
# The files whose ```python blocks are run: the README and the docs that
# the README's examples moved to.
DOCS = [README, REPO / "docs" / "web.md", REPO / "docs" / "api.md"]
FENCE = re.compile(r"^```\s*(\S*)\s*$")


def python_blocks(docs=DOCS):
    """(the file's name from the top of the clone, line of the block's first
    line, source, the prose since the previous fence) of every ```python
    block of each of `docs`."""
    return [(doc.relative_to(REPO).as_posix(),) + block for doc in docs for block in blocks_of(doc)]


def blocks_of(doc):
    """(line of the block's first line, source, the prose since the
    previous fence) of every ```python block of one file."""
    lines = doc.read_text(encoding="utf-8").splitlines()
    blocks, language, body, prose_from = [], None, [], 0
    for number, line in enumerate(lines, 1):
        fence = FENCE.match(line)
        if language is None and fence:
            language, body, start = fence.group(1), [], number + 1
            prose = "\n".join(lines[prose_from:number - 1])
        elif language is not None and line.strip() == "```":
            if language == "python":
                blocks.append((start, "\n".join(body) + "\n", prose))
            language, prose_from = None, number
        elif language is not None:
            body.append(line)
    if language is not None:
        raise ValueError(f"{doc.name} ends inside a fenced block")
    return blocks


def claim_of(end, comments, lines):
    """The claim about the expression statement that ends on line `end` of
    the block: ("value", literal), ("raises", class name, message) or None."""
    candidates = [comments.get(end)]
    if end < len(lines) and lines[end].lstrip().startswith("#"):
        candidates.append(comments.get(end + 1))
    for text in filter(None, candidates):
        raised = re.fullmatch(r"raises (\w+): (.*)", text)
        if raised:
            return ("raises",) + raised.groups()
        try:
            return ("value", ast.literal_eval(text))
        except (ValueError, SyntaxError):
            continue
    return None


def matches(value, expected):
    if not (isinstance(expected, str) and "…" in expected):
        return value == expected
    pieces = expected.split("…")
    if not isinstance(value, str) or not value.startswith(pieces[0]) or not value.endswith(pieces[-1]):
        return False
    position = len(pieces[0])
    for piece in pieces[1:-1]:
        position = value.find(piece, position)
        if position < 0:
            return False
        position += len(piece)
    return position <= len(value) - len(pieces[-1])


def imported_modules(source):
    names = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, ast.Import):
            names.update(alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            names.add(node.module.split(".")[0])
    return sorted(names)


def run_block(start, source, name="README.md"):
    """Runs the block of file `name` statement by statement; the number of
    claims checked. Raises AssertionError at the first claim that does not
    hold."""
    comments = {token.start[0]: token.string[1:].strip()
                for token in tokenize.generate_tokens(io.StringIO(source).readline)
                if token.type == tokenize.COMMENT}
    lines = source.splitlines()
    tree = ast.parse(source, name)
    ast.increment_lineno(tree, start - 1)  # tracebacks show the file's lines
    namespace = {"__name__": "__readme__"}
    checked = 0
    for statement in tree.body:
        where = f"{name}:{statement.lineno}"
        claim = None
        if isinstance(statement, ast.Expr):
            claim = claim_of(statement.end_lineno - (start - 1), comments, lines)
            expression = compile(ast.Expression(statement.value), name, "eval")
        if claim is None:
            exec(compile(ast.Module([statement], type_ignores=[]), name, "exec"), namespace)
            continue
        checked += 1
        if claim[0] == "raises":
            try:
                eval(expression, namespace)
            except Exception as error:
                names = [kind.__name__ for kind in type(error).__mro__]
                if claim[1] not in names or str(error) != claim[2]:
                    raise AssertionError(f"{where}: raised {error!r}, not {claim[1]}: {claim[2]}") from error
            else:
                raise AssertionError(f"{where}: raised nothing, not {claim[1]}: {claim[2]}")
        else:
            call = statement.value
            if isinstance(call, ast.Call) and isinstance(call.func, ast.Name) and call.func.id == "print":
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    eval(expression, namespace)
                value = printed.getvalue().removesuffix("\n")
            else:
                value = eval(expression, namespace)
            if not matches(value, claim[1]):
                raise AssertionError(f"{where}: the value is {value!r}, not {claim[1]!r}")
    return checked


def main(argv):
    name, start = argv[1], int(argv[2])
    (source,) = [source for doc, line, source, _ in python_blocks() if (doc, line) == (name, start)]
    os.chdir(REPO)
    sys.path.insert(0, "")  # as a user runs it: from the top of the clone
    try:
        checked = run_block(start, source, name)
    except AssertionError as error:
        print(error, file=sys.stderr)
        return 1
    print(f"{name}:{start}: ran, {checked} claims hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

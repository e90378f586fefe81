"""Runs one case of the Icon contract and describes what came of it, in a
form that can cross a process boundary (for the cases that change the class,
which run in a fresh interpreter)."""

import sys

ATTRIBUTES = ("svg", "slug", "last_modified", "family", "width", "height", "label")
NOT_MADE = ("this Icon object was not made by glyphora_free_pack and holds no icon; "
            "icons come from the module's constants and get_icon()")


def raised(error):
    return ["raises", type(error).__name__, str(error)]


def reads_of(obj):
    """What each attribute read and repr() of `obj` give."""
    reads = []
    for read in [lambda o, name=name: getattr(o, name) for name in ATTRIBUTES] + [repr]:
        try:
            reads.append(["value", repr(read(obj))])
        except Exception as error:
            reads.append(raised(error))
    return reads


def outcome(code):
    """Runs `code` with gfp, Icon and SOLID_0 at hand; it may leave its value in
    `result`. An Icon object that reads as none ("unreadable") and a value are
    told apart, so that an empty object can never pass for either."""
    import glyphora_free_pack as gfp
    namespace = {"gfp": gfp, "Icon": gfp.Icon, "SOLID_0": gfp.SOLID_0, "result": None}
    try:
        exec(code, namespace)
    except Exception as error:
        return raised(error)
    result = namespace["result"]
    if isinstance(result, gfp.Icon):
        reads = reads_of(result)
        if all(read == ["raises", "TypeError", NOT_MADE] for read in reads):
            return ["unreadable"]
        return ["icon", reads]
    return ["value", result]


if __name__ == "__main__":
    import json
    print(json.dumps(outcome(sys.argv[1])))

"""Runs inside a fresh interpreter against the fault-injection build of the
module and sweeps the host-call seam: every site that an operation reaches is
made to fail at its first, a middle and its last call, with each kind of
pending exception (or none). Occurrence counts come from running the
operation once with nothing armed. Prints one JSON line per fault point and
a closing line; the test decides what each outcome should have been.

    fault_sweep_driver.py count           counts of a first, complete import
    fault_sweep_driver.py sweep COUNTS    the sweep; COUNTS is the JSON that
                                          `count` printed, from another process
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))

from faults_driver import describe, load_seam  # noqa: E402

KINDS = [0, 1, 2, 3]  # none, RuntimeError, TypeError, KeyError
MODULE = "glyphora_free_pack"
# The host call that makes the Icon type: PyPy readies a type in static
# storage, CPython makes it from a PyType_Spec.
TYPE_SITE = "PyType_FromSpec" if sys.implementation.name == "cpython" else "PyType_Ready"


def site_names(seam):
    import ctypes
    seam.glyphora_fault_site_name.restype = ctypes.c_char_p
    names = []
    while (name := seam.glyphora_fault_site_name(len(names))) is not None:
        names.append(name.decode())
    return names


def read_counts(seam, names):
    return {name: seam.glyphora_fault_calls(name.encode()) for name in names}


def attempt(operation):
    """The operation's outcome: ["ok", value] or ["error", description]. The
    value is summarised by the caller once the seam is cleared, so that
    reading its attributes is neither counted nor made to fail."""
    try:
        value = operation()
    except BaseException as error:  # the internal-error class is a BaseException
        return ["error", describe(error)]
    return ["ok", value]


def settled(outcome):
    return [outcome[0], summarise(outcome[1])] if outcome[0] == "ok" else outcome


def summarise(value):
    if value is None or isinstance(value, (int, str)):
        return value
    if type(value).__name__ == "Icon":
        return [value.svg, value.slug, value.last_modified, value.family, value.width, value.height, value.label]
    return repr(type(value))


def import_module():
    import glyphora_free_pack  # noqa: F401
    return None


def occurrences(count):
    return sorted({1, (count + 1) // 2, count}) if count > 0 else []


def module():
    return sys.modules[MODULE]


# Operations on the imported module. Their unarmed outcome is the baseline
# that every later unarmed run must give again.
OPERATIONS = {
    "get_icon hit": lambda: module().get_icon("brands/zhihu"),
    "get_icon hit by keyword": lambda: module().get_icon(slug="solid/0"),
    "get_icon miss": lambda: module().get_icon("solid/nothing"),
    "get_icon int": lambda: module().get_icon(5),
    "get_icon surrogate": lambda: module().get_icon("solid/\ud800"),
    "get_icon unexpected keyword": lambda: module().get_icon(colour="solid/0"),
    "get_icon missing": lambda: module().get_icon(),
    "get_icon too many": lambda: module().get_icon("solid/0", "solid/1"),
    "get_icon multiple values": lambda: module().get_icon("solid/0", slug="solid/1"),
    "read svg": lambda: module().SOLID_0.svg,
    "read slug": lambda: module().BRANDS_ZHIHU.slug,
    "read family": lambda: module().REGULAR_BOOKMARK.family,
    "read label": lambda: module().SOLID_0.label,
    "read width": lambda: module().SOLID_0.width,
    "read height": lambda: module().SOLID_0.height,
    "read last_modified": lambda: module().SOLID_0.last_modified,
    "repr": lambda: repr(module().SOLID_0),
    "str": lambda: str(module().BRANDS_ZHIHU),
    "construct": lambda: module().Icon(),
}


def emit(**record):
    print(json.dumps(record), flush=True)


class Sweep:
    def __init__(self, seam, names, first_counts):
        self.seam = seam
        self.names = names
        self.first_counts = first_counts
        self.retry_counts = None

    def arm(self, site, occurrence, kind):
        assert self.seam.glyphora_fault_arm(site.encode(), occurrence, kind) == 0, site

    def failed_import(self, faults):
        """One import attempt with the given faults armed. Returns the
        outcome, whether a fault fired, the counts and whether a module of
        the attempt is left in sys.modules."""
        self.seam.glyphora_fault_clear()
        for site, occurrence, kind in faults:
            self.arm(site, occurrence, kind)
        outcome = attempt(import_module)
        fired = bool(self.seam.glyphora_fault_fired())
        counts = read_counts(self.seam, self.names)
        self.seam.glyphora_fault_clear()
        left = MODULE in sys.modules
        sys.modules.pop(MODULE, None)
        return outcome, fired, counts, left

    def complete_attempt(self):
        """An attempt that fails only at the last host call of a whole
        import (the last attribute set): it shows that the attempt after a
        failure runs every registration, without filling the module cell."""
        last = self.first_counts["PyObject_SetAttr"]
        outcome, fired, counts, left = self.failed_import([("PyObject_SetAttr", last, 1)])
        return {"outcome": outcome, "fired": fired, "counts": counts, "left": left}

    def import_point(self, state, faults):
        outcome, fired, _, left = self.failed_import(faults)
        record = {"phase": "import", "state": state, "faults": faults, "fired": fired,
                  "outcome": outcome, "module_left": left}
        if self.retry_counts is not None:
            record["next"] = self.complete_attempt()
        emit(**record)

    def run_imports(self):
        # Calls made once per process (the internal-error class, the
        # interned attribute names, the Icon type) exist only while nothing
        # has got past them yet; they are tried first, in the order in which
        # an import reaches them.
        for kind in KINDS:
            self.import_point("first", [("PyErr_NewExceptionWithDoc", 1, kind)])
        for kind in KINDS:
            self.import_point("first", [("PyUnicode_FromStringAndSize", 1, kind)])
        self.import_point("first", [("PyUnicode_FromStringAndSize", 2, 1)])
        for kind in KINDS:
            self.import_point("first", [(TYPE_SITE, 1, kind)])
        # From here on every attempt is a retry; its counts are measured by
        # two attempts that fail at the very last call.
        emit(phase="measure", **self.complete_attempt())
        measured = self.complete_attempt()
        emit(phase="measure", **measured)
        self.retry_counts = measured["counts"]
        emit(phase="retry counts", counts=self.retry_counts)
        for site in self.names:
            for occurrence in occurrences(self.retry_counts[site]):
                for kind in KINDS:
                    self.import_point("retry", [(site, occurrence, kind)])
        # Failures while an error is being described for the __all__ message.
        self.import_point("retry", [("PyList_Append", 1, 1), ("PyObject_Str", 1, 1)])
        self.import_point("retry", [("PyList_Append", 1, 0), ("PyUnicode_AsUTF8AndSize", 1, 2)])
        self.import_point("retry", [("PyList_Append", self.retry_counts["PyList_Append"], 3),
                                    ("PyObject_Str", 1, 0)])

    def run_operations(self):
        for name, operation in OPERATIONS.items():
            # A first run makes what an operation creates once per process
            # (interned names); the counts are those of every later run.
            attempt(operation)
            self.seam.glyphora_fault_clear()
            baseline = attempt(operation)
            counts = read_counts(self.seam, self.names)
            self.seam.glyphora_fault_clear()
            baseline = settled(baseline)
            emit(phase="baseline", operation=name, outcome=baseline,
                 counts={site: n for site, n in counts.items() if n})
            for site in self.names:
                for occurrence in occurrences(counts[site]):
                    for kind in KINDS:
                        self.arm(site, occurrence, kind)
                        outcome = attempt(operation)
                        fired = bool(self.seam.glyphora_fault_fired())
                        self.seam.glyphora_fault_clear()
                        outcome = settled(outcome)
                        again = settled(attempt(operation))
                        emit(phase="operation", operation=name, faults=[[site, occurrence, kind]],
                             fired=fired, outcome=outcome, recovered=again == baseline)


def main():
    seam = load_seam()
    names = site_names(seam)
    if sys.argv[1] == "count":
        seam.glyphora_fault_clear()
        outcome = attempt(import_module)
        emit(phase="count", outcome=outcome, counts=read_counts(seam, names))
        return
    sweep = Sweep(seam, names, json.loads(sys.argv[2]))
    sweep.run_imports()
    final = attempt(import_module)
    m = sys.modules.get(MODULE)
    emit(phase="final import", outcome=final,
         all=len(m.__all__) if m else None, distinct=len(set(m.__all__)) if m else None,
         hit=summarise(m.get_icon("solid/book-open-reader")) if m else None)
    sweep.run_operations()
    emit(phase="done")


if __name__ == "__main__":
    main()

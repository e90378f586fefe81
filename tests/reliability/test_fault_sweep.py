"""The host-call seam swept: every call site that an import or an operation
reaches fails at its first, a middle and its last call, with no pending
exception and with each kind of one. Each time the operation raises the
exception that belongs to the failure, the process survives, a failed import
leaves no module behind and the attempt after it is whole."""

import json
from pathlib import Path

import pytest

from conftest import CATALOGUE, fault_module_dir, report, run_python

pytestmark = pytest.mark.skipif(fault_module_dir() is None, reason="no fault-injection build given")

DRIVER = Path(__file__).with_name("fault_sweep_driver.py")
NONE_SET = "attempted to fetch exception but none was set"
API_FAILED = "Python API call failed"
ICON_INIT = "An error occurred while initializing class Icon"
APPEND = "could not append __name__ to __all__: "
UNKNOWN_TYPE = "<failed to extract type name>"
INJECTED = {1: "RuntimeError", 2: "TypeError", 3: "KeyError"}


def injected(site, kind):
    """What Python sees of a failed host call that left `kind` pending."""
    if kind == 0:
        return "SystemError", NONE_SET
    message = f"injected fault in {site}"
    return INJECTED[kind], repr(message) if kind == 3 else message


def for_argument(error):
    kind, message = error
    return (kind, "argument 'slug': " + message) if kind == "TypeError" else error


def internal(message):
    return "InternalError", message


def expected_import(faults):
    """(type, message, cause) of an import that fails at these calls."""
    (site, _, kind), *secondary = faults
    if site == "PyList_Append":
        error_type, message = injected(site, kind)
        # The error is described as "Type: text", or by its type alone when
        # the text cannot be had.
        rendering = error_type if secondary else f"{error_type}: {message}"
        return (*internal(APPEND + rendering), None)
    if site in ("PyModule_GetDict", "PyList_New", "PyUnicode_FromStringAndSize"):
        return (*internal(API_FAILED), None)
    if site in ("PyType_FromSpec", "PyType_Ready"):
        return "RuntimeError", ICON_INIT, list(injected(site, kind))
    if site == "PyObject_GetItem" and kind == 3:
        return "AttributeError", "__name__", None
    return (*injected(site, kind), None)


def unexpected_keyword(name):
    return "TypeError", f"get_icon() got an unexpected keyword argument '{name}'"


def expected_operation(operation, baseline, site, occurrence, kind):
    """(type, message) of an operation whose `occurrence`th call of `site` fails."""
    if operation.startswith("read ") or operation in ("repr", "str"):
        return internal(API_FAILED)
    if operation == "construct":
        if site == "PyUnicode_FromStringAndSize":
            return injected(site, kind)
        # The module text is read first, then the qualified name.
        names = ["<unknown>", "Icon"] if occurrence == 1 else ["glyphora_free_icons_pack", "<unknown>"]
        return "TypeError", "cannot create '%s.%s' instances" % tuple(names)
    if site == "PyType_GenericAlloc":
        return injected(site, kind)
    if site == "PyUnicode_FromFormat":
        return injected(site, kind)
    keyword_read = (site == "PyUnicode_AsUTF8AndSize" and occurrence == 1 and
                    operation in ("get_icon hit by keyword", "get_icon multiple values"))
    if keyword_read:
        return unexpected_keyword("slug")
    if operation == "get_icon unexpected keyword":
        return baseline["type"], baseline["message"]
    if operation == "get_icon int" and site in ("PyObject_GetAttr", "PyUnicode_AsUTF8AndSize"):
        return "TypeError", f"argument 'slug': '{UNKNOWN_TYPE}' object cannot be converted to 'PyString'"
    if operation in ("get_icon missing", "get_icon too many", "get_icon multiple values"):
        return injected(site, kind)  # binding errors are raised as made
    return for_argument(injected(site, kind))


def check_error(outcome, expected_type, expected_message, expected_cause="unchecked"):
    """A list of what is wrong with an outcome that should be this error."""
    if outcome[0] != "error":
        return [f"succeeded with {str(outcome[1])[:60]!r}"]
    error = outcome[1]
    wrong = []
    if (error["type"], error["message"]) != (expected_type, expected_message):
        wrong.append(f"raised {error['type']}({error['message']!r}), "
                     f"expected {expected_type}({expected_message!r})")
    if expected_cause != "unchecked" and error["cause"] != expected_cause:
        wrong.append(f"cause {error['cause']}, expected {expected_cause}")
    if expected_type == "InternalError" and (
            error["bases"] != ["BaseException"] or error["is_exception"] or error["args"] != [expected_message]):
        wrong.append(f"internal-error exception malformed: {error}")
    return wrong


@pytest.fixture(scope="module")
def sweep():
    module_dir = fault_module_dir()
    count = run_python(f"import runpy, sys; sys.argv = [{str(DRIVER)!r}, 'count']; "
                       f"runpy.run_path({str(DRIVER)!r}, run_name='__main__')", module_dir=module_dir)
    assert count.returncode == 0, count.stdout + count.stderr
    counted = json.loads(count.stdout.splitlines()[-1])
    assert counted["outcome"] == ["ok", None]
    first_counts = counted["counts"]
    result = run_python(f"import runpy, sys; sys.argv = [{str(DRIVER)!r}, 'sweep', {json.dumps(first_counts)!r}]; "
                        f"runpy.run_path({str(DRIVER)!r}, run_name='__main__')", module_dir=module_dir, timeout=1200)
    records = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
    return {"returncode": result.returncode, "stderr": result.stderr, "first_counts": first_counts,
            "records": records}


def records_of(sweep, phase):
    return [r for r in sweep["records"] if r["phase"] == phase]


def judge(sweep):
    """Every fault point with what went wrong at it (empty when nothing)."""
    retry = records_of(sweep, "retry counts")[0]["counts"]
    judged = []
    for record in records_of(sweep, "import"):
        faults = record["faults"]
        wrong = [] if record["fired"] else ["the armed call never happened"]
        wrong += check_error(record["outcome"], *expected_import(faults))
        if record["module_left"]:
            wrong.append("a failed import left its module in sys.modules")
        following = record.get("next")
        if following is not None:
            # The attempt after the failure runs every registration and
            # fails only at the last call, where it was made to.
            wrong += ["next attempt: " + w for w in check_error(
                following["outcome"], "RuntimeError", "injected fault in PyObject_SetAttr")]
            if following["counts"] != retry:
                wrong.append(f"next attempt made other calls: {following['counts']}")
            if following["left"] or not following["fired"]:
                wrong.append("next attempt left a module or did not reach its last call")
        judged.append((["import", record["state"], faults], wrong))
    baselines = {r["operation"]: r["outcome"] for r in records_of(sweep, "baseline")}
    for record in records_of(sweep, "operation"):
        operation = record["operation"]
        [[site, occurrence, kind]] = record["faults"]
        wrong = [] if record["fired"] else ["the armed call never happened"]
        wrong += check_error(record["outcome"],
                             *expected_operation(operation, baselines[operation][1], site, occurrence, kind))
        if not record["recovered"]:
            wrong.append("the next unarmed call gave another outcome than before the fault")
        judged.append(([operation, site, occurrence, kind], wrong))
    return judged


def write_report(judged):
    bad = [point for point, wrong in judged if wrong]
    report("fault-sweep", {
        "fault_points": len(judged),
        "import_points": sum(point[0] == "import" for point, _ in judged),
        "operation_points": sum(point[0] != "import" for point, _ in judged),
        "misbehaving": len(bad), "misbehaving_points": bad[:50]})


def test_the_sweep_process_survives_to_its_end(sweep):
    assert sweep["returncode"] == 0, sweep["stderr"][-3000:]
    assert records_of(sweep, "done"), "the sweep stopped early"


def test_retries_make_every_registration_again(sweep):
    first = sweep["first_counts"]
    for measured in records_of(sweep, "measure"):
        assert measured["fired"] and not measured["left"]
        for site in ("PyList_Append", "PyObject_SetAttr", "PyType_GenericAlloc"):
            assert measured["counts"][site] == first[site], site
    assert first["PyType_GenericAlloc"] == len(CATALOGUE)
    assert first["PyList_Append"] == len(CATALOGUE) + 2
    # The internal-error class is made once, by the first import, before
    # anything can need it; attempts after a failure reuse it.
    assert first["PyErr_NewExceptionWithDoc"] == 1
    assert records_of(sweep, "retry counts")[0]["counts"]["PyErr_NewExceptionWithDoc"] == 0


def test_every_site_an_operation_reaches_is_swept(sweep):
    retry = records_of(sweep, "retry counts")[0]["counts"]
    swept_import = {faults[0][0] for faults in (r["faults"] for r in records_of(sweep, "import"))}
    assert swept_import >= {site for site, count in retry.items() if count}
    for baseline in records_of(sweep, "baseline"):
        swept = {r["faults"][0][0] for r in records_of(sweep, "operation")
                 if r["operation"] == baseline["operation"]}
        assert swept == set(baseline["counts"]), baseline["operation"]
        assert swept, f"{baseline['operation']} reaches no host call"


def test_every_fault_point_raises_its_exception_and_recovers(sweep):
    judged = judge(sweep)
    write_report(judged)
    bad = [f"{point}: {'; '.join(wrong)}" for point, wrong in judged if wrong]
    assert judged
    assert not bad, f"{len(bad)} of {len(judged)} fault points misbehaved:\n" + "\n".join(bad[:40])


def test_the_import_after_every_failure_is_complete(sweep):
    [final] = records_of(sweep, "final import")
    assert final["outcome"] == ["ok", None]
    assert (final["all"], final["distinct"]) == (len(CATALOGUE) + 2, len(CATALOGUE) + 2)
    entry = next(e for e in CATALOGUE if e.key == "solid/book-open-reader")
    assert final["hit"] == [entry.svg, entry.slug, entry.last_modified, entry.family, entry.width,
                            entry.height, entry.label]


def test_baselines_agree_with_the_data(sweep):
    baselines = {r["operation"]: r["outcome"] for r in records_of(sweep, "baseline")}
    zhihu = next(e for e in CATALOGUE if e.key == "brands/zhihu")
    assert baselines["get_icon hit"] == ["ok", [zhihu.svg, zhihu.slug, zhihu.last_modified, zhihu.family,
                                                zhihu.width, zhihu.height, zhihu.label]]
    assert baselines["get_icon miss"] == ["ok", None]
    assert baselines["read last_modified"] == ["ok", CATALOGUE[0].last_modified]
    assert baselines["get_icon surrogate"][1]["type"] == "UnicodeEncodeError"

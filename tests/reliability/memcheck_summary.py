"""Reads valgrind memcheck's XML report of a test run and sums it up: invalid
accesses and uses of undefined values anywhere, and memory definitely lost,
split into what the module's own code allocated and what the interpreter
did. Exits non-zero when there is an invalid access or the module lost
memory, or when the report shows that the run did not finish.

    python3 memcheck_summary.py REPORT.xml [SUMMARY.json]
"""

import json
import sys
import xml.etree.ElementTree as ET

MODULE = "glyphora_free_pack"
ACCESS = ("Invalid", "Uninit", "Mismatched", "Overlap", "SyscallParam", "ClientCheck", "Fishy")


def frames(error):
    for frame in error.iter("frame"):
        yield (frame.findtext("obj") or "", frame.findtext("fn") or "")


def involves_module(error):
    return any(MODULE in obj for obj, _ in frames(error))


def first_frames(error, count=6):
    return [fn or obj for obj, fn in list(frames(error))[:count]]


def main():
    tree = ET.parse(sys.argv[1])
    errors = tree.getroot().findall("error")
    summary = {"access_errors": 0, "access_errors_in_module": 0, "definitely_lost_in_module": 0,
               "definitely_lost_elsewhere": 0, "lost_bytes_in_module": 0, "examples": []}
    for error in errors:
        kind = error.findtext("kind") or ""
        in_module = involves_module(error)
        if kind.startswith(ACCESS):
            summary["access_errors"] += 1
            summary["access_errors_in_module"] += in_module
            summary["examples"].append([kind, first_frames(error)])
        elif kind == "Leak_DefinitelyLost":
            lost = int(error.findtext("xwhat/leakedbytes") or 0)
            if in_module:
                summary["definitely_lost_in_module"] += 1
                summary["lost_bytes_in_module"] += lost
                summary["examples"].append([kind, lost, first_frames(error, 12)])
            else:
                summary["definitely_lost_elsewhere"] += 1
    status = tree.getroot().findall("status")
    summary["finished"] = any(s.findtext("state") == "FINISHED" for s in status)
    summary["examples"] = summary["examples"][:10]
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as out:
            json.dump(summary, out)
    print("memcheck: {access_errors} invalid accesses ({access_errors_in_module} in the module), "
          "{definitely_lost_in_module} blocks definitely lost from the module "
          "({lost_bytes_in_module} bytes), {definitely_lost_elsewhere} lost by the interpreter itself".format(**summary))
    for example in summary["examples"]:
        print("  ", example)
    bad = summary["access_errors"] or summary["definitely_lost_in_module"] or not summary["finished"]
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()

"""The command line of glyphora_web at its edges: a reader that goes away,
the mode of the files it writes, and a SIGTERM or SIGINT in the middle of
a write."""

import os
import signal
import stat
import subprocess
import sys

import pytest

from conftest import WAIT, child_env


def start(args, module_dir, **popen):
    return subprocess.Popen([sys.executable, "-m", "glyphora_web", *map(str, args)], env=child_env(module_dir),
                            stderr=subprocess.PIPE, text=True, **popen)


@pytest.mark.parametrize("args", [["keys"], ["search", "arrow", "--limit", "0"], ["svg", "solid/star"]])
def test_a_closed_standard_output_ends_the_command_quietly(module_dir, args):
    reader, writer = os.pipe()
    os.close(reader)  # gone before the first byte, as `| head -1` is after the first line
    try:
        process = start(args, module_dir, stdout=writer)
    finally:
        os.close(writer)
    _, errors = process.communicate(timeout=WAIT)
    assert (process.returncode, errors) == (1, "")


@pytest.mark.parametrize("umask, existing, mode", [
    (0o022, None, 0o644), (0o077, None, 0o600), (0o002, None, 0o664),
    (0o022, 0o600, 0o600), (0o077, 0o640, 0o640),
])
def test_a_written_file_has_the_umasks_mode_or_keeps_its_own(module_dir, tmp_path, umask, existing, mode):
    output = tmp_path / "icons.svg"
    if existing is not None:
        output.write_text("old")
        output.chmod(existing)
    process = start(["sprite", output, "solid/star"], module_dir, stdout=subprocess.PIPE,
                    preexec_fn=lambda: os.umask(umask))
    out, errors = process.communicate(timeout=WAIT)
    assert (process.returncode, errors) == (0, ""), errors
    assert stat.S_IMODE(output.stat().st_mode) == mode
    assert output.read_text().startswith("<?xml")


# A child whose write stops halfway (before the temporary file takes its
# name) and says so, for the signal to come then.
STALLED = """
import os, sys, time
real = os.replace
def stalled(*args):
    print("writing", flush=True)
    time.sleep(60)
    real(*args)
os.replace = stalled
from glyphora_web.__main__ import main
sys.exit(main(sys.argv[1:]))
"""


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_a_signal_during_a_write_removes_the_temporary_file_and_ends_the_command_as_the_signal_does(
        module_dir, tmp_path, signum):
    output = tmp_path / "out" / "icons.svg"
    process = subprocess.Popen([sys.executable, "-c", STALLED, "sprite", str(output), "solid/star"],
                               env=child_env(module_dir), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline() == "writing\n"
        assert [path.name for path in output.parent.iterdir()][0].startswith(".glyphora-")
        process.send_signal(signum)
        _, errors = process.communicate(timeout=WAIT)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert (process.returncode, errors) == (-signum, "")
    assert list(output.parent.iterdir()) == []

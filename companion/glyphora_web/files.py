"""Writing a file whole or not at all, as the command line does: the text
goes into a temporary file beside the target, which then takes the
target's name in one step, so a reader never sees half a file and a
failure leaves none. The file gets the mode a new file gets under the
umask, or keeps the mode of the file it replaces. A SIGTERM or SIGINT
during the write removes the temporary file before the process ends."""

from __future__ import annotations

import os
import signal
import tempfile
import threading
from types import FrameType
from typing import Optional

TEMPORARY_PREFIX = ".glyphora-"


class Interrupted(BaseException):
    """A signal that ends the process came during a write (its temporary
    file is gone): the caller ends as that signal would have ended it."""

    def __init__(self, signum: int) -> None:
        super().__init__(f"interrupted by signal {signum}")
        self.signum = signum


def _umask() -> int:
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def _raise_interrupted(signum: int, frame: Optional[FrameType]) -> None:
    raise Interrupted(signum)


def write_file(path: str, text: str) -> None:
    """Writes `text` to `path` (UTF-8) in one step, making its folder."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        mode = 0o666 & ~_umask()
    # SIGINT raises KeyboardInterrupt already; SIGTERM would end the process
    # without a word, leaving the temporary file (only the main thread
    # can take signals).
    previous = None
    if threading.current_thread() is threading.main_thread():
        previous = signal.signal(signal.SIGTERM, _raise_interrupted)
    try:
        descriptor, temporary = tempfile.mkstemp(prefix=TEMPORARY_PREFIX, dir=folder)
        try:
            os.fchmod(descriptor, mode)
            with os.fdopen(descriptor, "w", encoding="utf-8") as file:
                file.write(text)
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise
    finally:
        if previous is not None:
            signal.signal(signal.SIGTERM, previous)

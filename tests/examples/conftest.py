"""Fixtures of the examples' tests: the README's code, the gallery page and
the web recipe, run as a user runs them. They run on the interpreter under
test with its build of the module on PYTHONPATH; the browser tests drive
Debian's headless Chromium through chromedriver, kept off the network, and
keep their screenshots under build/browser-tests/."""

import json
import os
import platform
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
# glyphora_web from the clone, and, when GLYPHORA_DJANGO names one, another
# Django than the system's (the test command unpacks Django 4.2 and 5.2 into
# the build tree): both first on the path here and in every child process.
FIRST_ON_PATH = [str(REPO / "companion")] + [os.environ[name] for name in ("GLYPHORA_DJANGO",) if os.environ.get(name)]
sys.path[:0] = FIRST_ON_PATH
sys.path.insert(0, str(REPO / "tests" / "packaging"))
from png_rgba import read_rgba  # noqa: E402  (shared with the rendering test)
from tooling import release_figures as release  # noqa: E402,F401  (the release's figures, for the tests)

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT = 20          # seconds any one wait in a browser may take
COMMAND_TIMEOUT = 60  # seconds any one WebDriver command may take

def run_name():
    """The folder name of this run's screenshots: the target (when the table
    of targets started the run) or the interpreter, and the Django release
    the run was given, as the test command runs these suites side by side."""
    name = os.environ.get("GLYPHORA_TARGET") or f"{sys.implementation.name}-{platform.machine()}"
    if os.environ.get("GLYPHORA_DJANGO"):
        import django
        name += f"-django-{django.__version__}"
    return name


ARTEFACTS = REPO / "build" / "browser-tests" / run_name()
kept_files = []


def keep(name, data):
    """Writes a screenshot or page of this run under build/browser-tests/
    and lists it at the end of the run."""
    ARTEFACTS.mkdir(parents=True, exist_ok=True)
    path = ARTEFACTS / name
    path.write_bytes(data)
    kept_files.append(path)
    return path


def pytest_terminal_summary(terminalreporter):
    if kept_files:
        terminalreporter.write_sep("-", "kept from the browser tests")
        for path in kept_files:
            terminalreporter.write_line(str(path))


@pytest.fixture(scope="session")
def gfp():
    import glyphora_free_pack
    return glyphora_free_pack


@pytest.fixture(scope="session")
def module_dir():
    """The folder the module under test was imported from, for the
    subprocesses that must import the same build."""
    import glyphora_free_pack
    return Path(glyphora_free_pack.__file__).parent


def child_env(module_dir):
    env = {key: value for key, value in os.environ.items() if key not in ("PYTHONHOME", "PYTHONSTARTUP")}
    env["PYTHONPATH"] = os.pathsep.join([*FIRST_ON_PATH, str(module_dir)])
    env["PYTHONNOUSERSITE"] = "1"
    return env


class Server:
    """A recipe's server, `script` (examples/web/serve.py or
    examples/web/django_demo/serve.py), run by the interpreter under test:
    it prints its address first and "stopped" last."""

    def __init__(self, script, module_dir, seconds, python=None, env=None):
        """`python` and `env` in place of the interpreter under test and its
        environment (an installed venv's interpreter)."""
        self.name = script.name
        self.process = subprocess.Popen(
            [str(python or sys.executable), str(script), "--port", "0", "--seconds", str(seconds)],
            env=env or child_env(module_dir), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines, self.errors = queue.Queue(), []
        threading.Thread(target=self._read, daemon=True).start()
        # Its request log is read as it comes, so that a full pipe never
        # stops the server.
        threading.Thread(target=lambda: self.errors.extend(self.process.stderr), daemon=True).start()
        first = self.line()
        assert first.startswith("serving http://127.0.0.1:") and first.endswith(f" for {seconds} s"), first
        self.url = first.split()[1]
        self.port = int(self.url.rsplit(":", 1)[1].rstrip("/"))

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def line(self):
        try:
            line = self.lines.get(timeout=WAIT)
        except queue.Empty:
            raise AssertionError(f"{self.name} printed nothing in {WAIT} s") from None
        if line is None:
            raise AssertionError(f"{self.name} ended: {self.process.wait(WAIT)}: {''.join(self.errors)}")
        return line

    def refuses_other_addresses_then_stops_by_itself(self):
        """Only 127.0.0.1 reaches it (another loopback address reaches any
        server bound to all addresses), and it ends by itself, in time, with
        status 0 and "stopped"."""
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", self.port), timeout=WAIT).close()
        started = time.monotonic()
        assert self.process.wait(WAIT) == 0
        assert time.monotonic() - started < WAIT
        assert self.line() == "stopped"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(WAIT)
        self.process.stdout.close()
        self.process.stderr.close()


def parse_colour(text):
    """'rgb(200, 30, 30)' as (200, 30, 30)."""
    assert text.startswith("rgb(") and text.endswith(")"), text
    return tuple(int(part) for part in text[4:-1].split(","))


class Shot:
    """The pixels of an element's screenshot, as (r, g, b) tuples."""

    def __init__(self, png):
        self.width, self.height, rows = read_rgba(png)
        self.rows = [[tuple(row[i:i + 3]) for i in range(0, len(row), 4)] for row in rows]

    def pixel(self, x, y):
        return self.rows[y][x]

    def background(self):
        """The most frequent colour: what the element is painted on."""
        counts = {}
        for row in self.rows:
            for pixel in row:
                counts[pixel] = counts.get(pixel, 0) + 1
        return max(counts, key=counts.get)

    def ink(self, background):
        """The pixel that differs most from the background (a fully covered
        pixel of the icon), and the bounding box (x0, y0, x1, y1) of every
        pixel that differs from it clearly."""
        def distance(pixel):
            return sum(abs(a - b) for a, b in zip(pixel, background))
        strongest, box = background, None
        for y, row in enumerate(self.rows):
            for x, pixel in enumerate(row):
                if distance(pixel) > distance(strongest):
                    strongest = pixel
                if distance(pixel) > 96:
                    box = (x, y, x + 1, y + 1) if box is None else (
                        min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1))
        return strongest, box


class Browser:
    """One headless Chromium with a fresh profile. Every request the pages
    make and every console message is read from Chromium's own logs."""

    ARGUMENTS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1280,1024", "--force-device-scale-factor=1",
                 "--hide-scrollbars",
                 # Nothing outside this machine's loopback resolves.
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]

    def __init__(self, profile):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.remote.remote_connection import RemoteConnection

        RemoteConnection.set_timeout(COMMAND_TIMEOUT)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in self.ARGUMENTS + [f"--user-data-dir={profile}"]:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        # An explicit driver: selenium never looks for or fetches one.
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_page_load_timeout(WAIT)
        self.driver.set_script_timeout(WAIT)
        self.events, self.messages = [], []
        self.driver.get("about:blank")

    def open(self, url):
        """Loads `url`; the requests and messages recorded from here on are
        this page's."""
        self.driver.get_log("performance")
        self.driver.get_log("browser")
        self.events, self.messages = [], []
        self.driver.get(url)
        self.wait_for("return document.readyState === 'complete'")

    def wait_for(self, script, *args):
        """Runs `script` until it returns something true, at most WAIT s."""
        deadline = time.monotonic() + WAIT
        while True:
            result = self.driver.execute_script(script, *args)
            if result:
                return result
            if time.monotonic() > deadline:
                raise AssertionError(f"not true after {WAIT} s: {script}")
            time.sleep(0.05)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def _read_logs(self):
        for entry in self.driver.get_log("performance"):
            self.events.append(json.loads(entry["message"])["message"])
        self.messages += self.driver.get_log("browser")

    @staticmethod
    def browsers_own(url):
        """Whether the browser asks for `url` by itself: its chrome:// pages
        (its start page may still be loading), served from inside it and
        which no web page can ask for, and a site's /favicon.ico, which it
        fetches when it likes where the page's policy lets images load."""
        return url.startswith("chrome://") or urllib.parse.urlsplit(url).path == "/favicon.ico"

    def requests(self):
        """The URL of every request made since open(), in order, but for
        the browser's own."""
        self._read_logs()
        urls = [event["params"]["request"]["url"] for event in self.events
                if event["method"] == "Network.requestWillBeSent"]
        return [url for url in urls if not self.browsers_own(url)]

    def statuses(self):
        """{url: HTTP status} of every response since open(), but for the
        browser's own requests."""
        self._read_logs()
        return {event["params"]["response"]["url"]: event["params"]["response"]["status"]
                for event in self.events if event["method"] == "Network.responseReceived"
                and not self.browsers_own(event["params"]["response"]["url"])}

    def console(self, level="SEVERE"):
        """The console and network messages of `level` since open(), but
        for those about the browser's own requests."""
        self._read_logs()
        return [message["message"] for message in self.messages if message["level"] == level
                and not self.browsers_own(message["message"].split(" ", 1)[0])]

    def shot(self, element):
        return Shot(element.screenshot_as_png)

    def quit(self):
        self.driver.quit()


@pytest.fixture(scope="session")
def browser():
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.access(path, os.X_OK):
            pytest.fail(f"{path} is missing: scripts/setup.sh installs chromium and chromium-driver")
    # The driver is reached on 127.0.0.1: no proxy may stand in between.
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        os.environ.pop(name, None)
    profile = tempfile.mkdtemp(prefix="glyphora-chromium-")
    try:
        session = Browser(profile)
        try:
            yield session
        finally:
            session.quit()
    finally:
        shutil.rmtree(profile, ignore_errors=True)

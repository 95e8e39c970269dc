"""The browser program in a real browser, through web/driver.js: Debian's Chromium (Playwright),
Firefox ESR (WebDriver BiDi) or WebKitGTK's MiniBrowser (WebDriver), named in SORVANTA_WEB_ENGINE.

One run takes the page one way, named in SORVANTA_WEB_RUN as three words:
  file|http          the single HTML file opened from disk (SORVANTA_WEB_HTML), or the files
                     of the zip (SORVANTA_WEB_ZIP) served on 127.0.0.1 by Python's http.server
                     (a server of each scenario's own, so that no scenario inherits another's
                     service worker or storage)
  download|picker    saving through a download (no save dialog, as in Firefox and Safari), or
                     through the save dialog, played by a stand-in that collects what is written
  desktop|phone      a 1280 x 800 window, or a phone's 360 x 740 screen (touch, 2x pixels)
What the page saves lands in the scenario's folder under the name it was given, so the
scenarios check the written bytes as they do on the desktop. Every scenario fails when the
page asks for anything that is not its own (the file itself, or the local server). A scenario
that cannot mean anything in this run, or needs what this engine's driver cannot do, is
skipped by name with the reason (skip_reason).
"""

import atexit
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import zipfile

import page_steps
from driver import Dialog, Driver, WindowInfo
from steps import EXPECTED_WINDOW

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTHS = {"desktop": (1280, 800), "phone": (360, 740)}
# How long driver.js may take to answer one request before it is taken as hung: well above what
# any step takes on a loaded machine. A request that waits for something itself (a dialog, the
# page going idle) has its own wait on top.
ANSWER_LIMIT = float(os.environ.get("SORVANTA_WEB_ANSWER_LIMIT", "60"))

# Each engine: its browser (and the Debian package that brings it), the npm module that drives
# it, and the ways of saving and screens it has. Only Chromium has a save dialog for pages
# (showSaveFilePicker); WebKitGTK's MiniBrowser keeps a window no narrower than 447 px, so it
# has no phone's screen.
ENGINES = {
    "chromium": {"executable": os.environ.get("SORVANTA_CHROMIUM", "/usr/bin/chromium"), "package": "chromium",
                 "module": "playwright-core", "saves": ("download", "picker"), "widths": ("desktop", "phone")},
    "firefox": {"executable": os.environ.get("SORVANTA_FIREFOX", "/usr/bin/firefox-esr"), "package": "firefox-esr",
                "module": "puppeteer-core", "saves": ("download",), "widths": ("desktop", "phone")},
    "webkit": {"executable": os.environ.get("SORVANTA_WEBKIT_DRIVER", "/usr/bin/WebKitWebDriver"),
               "package": "webkit2gtk-driver", "module": None, "saves": ("download",), "widths": ("desktop",)},
}

# Why a scenario narrowed to some runs (its "web") means nothing in another.
RUN_REASONS = {
    ("save", "picker"): "saves through the browser's save dialog; this run saves by download",
    ("save", "download"): "saves by download; this run saves through the save dialog",
    ("origin", "http"): "needs the page served (a server, its service worker); this run opens it from disk",
    ("origin", "file"): "needs the page opened from disk; this run serves it",
    ("width", "desktop"): "needs a desktop's screen; this run has a phone's",
    ("width", "phone"): "needs a phone's screen; this run has a desktop's",
}

# What a browser engine's driver cannot do, by step, and why. A scenario with such a step is
# skipped by name in that engine only (and runs in the others), unless its own "skip" says why.
_NO_PICKER = ("WebKit's WebDriver cancels every file picker a page opens, and hands files only to the input "
              "itself: no pick through the picker as a person makes it")
ENGINE_CANNOT = {
    "webkit": {step: _NO_PICKER for step in ("open", "open_cancel", "cancel_file", "press_open", "choose")},
    "firefox": {"choose_late": "Firefox opens no second file picker while one waits, so a picker the person leaves is "
                               "closed, and no file comes from it later"},
}


class WebDriver(Driver):
    steps = page_steps.STEPS

    def __init__(self, out):
        self.out = out
        words = os.environ.get("SORVANTA_WEB_RUN", "file download desktop").split()
        if len(words) != 3 or words[0] not in ("file", "http") or words[1] not in ("download", "picker") \
                or words[2] not in WIDTHS:
            raise SystemExit(f"SORVANTA_WEB_RUN={' '.join(words)!r}: expected file|http download|picker desktop|phone")
        self.origin, self.save, self.width = words
        self.engine = os.environ.get("SORVANTA_WEB_ENGINE", "chromium")
        if self.engine not in ENGINES:
            raise SystemExit(f"SORVANTA_WEB_ENGINE={self.engine!r}: expected one of {', '.join(ENGINES)}")
        traits = ENGINES[self.engine]
        if self.save not in traits["saves"] or self.width not in traits["widths"]:
            raise SystemExit(f"{self.engine} has no run {' '.join(words)}: it saves by {'|'.join(traits['saves'])}, "
                             f"on {'|'.join(traits['widths'])} screens")
        if not os.path.exists(traits["executable"]):
            raise SystemExit(f"no {self.engine} at {traits['executable']}: install Debian's package {traits['package']}")
        self.html = os.environ.get("SORVANTA_WEB_HTML", "")
        self.zip = os.environ.get("SORVANTA_WEB_ZIP", "")
        wanted = self.html if self.origin == "file" else self.zip
        if not wanted or not os.path.isfile(wanted):
            raise SystemExit(f"the page to test is missing: "
                             f"{'SORVANTA_WEB_HTML' if self.origin == 'file' else 'SORVANTA_WEB_ZIP'}={wanted!r}")
        if traits["module"]:
            modules = os.path.join(HERE, "web", "node_modules", traits["module"])
            if not os.path.isdir(modules):
                raise SystemExit(f"{modules} is missing: run ./scripts/test, or `npm ci` in tests/e2e/web")
        self.node_command = shutil.which("node")
        if not self.node_command:
            raise SystemExit("no `node` command: install Debian's nodejs")
        self.node = None
        self.ids = 0
        self.server = None
        self.site = None
        self.broken_site = None
        self.broken_server = None
        self.url = None
        self.scratch = tempfile.mkdtemp(prefix=f"sorvanta-{self.engine}-")
        self.workdir = None
        atexit.register(self.close)

    # -- talking to driver.js -------------------------------------------------------------

    def launch(self):
        """A new driver.js and browser, at the first scenario's start (a listing starts none).
        Each request has a time limit; one that is not answered in time ends that driver.js,
        fails the scenario, and the next scenario starts a new one."""
        self.node = subprocess.Popen([self.node_command, os.path.join(HERE, "web", "driver.js")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, encoding="utf-8",
                                     bufsize=1, start_new_session=True)
        self.answers = queue.Queue()
        threading.Thread(target=self._read_answers, args=(self.node.stdout, self.answers), daemon=True).start()
        # A browser's first start on a loaded machine takes a while: its own limit on top.
        self.version = self.call("launch", timeout=120, engine=self.engine, executable=ENGINES[self.engine]["executable"],
                                 caption=EXPECTED_WINDOW["title"], scratch=self.scratch, phone=self.width == "phone")

    @staticmethod
    def _read_answers(stream, answers):
        for line in stream:
            answers.put(line)
        answers.put(None)

    def call(self, op, **args):
        if self.node is None or self.node.poll() is not None:
            raise RuntimeError(f"driver.js is not running (it ended with status "
                               f"{None if self.node is None else self.node.returncode}) for {op}")
        self.ids += 1
        self.node.stdin.write(json.dumps({"id": self.ids, "op": op, "args": args}) + "\n")
        self.node.stdin.flush()
        limit = ANSWER_LIMIT + float(args.get("timeout") or 0)
        try:
            line = self.answers.get(timeout=limit)
        except queue.Empty:
            self.end_driver()
            raise AssertionError(f"{op}: the browser driver gave no answer in {limit:.0f} s (taken as hung: "
                                 f"it and its browser were ended, the next scenario starts new ones)") from None
        if line is None:
            raise RuntimeError(f"driver.js ended (status {self.node.wait()}) during {op}")
        answer = json.loads(line)
        if answer["id"] != self.ids:
            raise RuntimeError(f"driver.js answered request {answer['id']} while {self.ids} ({op}) was asked")
        if not answer["ok"]:
            raise AssertionError(f"{op}: {answer['error']}")
        return answer["value"]

    def end_driver(self):
        """Ends a driver.js that no longer answers: asked first (Playwright then closes its
        browser), then killed with everything it started."""
        for sig, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
            try:
                os.killpg(self.node.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.node.wait(timeout=wait)
                break
            except subprocess.TimeoutExpired:
                continue
        for stream in (self.node.stdin, self.node.stdout):
            try:
                stream.close()
            except OSError:
                pass

    def close(self):
        if self.node is not None and self.node.poll() is None:
            try:
                self.call("close")
            except (AssertionError, RuntimeError, BrokenPipeError):
                pass
            try:
                self.node.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.end_driver()
        self.stop_server()
        for folder in (self.site, self.broken_site, self.scratch):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    # -- where the page comes from ----------------------------------------------------------

    def page_url(self):
        if self.origin == "file":
            return "file://" + os.path.abspath(self.html)
        if self.site is None:
            self.site = tempfile.mkdtemp(prefix="sorvanta-site-")
            with zipfile.ZipFile(self.zip) as z:
                z.extractall(self.site)
        self.stop_server()
        self.server, self.url = self.serve(self.site)
        return f"{self.url}/{self.site_index(self.site)}"

    @staticmethod
    def site_index(site):
        """The page inside the zip: index.html, at its top or in its one folder."""
        for folder, _, files in os.walk(site):
            if "index.html" in files:
                return os.path.relpath(os.path.join(folder, "index.html"), site).replace(os.sep, "/")
        htmls = [os.path.relpath(os.path.join(f, n), site) for f, _, ns in os.walk(site)
                 for n in ns if n.endswith(".html")]
        if len(htmls) != 1:
            raise AssertionError(f"the zip holds no index.html and {len(htmls)} other pages: {htmls}")
        return htmls[0].replace(os.sep, "/")

    @staticmethod
    def serve(site):
        """A server of the folder on 127.0.0.1, on a port of its own (so an origin of its own)."""
        server = subprocess.Popen(["python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
                                  cwd=site, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = server.stdout.readline()
        match = re.search(r"port (\d+)", line)
        if not match:
            server.kill()
            raise AssertionError(f"http.server did not start: {line!r}")
        # Its request log would fill the pipe: read it away.
        threading.Thread(target=lambda: [None for _ in server.stdout], daemon=True).start()
        return server, f"http://127.0.0.1:{match.group(1)}"

    def stop_server(self):
        for server in (self.server, self.broken_server):
            if server and server.poll() is None:
                server.terminate()
                server.wait(timeout=10)
        self.server = self.broken_server = None

    def broken_url(self):
        """The zip's files without the program's script, served at an origin of their own."""
        if self.broken_site is None:
            self.broken_site = tempfile.mkdtemp(prefix="sorvanta-broken-")
            with zipfile.ZipFile(self.zip) as z:
                z.extractall(self.broken_site)
            for folder, _, files in os.walk(self.broken_site):
                if "sorvanta.js" in files:
                    os.remove(os.path.join(folder, "sorvanta.js"))
        if self.broken_server is None or self.broken_server.poll() is not None:
            self.broken_server, url = self.serve(self.broken_site)
            self.broken_url_base = url
        return f"{self.broken_url_base}/{self.site_index(self.broken_site)}"

    # -- the Driver interface ---------------------------------------------------------------

    def skip_reason(self, scenario):
        """Why the scenario is not run here (it means nothing in this run: it needs the save
        dialog, or a server; or this engine's driver cannot do one of its steps), or None."""
        for key, value in scenario.get("web", {}).items():
            if getattr(self, key) != value:
                return RUN_REASONS.get((key, value), f"needs {key} {value}")
        said = scenario.get("skip", {}).get(self.engine)
        if said:
            return said
        cannot = ENGINE_CANNOT.get(self.engine, {})
        step = next((step[0] for step in scenario["steps"] if step[0] in cannot), None)
        return f"its step {step!r}: {cannot[step]}" if step else None

    def start(self, workdir, args=(), scale=1):
        if args or scale != 1:
            raise AssertionError("a page takes no command line and no screen scale")
        self.workdir = workdir
        if self.node is None:
            try:
                self.launch()
            except (AssertionError, RuntimeError) as e:   # no browser to run any scenario in
                raise SystemExit(f"the browser did not start: {e}") from None
        elif self.node.poll() is not None:   # ended after a request that hung
            self.launch()
        width, height = WIDTHS[self.width]
        self.screen = (width, height)
        self.call("start", timeout=60, url=self.page_url(), workdir=workdir, width=width, height=height,
                  phone=self.width == "phone", save=self.save)

    def stop(self):
        if self.node is None or self.node.poll() is not None:   # none yet, or a request hung and ended it
            return None
        problems = self.call("stop")
        return "; ".join(problems) if problems else None

    def window_info(self):
        info = self.call("windowInfo")
        client = info["client"]
        buttons = {c["text"] for c in self.call("layout")["controls"] if c["kind"] == "button"}
        return WindowInfo(title=info["caption"] or "", client_size=(round(client["width"]), round(client["height"])),
                          position=(round(info["frame"]["x"]), round(info["frame"]["y"])), resizable=False,
                          has_minimize=any("inimi" in b for b in buttons), has_maximize=any("aximi" in b for b in buttons))

    def click(self, button):
        self.call("click", name=button)

    def set_text(self, box, text):
        self.call("setText", box=box, text=text)

    def get_text(self, box):
        return self.call("getText", box=box)

    def dialog(self, timeout=30.0):
        shown = self.call("dialog", timeout=timeout)
        if shown is None:
            return None
        return Dialog(kind=shown["kind"], caption=shown["caption"], text=shown["text"], buttons=shown["buttons"],
                      icon=shown["icon"])

    def idle(self):
        self.call("idle", timeout=30)

    def settled_dialog(self):
        shown = self.call("idle", timeout=30)["dialog"]
        return None if shown is None else Dialog(kind=shown["kind"], caption=shown["caption"], text=shown["text"],
                                                  buttons=shown["buttons"], icon=shown["icon"])

    def press(self, label):
        self.call("press", label=label)

    def choose_file(self, path):
        self.call("chooseFile", file=path)

    def cancel_file_dialog(self):
        self.call("cancelFileDialog")

    def press_key(self, key):
        self.call("pressKey", key=key)

    def layout(self):
        return self.call("layout")["controls"]

    def focused(self):
        return self.call("focused")

    def screenshot(self, path):
        self.call("screenshot", file=path, what="window")

    def picture(self, path):
        self.call("picture", file=path)

    def drop(self, paths):
        self.call("drop", files=list(paths))

    def running(self):
        return self.call("running")

    def shown_path(self, path):
        """A browser gives the page a file's name, never its folder."""
        return os.path.basename(path)

    # -- the page's screen, for its own steps (page_steps.py) --------------------------------

    def resize(self, width, height):
        """The screen (the page's viewport) made that size."""
        self.call("resize", width=width, height=height)
        self.screen = (width, height)

    def fits(self):
        """Whether the window fits the screen's width at its designed size (with its border and
        the page's margin of 8 px a side); below that the page lays it out for touch."""
        return self.screen[0] >= EXPECTED_WINDOW["client_size"][0] + 2 + 16

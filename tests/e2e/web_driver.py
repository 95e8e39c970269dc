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
import time
import zipfile

from driver import Dialog, Driver, WindowInfo

HERE = os.path.dirname(os.path.abspath(__file__))
FORM_SIZE = (571, 279)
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


class WebDriver(Driver):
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
        self.exit_problem = None
        self.workdir = None
        atexit.register(self.close)
        self.launch()

    # -- talking to driver.js -------------------------------------------------------------

    def launch(self):
        """A new driver.js and browser. Each request has a time limit; one that is not answered
        in time ends that driver.js, fails the scenario, and the next scenario starts a new one."""
        self.node = subprocess.Popen([self.node_command, os.path.join(HERE, "web", "driver.js")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, encoding="utf-8",
                                     bufsize=1, start_new_session=True)
        self.answers = queue.Queue()
        threading.Thread(target=self._read_answers, args=(self.node.stdout, self.answers), daemon=True).start()
        from run_e2e import EXPECTED_WINDOW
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
        return scenario.get("skip", {}).get(self.engine)

    def start(self, workdir, args=(), scale=1):
        if args or scale != 1:
            raise AssertionError("a page takes no command line and no screen scale")
        self.workdir = workdir
        self.exit_problem = None
        if self.node.poll() is not None:   # ended after a request that hung
            self.launch()
        width, height = WIDTHS[self.width]
        self.screen = (width, height)
        self.call("start", timeout=60, url=self.page_url(), workdir=workdir, width=width, height=height,
                  phone=self.width == "phone", save=self.save)

    def stop(self):
        if self.node.poll() is not None:   # a request hung and ended it: that is the scenario's failure
            self.exit_problem = None
            return
        problems = self.call("stop")
        self.exit_problem = "; ".join(problems) if problems else None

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

    # -- steps that only a page has (run_e2e.py calls step_<name>) -------------------------

    def fits(self):
        """Whether the window fits the screen's width at its designed size (with its border and
        the page's margin of 8 px a side); below that the page lays it out for touch."""
        return self.screen[0] >= FORM_SIZE[0] + 2 + 16

    def step_screen(self, run, width, height):
        """The screen (the page's viewport) becomes that size."""
        self.call("resize", width=width, height=height)
        self.screen = (width, height)

    def step_page_window(self, run):
        """Where the window fits: at the form's size, centred. On a narrower screen: at the top
        of the page, across its width. Either way nothing scrolls sideways and zoom works."""
        info = self.call("windowInfo")
        page, frame, client = info["page"], info["frame"], info["client"]
        run.expect(info["caption"] is not None, "the title bar does not show the caption")
        width, height = self.screen
        run.expect(page["width"] == width, f"the page is laid out {page['width']} px wide on a {width} px screen "
                                           f"(viewport {page['viewport']!r})")
        run.expect(page["scrollWidth"] <= page["width"], f"the page scrolls sideways: {page['scrollWidth']} px wide")
        run.expect(frame["x"] >= 0 and frame["x"] + frame["width"] <= page["width"] + 0.5,
                   f"the window {frame} does not fit the page's width {page['width']}")
        if self.fits():
            run.expect((round(client["width"], 1), round(client["height"], 1)) == FORM_SIZE,
                       f"the client area is {client['width']} x {client['height']}, expected {FORM_SIZE}")
            centre = frame["x"] + frame["width"] / 2
            run.expect(abs(centre - page["width"] / 2) <= 1.5, f"the window {frame} is not centred across {page['width']}")
            if frame["height"] <= page["height"]:
                middle = frame["y"] + frame["height"] / 2
                run.expect(frame["y"] >= 0 and abs(middle - page["height"] / 2) <= 1.5,
                           f"the window {frame} is not centred down the page's {page['height']} px")
        else:
            across = page["clientWidth"]   # the screen's width, less a scroll bar that takes room
            run.expect(abs(frame["y"]) <= 0.5 and abs(frame["x"]) <= 0.5 and abs(frame["width"] - across) <= 0.5,
                       f"the window {frame} is not at the top of the page, across its {across} px")
        viewport = page["viewport"] or ""
        run.expect(not re.search(r"user-scalable\s*=\s*(no|0)", viewport), f"zoom is turned off: {viewport!r}")
        most = re.search(r"maximum-scale\s*=\s*([\d.]+)", viewport)
        run.expect(not most or float(most.group(1)) >= 2, f"zoom is held below 2x: {viewport!r}")

    def step_fitted_layout(self, run):
        """Where the window fits: every control at its designed place, nothing cut off or
        overlapping. On a narrower screen: laid out for touch (see check_touch_layout)."""
        if self.fits():
            from run_e2e import check_layout
            found = self.call("layout")
            check_layout(found["controls"], found["client"], 1)
        else:
            self.check_touch_layout(run)

    def check_touch_layout(self, run):
        """The same controls for touch: one below another, in the form's tab order with each label
        just above its box, then the form's text in its order, then the picture; the boxes and
        buttons across the page's width; buttons at least 44 x 44 px and boxes 44 px high (a
        finger's size); text at least 14 px; everything inside the width; nothing overlapping."""
        from run_e2e import EXPECTED_LAYOUT
        seen = self.call("looks")
        width = seen["page"]["clientWidth"]
        controls = seen["controls"]
        run.expect(seen["page"]["scrollWidth"] <= width, f"the page scrolls sideways: {seen['page']['scrollWidth']} px wide")
        shown = lambda c: f"{c['kind']} {c['text'][:24]!r} {[round(v, 1) for v in c['rect']]}"
        for c in controls:
            x, y, w, h = c["rect"]
            run.expect(x >= -0.5 and x + w <= width + 0.5, f"{shown(c)} reaches out of the {width} px page")
            if c["kind"] == "button":
                run.expect(w >= 44 and h >= 44, f"{shown(c)} is smaller than 44 x 44 px")
            if c["kind"] == "box":
                run.expect(h >= 44, f"{shown(c)} is less than 44 px high")
            if c["kind"] != "picture":
                run.expect(c["font"] >= 14, f"{shown(c)} has text of {c['font']} px")
        labelled = ["Input:", "Output:"]
        text = [t for kind, t, *_ in EXPECTED_LAYOUT if kind == "label" and t not in labelled]
        expected = [("label", "Input:"), ("box", "Input:"), ("label", "Output:"), ("box", "Output:"),
                    ("button", "Open"), ("button", "Chang")] + [("label", t) for t in text] + [("picture", "")]
        down = sorted(controls, key=lambda c: (round(c["rect"][1], 1), c["rect"][0]))
        run.expect([(c["kind"], c["text"]) for c in down] == expected,
                   f"from the top down: {[(c['kind'], c['text'][:16]) for c in down]}")
        wide = [c for c in controls if c["kind"] in ("box", "button")]
        run.expect(all(abs(c["rect"][0] - wide[0]["rect"][0]) <= 0.5 and abs(c["rect"][2] - wide[0]["rect"][2]) <= 0.5
                       and c["rect"][2] >= width - 48 for c in wide),
                   f"the boxes and buttons are not all across the {width} px page: {[shown(c) for c in wide]}")
        for name in labelled:
            label = next(c for c in controls if c["kind"] == "label" and c["text"] == name)
            box = next(c for c in controls if c["kind"] == "box" and c["text"] == name)
            gap = box["rect"][1] - (label["rect"][1] + label["rect"][3])
            run.expect(0 <= gap <= 16, f"{shown(label)} is not just above its box {shown(box)}")
        lines = [c for c in controls if c["kind"] == "label" and c["text"] not in labelled]
        for i, a in enumerate(controls):
            for b in controls[i + 1:]:
                if a in lines and b in lines:
                    continue   # lines of one paragraph share their line boxes
                ax, ay, aw, ah = a["rect"]
                bx, by, bw, bh = b["rect"]
                run.expect(not (ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah),
                           f"{shown(a)} overlaps {shown(b)}")

    def step_tap(self, run, name):
        """A tap of a finger on the window's button."""
        self.call("tap", name=name)

    def step_tap_message(self, run, text):
        """A message box with that text and one button, OK, big enough for a finger; tapped."""
        shown = self.dialog()
        run.expect(shown is not None and shown.kind == "message" and shown.text == text and shown.buttons == ["OK"],
                   f"expected the message {text!r}, got {shown}")
        size = self.call("tapInDialog", label="OK")
        run.expect(size["width"] >= 44 and size["height"] >= 44,
                   f"the message box's OK is {size['width']} x {size['height']} px, less than 44 x 44")

    def step_page_screenshot(self, run):
        """docs/web-window.png at desktop (the window), docs/web-phone.png on a phone (the whole page)."""
        name = "web-window" if self.width == "desktop" else "web-phone"
        target = os.path.join(self.out, name + ".png")
        self.call("screenshot", file=target, what="window" if self.width == "desktop" else "page")
        run.expect(os.path.getsize(target) > 0, "empty screenshot")

    def step_press_open(self, run, how="click"):
        """Open clicked (or tapped); the file picker is then open."""
        self.call(how, name="Open")
        shown = self.dialog()
        run.expect(shown is not None and shown.kind == "file", f"expected the file picker, got {shown}")

    def step_choose(self, run, name):
        self.choose_file(run.path(name))

    def step_type_output(self, run, text):
        """Types into the Output box exactly this text ("" empties it)."""
        self.set_text("Output", text)

    def step_blocked(self, run):
        """While a dialog or the file picker is open, clicks on the window's buttons reach nothing
        (the first ends a pick that the browser never answered, and reaches nothing either)."""
        before = self.call("saves")
        shown = self.dialog(timeout=0)
        run.expect(shown is not None, "nothing is open over the window")
        boxes = (self.get_text("Input"), self.get_text("Output"))
        for name in ("Open", "Chang"):
            self.call("clickThrough", name=name)
        self.call("frames")
        after = self.call("saves")
        run.expect(after == before, f"a click reached the window: before {before}, after {after}")
        run.expect(self.dialog(timeout=0) == shown, f"{shown} became {self.dialog(timeout=0)}")
        run.expect((self.get_text("Input"), self.get_text("Output")) == boxes, "a click changed the boxes")

    def step_focus_in_dialog(self, run):
        """The dialog has the focus once shown, and Tab never takes it to the window behind
        (it may pass through the browser's own bar, which the page sees as the body)."""
        shown = self.dialog()
        run.expect(shown is not None and shown.kind == "message", f"expected a message box, got {shown}")
        where = self.call("focusInDialog", presses=3)
        run.expect(where[0].startswith("dialog:") and all(w.startswith("dialog:") or w == "outside:body" for w in where),
                   f"the focus went {where}")

    def step_dismiss(self, run, text, key):
        """A message box with that text; the key closes it."""
        shown = self.dialog()
        run.expect(shown is not None and shown.kind == "message" and shown.text == text,
                   f"expected the message {text!r}, got {shown}")
        self.press_key(key)
        run.expect(self.settled_dialog() is None, f"{key} left a dialog open")

    def step_picker(self, run, mode):
        """How the stand-in save dialog answers: "accept" the offered name, "abort" (the person
        cancels), "fail" (writing fails, as on a full disk)."""
        self.call("pickerMode", mode=mode)

    def step_offered(self, run, *names):
        """The names the page offered the browser for saving, from the start, in order."""
        saves = self.call("saves")
        got = saves["offered"] if self.save == "picker" else saves["downloads"]
        run.expect(got == list(names), f"the page offered {got} for saving, expected {list(names)}")

    def step_read_at_most(self, run, size):
        """The page read no more than that many bytes of a file in one go (and read something)."""
        reads = self.call("reads")
        run.expect(reads["count"] > 0, "the page read nothing of the file")
        run.expect(reads["largest"] <= size, f"the page read {reads['largest']} bytes of a file at once, "
                                             f"more than {size}")

    def step_hold(self, run, what):
        """From now on the page's reads of a file ("reads") or its writes through the save
        dialog ("saves") wait until the step release lets them go."""
        self.call("hold", what=what)

    def step_held(self, run, what):
        """The page is held in a read or a save: its window is inert and says it is busy (an
        inert window is left out of what a screen reader is offered), a "nothing happens" wait
        does not end, and a click on either button reaches nothing."""
        state = self.call("held", what=what, timeout=120)
        run.expect(state["inert"] and state["busy"] == "true",
                   f"the window, held in a {what[:-1]}, is {'inert' if state['inert'] else 'not inert'} "
                   f"with aria-busy {state['busy']!r}")
        run.expect(state["offered"] == 0, f"a screen reader is still offered the busy window ({state['offered']} found)")
        try:
            self.call("idle", timeout=1)
        except AssertionError as e:
            run.expect("takes no input" in str(e), f"the idle wait failed otherwise: {e}")
        else:
            raise AssertionError(f"a \"nothing happens\" wait ended while the page was held in a {what[:-1]}")
        before = self.call("saves")
        for name in ("Open", "Chang"):
            self.call("clickThrough", name=name)
        self.call("frames")
        after = self.call("saves")
        run.expect(after == before, f"a click reached the busy window: before {before}, after {after}")

    def step_release(self, run, what):
        self.call("release", what=what)

    def step_free(self, run):
        """The window takes input again and no longer says it is busy, to a screen reader too.
        Waited for: a message box closes at the click on its button, and the program takes the
        answer, and frees the window, at the dialog's close event, a moment later."""
        self.call("idle", timeout=30)
        state = self.call("windowState")
        run.expect(not state["inert"] and state["busy"] is None,
                   f"the window is {'inert' if state['inert'] else 'not inert'} with aria-busy {state['busy']!r}")
        run.expect(state["offered"] == 1, f"a screen reader is offered {state['offered']} windows, not the one")

    def step_start_held(self, run):
        """The page again, its program held before it starts: the window the build drew is shown
        and says it is busy, yet is not inert (a click on it is held for the program, not lost),
        and a screen reader is offered it."""
        shown = self.call("startHeld")
        state = shown["state"]
        run.expect(not state["inert"] and state["busy"] == "true",
                   f"before the program is up the window is {'inert' if state['inert'] else 'not inert'} "
                   f"with aria-busy {state['busy']!r}")
        run.expect(state["offered"] == 1, f"a screen reader is offered {state['offered']} windows, not the one")
        self.drawn = shown["elements"]

    def step_start_without(self, run, what):
        """The page again, in a browser that has no `what` (a global the page uses where there is
        one): the window comes up all the same."""
        shown = self.call("startWithout", timeout=120, what=what)
        run.expect(shown["missing"], f"the page still has {what}: the driver could not take it away")

    def step_taken_over(self, run):
        """The program is up and has taken over the window the build drew: the same elements, in
        the same order, with the same ids, attributes, places and text."""
        self.call("idle", timeout=60)
        now = self.call("windowElements")
        for i, (was, became) in enumerate(zip(self.drawn, now)):
            run.expect(was == became, f"element {i} of the window was drawn as {was!r}, the program has {became!r}")
        run.expect(len(self.drawn) == len(now), f"the window was drawn with {len(self.drawn)} elements, "
                                                f"the program has {len(now)}")

    def step_waits_for_pick(self, run):
        """The program comes up and waits for the pick begun before it was up: the window becomes inert."""
        deadline = time.monotonic() + 60
        while not self.call("windowState")["inert"]:
            run.expect(time.monotonic() < deadline, "the program never came to wait for the pick begun before it was up")
            time.sleep(0.05)

    def step_pickers_opened(self, run, count):
        """So many file pickers were opened since the page was opened."""
        opened = self.call("saves")["choosers"]
        run.expect(opened == count, f"{opened} file pickers were opened, expected {count}")

    def step_without_cancel_event(self, run):
        """The page again, in a browser that fires no `cancel` on a file input."""
        self.call("withoutCancelEvent")

    def step_busy(self, run):
        """The program waits: the window is inert and says it is busy."""
        state = self.call("windowState")
        run.expect(state["inert"] and state["busy"] == "true",
                   f"the window is {'inert' if state['inert'] else 'not inert'} with aria-busy {state['busy']!r}")

    def step_click_beside(self, run):
        """A click on the page beside the window."""
        self.call("clickBeside")

    def step_focus_back(self, run):
        """The person leaves the file picker: the page gets the focus back (and no file, yet)."""
        self.call("focusBack")

    def step_focus_then_choose(self, run, name):
        """The page gets the focus back from the file picker, and then the file chosen."""
        self.call("focusThenChoose", file=run.path(name))

    def step_choose_late(self, run, name):
        """The file chosen in a picker that the page had taken as closed."""
        self.call("lateChoose", file=run.path(name))

    def step_throw_in_page(self, run, message):
        """An error that a script of the page throws and nothing catches (it is then no error
        of the scenario's)."""
        self.call("throwInPage", message=message)

    def step_start_fails(self, run, how, words):
        """The page opened again in a browser that cannot run it ("no-wasm": no WebAssembly;
        "no-script": the server fails the program's script): it says so in words, as an alert,
        and shows no window."""
        shown = self.call("startBroken", how=how, url=self.broken_url() if how == "no-script" else None)
        run.expect(shown["alert"] is not None and shown["alert"].startswith(words),
                   f"the page shows {shown['alert']!r} as an alert, expected {words!r}...")
        run.expect(not shown["window"], "a window is shown as well")

    def step_status_says(self, run, words):
        """The page's status line, shown as an alert, says this."""
        status = self.call("statusLine")
        run.expect(status["role"] == "alert" and (status["text"] or "").startswith(words),
                   f"the status line says {status['text']!r} as {status['role']!r}, expected {words!r}... as an alert")

    def step_offline(self, run):
        """Served: the service worker controls the page; with the server gone, the page still comes up."""
        worker = self.call("serviceWorker")
        run.expect(worker.get("ready") and worker.get("controlled"), f"no service worker controls the page: {worker}")
        run.expect(worker["script"].startswith(self.url + "/"), f"the service worker is {worker['script']}")
        self.stop_server()   # the next scenario starts another
        self.call("reload")

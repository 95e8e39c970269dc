#!/usr/bin/env python3
"""Runs every scenario of scenarios.py against the real program through one driver.

  run_e2e.py --driver gtk|win32 [--only NAME] [--out DIR] [--times]

Prints one line per scenario and a closing "N passed, M failed, K skipped" line; the exit
code is non-zero when any scenario failed. A scenario of this driver's that it cannot run here
(its skip_reason) is printed as SKIP with the reason and counted, never left out in silence.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_session import SCREEN_SIZE, screen_size  # noqa: E402
from form_layout import expected_layout  # noqa: E402
from scenarios import SCENARIOS  # noqa: E402

FOCUS_TIMEOUT = 60.0   # seconds, at most, for the focus to come to rest (a busy machine)
ANIMATION_TIMEOUT = 60.0   # seconds, at most, of watching the picture for a change

# The caption names the version the program was built as: CTest gives it to every run.
VERSION = os.environ.get("SORVANTA_VERSION", "")
if not VERSION:
    raise SystemExit("SORVANTA_VERSION is not set: run the scenarios through ctest in a build folder "
                     "(ctest -R e2e_), which gives them the version the program was built as")
EXPECTED_WINDOW = {"title": f"Sorvanta - {VERSION}", "client_size": (571, 279), "position": (550, 312)}

# kind, text, left, top, and the size where the window fixes it (labels size to their text),
# as the form description gives them.
EXPECTED_LAYOUT = expected_layout()


def check_layout(controls, client_size=None, scale=1):
    """Every control where the layout puts it (at a scale that much larger, a pixel or
    two of rounding aside), none reaching out of the window, none overlapping another."""
    slack = 0 if scale == 1 else 2 * scale
    remaining = list(controls)
    for kind, text, left, top, size in EXPECTED_LAYOUT:
        want = (left * scale, top * scale)
        match = [c for c in remaining if c["kind"] == kind and c["text"] == text
                 and abs(c["rect"][0] - want[0]) <= slack and abs(c["rect"][1] - want[1]) <= slack]
        if not match:
            raise AssertionError(f"no {kind} {text!r} at about {want}; found "
                                 f"{[(c['kind'], c['text'][:20], tuple(c['rect'])) for c in controls]}")
        if size and any(abs(got - w * scale) > slack for got, w in zip(match[0]["rect"][2:], size)):
            raise AssertionError(f"{kind} {text!r} is {tuple(match[0]['rect'][2:])}, expected about "
                                 f"{tuple(w * scale for w in size)}")
        remaining.remove(match[0])
    if remaining:
        raise AssertionError(f"controls beyond the layout: {remaining}")
    if client_size is None:
        client_size = EXPECTED_WINDOW["client_size"]
    width, height = client_size
    if abs(width - 571 * scale) > slack or abs(height - 279 * scale) > slack:
        raise AssertionError(f"client area {client_size}, expected about {(571 * scale, 279 * scale)}")
    for i, a in enumerate(controls):
        ax, ay, aw, ah = a["rect"]
        if ax < 0 or ay < 0 or ax + aw > width or ay + ah > height:
            raise AssertionError(f"{a['text'][:20] or a['kind']!r} {a['rect']} reaches out of the window {client_size}")
        for b in controls[i + 1:]:
            bx, by, bw, bh = b["rect"]
            if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                raise AssertionError(f"{a['text'][:20] or a['kind']!r} {a['rect']} overlaps "
                                     f"{b['text'][:20] or b['kind']!r} {b['rect']}")


def make_driver(name, out):
    if name == "gtk":
        from gtk_driver import GtkDriver
        return GtkDriver()
    if name == "win32":
        from win32_driver import Win32Driver
        return Win32Driver()
    if name == "web":
        from web_driver import WebDriver
        return WebDriver(out)
    raise SystemExit(f"unknown driver {name}")


class Run:
    def __init__(self, driver, driver_name, folder, files, out):
        self.d = driver
        self.driver_name = driver_name
        self.folder = folder
        self.files = files
        self.out = out

    def path(self, name):
        return os.path.join(self.folder, *name.split("/"))

    def argument(self, arg):
        """A scenario's argument: ("path", name) is the file's full path, as the program takes it."""
        return self.d.native_path(self.path(arg[1])) if isinstance(arg, tuple) else arg

    def expect(self, cond, what):
        if not cond:
            raise AssertionError(what)

    def expect_dialog(self, kind):
        dialog = self.d.dialog()
        self.expect(dialog is not None, f"expected a {kind} dialog, none appeared")
        return dialog

    def focus_settled(self, expected, timeout=FOCUS_TIMEOUT):
        """The focused control once the focus has come to rest. A window that a dialog
        has just given back gets the focus from the window manager a moment later (on a
        busy machine, later still): until then no control has it."""
        deadline = time.monotonic() + timeout
        while True:
            now = self.d.focused()
            if now == expected or time.monotonic() > deadline:
                return now
            time.sleep(0.05)

    def check_placed(self):
        """The frame wholly on the screen; along each axis at the designed place where it
        fits there, else against the screen's far edge (moved in no further than needed)."""
        x, y, width, height = self.d.frame_rect()
        screen = self.d.screen_size()
        designed = [v * self.d.position_factor() for v in EXPECTED_WINDOW["position"]]
        for axis, at, size, want, room in (("x", x, width, designed[0], screen[0]),
                                          ("y", y, height, designed[1], screen[1])):
            expected = want if want + size <= room else max(room - size, 0)
            self.expect(at == expected, f"frame {(x, y, width, height)} on the screen {screen}: {axis} {at}, "
                                        f"expected {expected}")

    def step(self, op, *args):
        d = self.d
        if op == "window":
            info = d.window_info()
            self.expect(info.title == EXPECTED_WINDOW["title"], f"title {info.title!r}")
            self.expect(tuple(info.client_size) == EXPECTED_WINDOW["client_size"], f"client size {info.client_size}")
            self.expect(tuple(info.position) == EXPECTED_WINDOW["position"], f"position {info.position}")
            self.expect(not info.resizable, "the window can be resized")
            self.expect(not info.has_minimize and not info.has_maximize,
                        f"minimise {info.has_minimize}, maximise {info.has_maximize}")
        elif op == "placed":
            self.check_placed()
        elif op == "layout":
            check_layout(d.layout())
        elif op == "scaled_layout":
            check_layout(d.layout(), d.window_info().client_size, args[0])
        elif op == "drop":
            d.drop([d.native_path(self.path(name)) for name in args[0]])
        elif op == "boxes_empty":
            for box in ("Input", "Output"):
                self.expect(d.get_text(box) == "", f"{box} box shows {d.get_text(box)!r}, expected nothing")
        elif op == "key":
            d.press_key(args[0])
        elif op == "focused":
            now = self.focus_settled(args[0])
            self.expect(now == args[0], f"focus on {now!r}, expected {args[0]!r}")
        elif op == "cancel_file":
            dialog = self.expect_dialog("file")
            self.expect(dialog.kind == "file", f"expected the open-file dialog, got {dialog}")
            d.cancel_file_dialog()
        elif op == "animated":
            # Watch until it moves. The pauses vary: a capture that takes as long as the
            # whole loop of frames (on a busy machine) would otherwise see one frame only.
            first = os.path.join(self.folder, ".look0.png")
            d.picture(first)
            moved = False
            deadline = time.monotonic() + ANIMATION_TIMEOUT
            pauses = (0.35, 0.5, 0.2, 0.65, 0.1, 0.45, 0.8, 0.25)
            looks = 0
            while not moved and time.monotonic() < deadline:
                time.sleep(pauses[looks % len(pauses)])
                looks += 1
                look = os.path.join(self.folder, ".look1.png")
                d.picture(look)
                metric = subprocess.run(["/usr/bin/compare", "-metric", "AE", first, look, "null:"],
                                        capture_output=True, text=True).stderr.split()
                moved = bool(metric) and metric[0] != "0"
            self.expect(moved, f"the picture shows the same frame throughout {looks} looks in "
                               f"{ANIMATION_TIMEOUT:.0f} s")
        elif op == "link":
            self.expect(os.path.islink(self.path(args[0])), f"{args[0]} is no longer a link")
        elif op == "focus":
            names = args[0]
            now = self.focus_settled(names[0])
            self.expect(now == names[0], f"first focus on {now!r}, expected {names[0]!r}")
            for name in names[1:]:
                d.press_tab()
                self.expect(d.focused() == name, f"Tab moved focus to {d.focused()!r}, expected {name!r}")
        elif op == "open":
            d.click("Open")
            dialog = self.expect_dialog("file")
            self.expect(dialog.kind == "file", f"expected the open-file dialog, got {dialog}")
            d.choose_file(d.native_path(self.path(args[0])))
        elif op == "open_cancel":
            d.click("Open")
            dialog = self.expect_dialog("file")
            self.expect(dialog.kind == "file", f"expected the open-file dialog, got {dialog}")
            d.cancel_file_dialog()
        elif op == "chang":
            d.click("Chang")
        elif op == "set_output":
            d.set_text("Output", d.native_path(self.path(args[0])))
        elif op == "boxes":
            for box, name in (("Input", args[0]), ("Output", args[1])):
                shown = d.get_text(box)
                want = getattr(d, "shown_path", d.native_path)(self.path(name))
                self.expect(shown == want, f"{box} box shows {shown!r}, expected {want!r}")
        elif op == "message":
            dialog = self.expect_dialog("message")
            self.expect((dialog.kind, dialog.caption, dialog.text, dialog.buttons, dialog.icon)
                        == ("message", "Sorvanta", args[0], ["OK"], ""), f"expected message {args[0]!r}, got {dialog}")
            d.press("OK")
        elif op == "question":
            dialog = self.expect_dialog("message")
            self.expect((dialog.kind, dialog.caption, dialog.text, dialog.buttons, dialog.icon)
                        == ("message", "Message", "The file already exists,replaces it?", ["Yes", "No"], ""),
                        f"expected the replace question, got {dialog}")
            d.press(args[0])
        elif op == "error":
            dialog = self.expect_dialog("message")
            self.expect(dialog.kind == "message" and dialog.caption == "Sorvanta" and dialog.icon == "error"
                        and dialog.buttons == ["OK"], f"expected an error box, got {dialog}")
            for word in args:
                self.expect(word in dialog.text, f"error text {dialog.text!r} lacks {word!r}")
            d.press("OK")
        elif op == "nothing":
            dialog = d.settled_dialog()
            self.expect(dialog is None, f"expected no dialog, got {dialog}")
        elif op == "file":
            name, expected = args
            if expected.startswith("converted:"):
                from fixtures import converted
                want = converted(self.files[expected[len("converted:"):]])
            else:
                want = self.files[expected]
            self.expect(os.path.isfile(self.path(name)), f"{name} does not exist")
            with open(self.path(name), "rb") as f:
                got = f.read()
            self.expect(got == want, f"{name} holds {len(got)} bytes, not the expected {len(want)}")
        elif op == "absent":
            self.expect(not os.path.exists(self.path(args[0])), f"{args[0]} exists")
        elif op == "screenshot":
            target = os.path.join(self.out, args[0].format(driver=self.driver_name) + ".png")
            d.screenshot(target)
            self.expect(os.path.getsize(target) > 0, "empty screenshot")
        elif hasattr(d, "step_" + op):   # a step that only this driver's program has
            getattr(d, "step_" + op)(self, *args)
        else:
            raise ValueError(f"unknown step {op}")


def run_scenario(driver, driver_name, scenario, out, times=None):
    folder = tempfile.mkdtemp(prefix="sorvanta-e2e-")
    try:
        for name, data in scenario["files"].items():
            target = os.path.join(folder, *name.split("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
        for name, points_to in scenario.get("links", {}).items():
            os.symlink(points_to, os.path.join(folder, *name.split("/")))
        run = Run(driver, driver_name, folder, scenario["files"], out)
        began = time.monotonic()
        driver.start(folder, [run.argument(a) for a in scenario.get("args", [])], scenario.get("scale", 1))
        if times is not None:
            times.append(("start", time.monotonic() - began))
        try:
            for index, step in enumerate(scenario["steps"]):
                began = time.monotonic()
                try:
                    run.step(*step)
                except AssertionError as e:
                    raise AssertionError(f"step {index + 1} {step[0]}: {e}") from None
                finally:
                    if times is not None:
                        times.append((step[0], time.monotonic() - began))
            left = driver.settled_dialog()
            if left is not None:
                raise AssertionError(f"a dialog is still open at the end: {left}")
        finally:
            began = time.monotonic()
            driver.stop()
            if times is not None:
                times.append(("stop", time.monotonic() - began))
        if getattr(driver, "exit_problem", None):
            raise AssertionError(driver.exit_problem)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True, choices=["gtk", "win32", "web"])
    parser.add_argument("--only")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    parser.add_argument("--times", action="store_true", help="print how long each step took")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    driver = make_driver(args.driver, args.out)
    passed = failed = skipped = 0
    totals = {}
    run_started = time.monotonic()
    try:
        for scenario in SCENARIOS:
            if args.only and scenario["name"] != args.only:
                continue
            if args.driver not in scenario["drivers"]:
                continue
            reason = getattr(driver, "skip_reason", lambda s: None)(scenario)
            if reason:
                skipped += 1
                print(f"SKIP  {scenario['name']}: {reason}", flush=True)
                continue
            # Each screen size is a run of its own, in a session of that size.
            if scenario.get("screen", SCREEN_SIZE) != screen_size():
                continue
            started = time.monotonic()
            times = [] if args.times else None
            try:
                run_scenario(driver, args.driver, scenario, args.out, times)
                passed += 1
                print(f"PASS  {scenario['name']}  ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as e:  # one scenario's failure must not hide the others
                failed += 1
                print(f"FAIL  {scenario['name']}: {e}", flush=True)
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
            if times:
                print("      " + ", ".join(f"{op} {seconds:.2f}" for op, seconds in times), flush=True)
                for op, seconds in times:
                    totals[op] = totals.get(op, 0.0) + seconds
    finally:
        driver.close()
    if args.times and totals:
        print("steps in all: " + ", ".join(f"{op} {seconds:.1f} s"
                                           for op, seconds in sorted(totals.items(), key=lambda t: -t[1])))
    print(f"{passed} passed, {failed} failed, {skipped} skipped  ({time.monotonic() - run_started:.1f} s)")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())

"""The steps that the scenarios of every program are made of, one table (STEPS), written once
against the Driver interface (driver.py); a driver's own steps are in its `steps` (the page's:
page_steps.py). A step is a tuple (name, args...) in a scenario, run as STEPS[name](run, *args).
File names are relative to the scenario's folder; "/" inside them marks a subfolder.
"""

import os
import subprocess
import time

from form_layout import expected_layout, expected_window

FOCUS_TIMEOUT = 60.0   # seconds, at most, for the focus to come to rest (a busy machine)
ANIMATION_TIMEOUT = 60.0   # seconds, at most, of watching the picture for a change

# The caption names the version the program was built as: CTest gives it to every run.
VERSION = os.environ.get("SORVANTA_VERSION", "")
if not VERSION:
    raise SystemExit("SORVANTA_VERSION is not set: run the scenarios through ctest in a build folder "
                     "(ctest -R e2e_), which gives them the version the program was built as")
# The window's client area and designed place, as the form description gives them.
EXPECTED_WINDOW = {"title": f"Sorvanta - {VERSION}", **expected_window()}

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
    want = tuple(v * scale for v in EXPECTED_WINDOW["client_size"])
    if abs(width - want[0]) > slack or abs(height - want[1]) > slack:
        raise AssertionError(f"client area {client_size}, expected about {want}")
    for i, a in enumerate(controls):
        ax, ay, aw, ah = a["rect"]
        if ax < 0 or ay < 0 or ax + aw > width or ay + ah > height:
            raise AssertionError(f"{a['text'][:20] or a['kind']!r} {a['rect']} reaches out of the window {client_size}")
        for b in controls[i + 1:]:
            bx, by, bw, bh = b["rect"]
            if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                raise AssertionError(f"{a['text'][:20] or a['kind']!r} {a['rect']} overlaps "
                                     f"{b['text'][:20] or b['kind']!r} {b['rect']}")


class Run:
    """One scenario's run: its driver (d), its folder and files, where screenshots go, and
    what one step keeps for a later one (kept)."""

    def __init__(self, driver, driver_name, folder, files, out):
        self.d = driver
        self.driver_name = driver_name
        self.folder = folder
        self.files = files
        self.out = out
        self.kept = {}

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

    def expect_file_dialog(self):
        dialog = self.expect_dialog("file")
        self.expect(dialog.kind == "file", f"expected the open-file dialog, got {dialog}")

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

    def step(self, op, *args):
        own = self.d.steps.get(op)
        if own is not None and op in STEPS:
            raise ValueError(f"the step {op} is both a shared step and {self.driver_name}'s own")
        do = STEPS.get(op) or own
        if do is None:
            raise ValueError(f"unknown step {op}")
        do(self, *args)


def unknown_steps(scenarios, driver):
    """The steps of these scenarios that neither STEPS nor the driver has, by name."""
    return sorted({step[0] for s in scenarios for step in s["steps"]
                   if step[0] not in STEPS and step[0] not in driver.steps})


# -- the steps ---------------------------------------------------------------------------------

def window(run):
    """The main window's title, client size, place and frame."""
    info = run.d.window_info()
    run.expect(info.title == EXPECTED_WINDOW["title"], f"title {info.title!r}")
    run.expect(tuple(info.client_size) == EXPECTED_WINDOW["client_size"], f"client size {info.client_size}")
    run.expect(tuple(info.position) == EXPECTED_WINDOW["position"], f"position {info.position}")
    run.expect(not info.resizable, "the window can be resized")
    run.expect(not info.has_minimize and not info.has_maximize,
               f"minimise {info.has_minimize}, maximise {info.has_maximize}")


def placed(run):
    """The frame wholly on the screen; along each axis at the designed place where it
    fits there, else against the screen's far edge (moved in no further than needed)."""
    x, y, width, height = run.d.frame_rect()
    screen = run.d.screen_size()
    designed = [v * run.d.position_factor() for v in EXPECTED_WINDOW["position"]]
    for axis, at, size, want, room in (("x", x, width, designed[0], screen[0]),
                                      ("y", y, height, designed[1], screen[1])):
        expected = want if want + size <= room else max(room - size, 0)
        run.expect(at == expected, f"frame {(x, y, width, height)} on the screen {screen}: {axis} {at}, "
                                   f"expected {expected}")


def layout(run):
    """Every control at its place, nothing cut off or overlapping."""
    check_layout(run.d.layout())


def scaled_layout(run, scale):
    """At that scale, every control at its scaled place, nothing cut off or overlapping."""
    check_layout(run.d.layout(), run.d.window_info().client_size, scale)


def drop(run, names):
    """Drags the files from a file manager's window onto the main window."""
    run.d.drop([run.d.native_path(run.path(name)) for name in names])


def boxes_empty(run):
    """Both boxes show nothing."""
    for box in ("Input", "Output"):
        shown = run.d.get_text(box)
        run.expect(shown == "", f"{box} box shows {shown!r}, expected nothing")


def key(run, name):
    """A key press where the focus is: "tab", "shift+tab", "enter", "space" (the page: "escape" too)."""
    run.d.press_key(name)


def focused(run, name):
    """The control that has the focus, once it has come to rest."""
    now = run.focus_settled(name)
    run.expect(now == name, f"focus on {now!r}, expected {name!r}")


def focus(run, names):
    """The first focus, then where each Tab press takes it, in order."""
    now = run.focus_settled(names[0])
    run.expect(now == names[0], f"first focus on {now!r}, expected {names[0]!r}")
    for name in names[1:]:
        run.d.press_tab()
        now = run.d.focused()
        run.expect(now == name, f"Tab moved focus to {now!r}, expected {name!r}")


def cancel_file(run):
    """The open-file dialog is shown; it is cancelled."""
    run.expect_file_dialog()
    run.d.cancel_file_dialog()


def animated(run):
    """The picture changes while we look. The pauses vary: a capture that takes as long
    as the whole loop of frames (on a busy machine) would otherwise see one frame only."""
    first = os.path.join(run.folder, ".look0.png")
    run.d.picture(first)
    moved = False
    deadline = time.monotonic() + ANIMATION_TIMEOUT
    pauses = (0.35, 0.5, 0.2, 0.65, 0.1, 0.45, 0.8, 0.25)
    looks = 0
    while not moved and time.monotonic() < deadline:
        time.sleep(pauses[looks % len(pauses)])
        looks += 1
        look = os.path.join(run.folder, ".look1.png")
        run.d.picture(look)
        metric = subprocess.run(["/usr/bin/compare", "-metric", "AE", first, look, "null:"],
                                capture_output=True, text=True).stderr.split()
        moved = bool(metric) and metric[0] != "0"
    run.expect(moved, f"the picture shows the same frame throughout {looks} looks in {ANIMATION_TIMEOUT:.0f} s")


def link(run, name):
    """The name is still a symbolic link."""
    run.expect(os.path.islink(run.path(name)), f"{name} is no longer a link")


def open_(run, name):
    """Open clicked, and the file chosen in its dialog."""
    run.d.click("Open")
    run.expect_file_dialog()
    run.d.choose_file(run.d.native_path(run.path(name)))


def open_cancel(run):
    """Open clicked, and its dialog cancelled."""
    run.d.click("Open")
    run.expect_file_dialog()
    run.d.cancel_file_dialog()


def chang(run):
    """Chang clicked."""
    run.d.click("Chang")


def set_output(run, name):
    """The path of the file typed into the Output box."""
    run.d.set_text("Output", run.d.native_path(run.path(name)))


def boxes(run, input_name, output_name):
    """What the two boxes show: these files, as the program shows a file it was given."""
    for box, name in (("Input", input_name), ("Output", output_name)):
        shown = run.d.get_text(box)
        want = run.d.shown_path(run.path(name))
        run.expect(shown == want, f"{box} box shows {shown!r}, expected {want!r}")


def message(run, text):
    """A message box with that text, caption "Sorvanta", no icon and OK; OK pressed."""
    dialog = run.expect_dialog("message")
    run.expect((dialog.kind, dialog.caption, dialog.text, dialog.buttons, dialog.icon)
               == ("message", "Sorvanta", text, ["OK"], ""), f"expected message {text!r}, got {dialog}")
    run.d.press("OK")


def question(run, answer):
    """The replace question, caption "Message", Yes and No, no icon; answered."""
    dialog = run.expect_dialog("message")
    run.expect((dialog.kind, dialog.caption, dialog.text, dialog.buttons, dialog.icon)
               == ("message", "Message", "The file already exists,replaces it?", ["Yes", "No"], ""),
               f"expected the replace question, got {dialog}")
    run.d.press(answer)


def error(run, *words):
    """An error box (the error icon, caption "Sorvanta", OK) whose text holds the words; OK pressed."""
    dialog = run.expect_dialog("message")
    run.expect(dialog.kind == "message" and dialog.caption == "Sorvanta" and dialog.icon == "error"
               and dialog.buttons == ["OK"], f"expected an error box, got {dialog}")
    for word in words:
        run.expect(word in dialog.text, f"error text {dialog.text!r} lacks {word!r}")
    run.d.press("OK")


def nothing(run):
    """No dialog appears."""
    dialog = run.d.settled_dialog()
    run.expect(dialog is None, f"expected no dialog, got {dialog}")


def file(run, name, expected):
    """The file's bytes: those of a fixture (by its name), or "converted:<fixture>"."""
    if expected.startswith("converted:"):
        from fixtures import converted
        want = converted(run.files[expected[len("converted:"):]])
    else:
        want = run.files[expected]
    run.expect(os.path.isfile(run.path(name)), f"{name} does not exist")
    with open(run.path(name), "rb") as f:
        got = f.read()
    run.expect(got == want, f"{name} holds {len(got)} bytes, not the expected {len(want)}")


def absent(run, name):
    """No such file."""
    run.expect(not os.path.exists(run.path(name)), f"{name} exists")


def screenshot(run, name):
    """The window saved as OUT/<name>.png ({driver} in the name: the driver's)."""
    target = os.path.join(run.out, name.format(driver=run.driver_name) + ".png")
    run.d.screenshot(target)
    run.expect(os.path.getsize(target) > 0, "empty screenshot")


STEPS = {
    "window": window,
    "placed": placed,
    "layout": layout,
    "scaled_layout": scaled_layout,
    "animated": animated,
    "focus": focus,
    "key": key,
    "focused": focused,
    "cancel_file": cancel_file,
    "open": open_,
    "open_cancel": open_cancel,
    "chang": chang,
    "set_output": set_output,
    "drop": drop,
    "boxes": boxes,
    "boxes_empty": boxes_empty,
    "message": message,
    "question": question,
    "error": error,
    "nothing": nothing,
    "file": file,
    "absent": absent,
    "link": link,
    "screenshot": screenshot,
}

"""The steps that only the page has (the web driver's own, Driver.steps), one table (STEPS);
each is called as step(run, *args), run.d being the WebDriver (web_driver.py). The steps that
every program has are in steps.py.
"""

import os
import re
import time

from steps import EXPECTED_LAYOUT, EXPECTED_WINDOW, check_layout


def screen(run, width, height):
    """The screen (the page's viewport) becomes that size."""
    run.d.resize(width, height)


def page_window(run):
    """Where the window fits: at the form's size, centred. On a narrower screen: at the top
    of the page, across its width. Either way nothing scrolls sideways and zoom works."""
    info = run.d.call("windowInfo")
    page, frame, client = info["page"], info["frame"], info["client"]
    run.expect(info["caption"] is not None, "the title bar does not show the caption")
    width, height = run.d.screen
    run.expect(page["width"] == width, f"the page is laid out {page['width']} px wide on a {width} px screen "
                                       f"(viewport {page['viewport']!r})")
    run.expect(page["scrollWidth"] <= page["width"], f"the page scrolls sideways: {page['scrollWidth']} px wide")
    run.expect(frame["x"] >= 0 and frame["x"] + frame["width"] <= page["width"] + 0.5,
               f"the window {frame} does not fit the page's width {page['width']}")
    if run.d.fits():
        size = EXPECTED_WINDOW["client_size"]
        run.expect((round(client["width"], 1), round(client["height"], 1)) == size,
                   f"the client area is {client['width']} x {client['height']}, expected {size}")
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


def fitted_layout(run):
    """Where the window fits: every control at its designed place, nothing cut off or
    overlapping. On a narrower screen: laid out for touch (see check_touch_layout)."""
    if run.d.fits():
        found = run.d.call("layout")
        check_layout(found["controls"], found["client"], 1)
    else:
        check_touch_layout(run)


def check_touch_layout(run):
    """The same controls for touch: one below another, in the form's tab order with each label
    just above its box, then the form's text in its order, then the picture; the boxes and
    buttons across the page's width; buttons at least 44 x 44 px and boxes 44 px high (a
    finger's size); text at least 14 px; everything inside the width; nothing overlapping."""
    seen = run.d.call("looks")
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


def tap(run, name):
    """A tap of a finger on the window's button."""
    run.d.call("tap", name=name)


def tap_message(run, text):
    """A message box with that text and one button, OK, big enough for a finger; tapped."""
    shown = run.d.dialog()
    run.expect(shown is not None and shown.kind == "message" and shown.text == text and shown.buttons == ["OK"],
               f"expected the message {text!r}, got {shown}")
    size = run.d.call("tapInDialog", label="OK")
    run.expect(size["width"] >= 44 and size["height"] >= 44,
               f"the message box's OK is {size['width']} x {size['height']} px, less than 44 x 44")


def page_screenshot(run):
    """docs/web-window.png at desktop (the window), docs/web-phone.png on a phone (the whole page)."""
    name = "web-window" if run.d.width == "desktop" else "web-phone"
    target = os.path.join(run.d.out, name + ".png")
    run.d.call("screenshot", file=target, what="window" if run.d.width == "desktop" else "page")
    run.expect(os.path.getsize(target) > 0, "empty screenshot")


def press_open(run, how="click"):
    """Open clicked (or tapped); the file picker is then open."""
    run.d.call(how, name="Open")
    shown = run.d.dialog()
    run.expect(shown is not None and shown.kind == "file", f"expected the file picker, got {shown}")


def choose(run, name):
    run.d.choose_file(run.path(name))


def type_output(run, text):
    """Types into the Output box exactly this text ("" empties it)."""
    run.d.set_text("Output", text)


def blocked(run):
    """While a dialog or the file picker is open, clicks on the window's buttons reach nothing
    (the first ends a pick that the browser never answered, and reaches nothing either)."""
    before = run.d.call("saves")
    shown = run.d.dialog(timeout=0)
    run.expect(shown is not None, "nothing is open over the window")
    boxes = (run.d.get_text("Input"), run.d.get_text("Output"))
    for name in ("Open", "Chang"):
        run.d.call("clickThrough", name=name)
    run.d.call("frames")
    after = run.d.call("saves")
    run.expect(after == before, f"a click reached the window: before {before}, after {after}")
    run.expect(run.d.dialog(timeout=0) == shown, f"{shown} became {run.d.dialog(timeout=0)}")
    run.expect((run.d.get_text("Input"), run.d.get_text("Output")) == boxes, "a click changed the boxes")


def focus_in_dialog(run):
    """The dialog has the focus once shown, and Tab never takes it to the window behind
    (it may pass through the browser's own bar, which the page sees as the body)."""
    shown = run.d.dialog()
    run.expect(shown is not None and shown.kind == "message", f"expected a message box, got {shown}")
    where = run.d.call("focusInDialog", presses=3)
    run.expect(where[0].startswith("dialog:") and all(w.startswith("dialog:") or w == "outside:body" for w in where),
               f"the focus went {where}")


def dismiss(run, text, key):
    """A message box with that text; the key closes it."""
    shown = run.d.dialog()
    run.expect(shown is not None and shown.kind == "message" and shown.text == text,
               f"expected the message {text!r}, got {shown}")
    run.d.press_key(key)
    run.expect(run.d.settled_dialog() is None, f"{key} left a dialog open")


def picker(run, mode):
    """How the stand-in save dialog answers: "accept" the offered name, "abort" (the person
    cancels), "fail" (writing fails, as on a full disk)."""
    run.d.call("pickerMode", mode=mode)


def offered(run, *names):
    """The names the page offered the browser for saving, from the start, in order."""
    saves = run.d.call("saves")
    got = saves["offered"] if run.d.save == "picker" else saves["downloads"]
    run.expect(got == list(names), f"the page offered {got} for saving, expected {list(names)}")


def read_at_most(run, size):
    """The page read no more than that many bytes of a file in one go (and read something)."""
    reads = run.d.call("reads")
    run.expect(reads["count"] > 0, "the page read nothing of the file")
    run.expect(reads["largest"] <= size, f"the page read {reads['largest']} bytes of a file at once, "
                                         f"more than {size}")


def hold(run, what):
    """From now on the page's reads of a file ("reads") or its writes through the save
    dialog ("saves") wait until the step release lets them go."""
    run.d.call("hold", what=what)


def held(run, what):
    """The page is held in a read or a save: its window is inert and says it is busy (an
    inert window is left out of what a screen reader is offered), a "nothing happens" wait
    does not end, and a click on either button reaches nothing."""
    state = run.d.call("held", what=what, timeout=120)
    run.expect(state["inert"] and state["busy"] == "true",
               f"the window, held in a {what[:-1]}, is {'inert' if state['inert'] else 'not inert'} "
               f"with aria-busy {state['busy']!r}")
    run.expect(state["offered"] == 0, f"a screen reader is still offered the busy window ({state['offered']} found)")
    try:
        run.d.call("idle", timeout=1)
    except AssertionError as e:
        run.expect("takes no input" in str(e), f"the idle wait failed otherwise: {e}")
    else:
        raise AssertionError(f"a \"nothing happens\" wait ended while the page was held in a {what[:-1]}")
    before = run.d.call("saves")
    for name in ("Open", "Chang"):
        run.d.call("clickThrough", name=name)
    run.d.call("frames")
    after = run.d.call("saves")
    run.expect(after == before, f"a click reached the busy window: before {before}, after {after}")


def release(run, what):
    run.d.call("release", what=what)


def free(run):
    """The window takes input again and no longer says it is busy, to a screen reader too.
    Waited for: a message box closes at the click on its button, and the program takes the
    answer, and frees the window, at the dialog's close event, a moment later."""
    run.d.call("idle", timeout=30)
    state = run.d.call("windowState")
    run.expect(not state["inert"] and state["busy"] is None,
               f"the window is {'inert' if state['inert'] else 'not inert'} with aria-busy {state['busy']!r}")
    run.expect(state["offered"] == 1, f"a screen reader is offered {state['offered']} windows, not the one")


def start_held(run):
    """The page again, its program held before it starts: the window the build drew is shown
    and says it is busy, yet is not inert (a click on it is held for the program, not lost),
    and a screen reader is offered it."""
    shown = run.d.call("startHeld")
    state = shown["state"]
    run.expect(not state["inert"] and state["busy"] == "true",
               f"before the program is up the window is {'inert' if state['inert'] else 'not inert'} "
               f"with aria-busy {state['busy']!r}")
    run.expect(state["offered"] == 1, f"a screen reader is offered {state['offered']} windows, not the one")
    run.kept["drawn"] = shown["elements"]


def start_without(run, what):
    """The page again, in a browser that has no `what` (a global the page uses where there is
    one): the window comes up all the same."""
    shown = run.d.call("startWithout", timeout=120, what=what)
    run.expect(shown["missing"], f"the page still has {what}: the driver could not take it away")


def taken_over(run):
    """The program is up and has taken over the window the build drew: the same elements, in
    the same order, with the same ids, attributes, places and text."""
    drawn = run.kept["drawn"]
    run.d.call("idle", timeout=60)
    now = run.d.call("windowElements")
    for i, (was, became) in enumerate(zip(drawn, now)):
        run.expect(was == became, f"element {i} of the window was drawn as {was!r}, the program has {became!r}")
    run.expect(len(drawn) == len(now), f"the window was drawn with {len(drawn)} elements, "
                                       f"the program has {len(now)}")


def waits_for_pick(run):
    """The program comes up and waits for the pick begun before it was up: the window becomes inert."""
    deadline = time.monotonic() + 60
    while not run.d.call("windowState")["inert"]:
        run.expect(time.monotonic() < deadline, "the program never came to wait for the pick begun before it was up")
        time.sleep(0.05)


def pickers_opened(run, count):
    """So many file pickers were opened since the page was opened."""
    opened = run.d.call("saves")["choosers"]
    run.expect(opened == count, f"{opened} file pickers were opened, expected {count}")


def without_cancel_event(run):
    """The page again, in a browser that fires no `cancel` on a file input."""
    run.d.call("withoutCancelEvent")


def busy(run):
    """The program waits: the window is inert and says it is busy."""
    state = run.d.call("windowState")
    run.expect(state["inert"] and state["busy"] == "true",
               f"the window is {'inert' if state['inert'] else 'not inert'} with aria-busy {state['busy']!r}")


def click_beside(run):
    """A click on the page beside the window."""
    run.d.call("clickBeside")


def focus_back(run):
    """The person leaves the file picker: the page gets the focus back (and no file, yet)."""
    run.d.call("focusBack")


def focus_then_choose(run, name):
    """The page gets the focus back from the file picker, and then the file chosen."""
    run.d.call("focusThenChoose", file=run.path(name))


def choose_late(run, name):
    """The file chosen in a picker that the page had taken as closed."""
    run.d.call("lateChoose", file=run.path(name))


def throw_in_page(run, message):
    """An error that a script of the page throws and nothing catches (it is then no error
    of the scenario's)."""
    run.d.call("throwInPage", message=message)


def start_fails(run, how, words):
    """The page opened again in a browser that cannot run it ("no-wasm": no WebAssembly;
    "no-script": the server fails the program's script): it says so in words, as an alert,
    and shows no window."""
    shown = run.d.call("startBroken", how=how, url=run.d.broken_url() if how == "no-script" else None)
    run.expect(shown["alert"] is not None and shown["alert"].startswith(words),
               f"the page shows {shown['alert']!r} as an alert, expected {words!r}...")
    run.expect(not shown["window"], "a window is shown as well")


def status_says(run, words):
    """The page's status line, shown as an alert, says this."""
    status = run.d.call("statusLine")
    run.expect(status["role"] == "alert" and (status["text"] or "").startswith(words),
               f"the status line says {status['text']!r} as {status['role']!r}, expected {words!r}... as an alert")


def offline(run):
    """Served: the service worker controls the page; with the server gone, the page still comes up."""
    worker = run.d.call("serviceWorker")
    run.expect(worker.get("ready") and worker.get("controlled"), f"no service worker controls the page: {worker}")
    run.expect(worker["script"].startswith(run.d.url + "/"), f"the service worker is {worker['script']}")
    run.d.stop_server()   # the next scenario starts another
    run.d.call("reload")


STEPS = {
    "screen": screen,
    "page_window": page_window,
    "fitted_layout": fitted_layout,
    "tap": tap,
    "tap_message": tap_message,
    "page_screenshot": page_screenshot,
    "press_open": press_open,
    "choose": choose,
    "type_output": type_output,
    "blocked": blocked,
    "focus_in_dialog": focus_in_dialog,
    "dismiss": dismiss,
    "picker": picker,
    "offered": offered,
    "read_at_most": read_at_most,
    "hold": hold,
    "held": held,
    "release": release,
    "free": free,
    "start_held": start_held,
    "start_without": start_without,
    "taken_over": taken_over,
    "waits_for_pick": waits_for_pick,
    "pickers_opened": pickers_opened,
    "without_cancel_event": without_cancel_event,
    "busy": busy,
    "click_beside": click_beside,
    "focus_back": focus_back,
    "focus_then_choose": focus_then_choose,
    "choose_late": choose_late,
    "throw_in_page": throw_in_page,
    "start_fails": start_fails,
    "status_says": status_says,
    "offline": offline,
}

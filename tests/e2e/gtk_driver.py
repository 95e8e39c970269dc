"""The Linux program, driven as a person would on the session desktop_session.py starts.

Windows and controls are found and read through the accessibility interface
(AT-SPI); clicks and key presses are real X input events (XTest, via xdotool),
sent to the places where the controls are on the screen. What the window manager
offers is read from the X window properties it sets.

Run inside the session, with the system's Python (pyatspi is a Debian package):

    tests/e2e/desktop_session.py -- /usr/bin/python3 my_scenarios.py
"""

import ctypes
import os
import re
import select
import struct
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:  # a Python of its own (pyenv ...) does not see Debian's packages
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyatspi
from gi.repository import GLib

from desktop_session import window_manager_wanted
from driver import Dialog, Driver, WindowInfo

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("SORVANTA_PROGRAM") or os.path.normpath(
    os.path.join(HERE, "..", "..", "build", "linux", "sorvanta"))

# Limits only: every wait ends as soon as what it waits for is there. They are long
# because a build with the sanitizers on a busy 2-core machine is many times slower
# than a quiet one.
START_TIMEOUT = 120.0
ACTION_TIMEOUT = 60.0
POLL = 0.05
# GTK 3's file chooser takes in a typed name when a timer of its main loop runs,
# this long after the name's last change (LOCATION_CHANGED_TIMEOUT in GTK's sources).
CHOOSER_NAME_TIMER = 0.150

DIALOG_ROLES = {pyatspi.ROLE_DIALOG: "message", pyatspi.ROLE_ALERT: "message", pyatspi.ROLE_FILE_CHOOSER: "file"}
BOX_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT)


def wait_until(expected, probe, timeout=ACTION_TIMEOUT):
    """Polls probe() -> (done, found) until done; AssertionError naming both after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        _pump()
        done, found = probe()
        if done:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(f"expected {expected} within {timeout:.0f} s, found {found}")
        time.sleep(POLL)


# The main thread waits in its main loop's poll(): the loop's own wake-up, the X
# connection and the accessibility bus at least. A round trip (an X reply, a D-Bus
# call) waits on its one connection instead, and a loop with work left polls
# without waiting (a zero timeout).
POLL_SYSCALLS = {"7": "poll", "271": "ppoll"}   # x86_64
IDLE_SAMPLE = 0.01   # seconds between looks at the main thread
IDLE_LOOKS = 5       # looks in a row that find it waiting: a short settle
IDLE_TIMEOUT = 30.0  # a build with the sanitizers is slow, a busy machine slower


def _main_thread_call(pid):
    """The system call the process's main thread waits in, with its arguments ("running"
    when it runs); None when the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            if f.read().rsplit(")", 1)[1].split()[0] in "ZX":
                return None   # ended, not yet waited for by its parent
        with open(f"/proc/{pid}/task/{pid}/syscall") as f:
            return f.read().split()
    except (OSError, IndexError):
        return None


def main_loop_waiting(pid, call):
    """Whether the main thread (call: _main_thread_call) is asleep in its main loop,
    waiting for input with nothing queued: the kernel only lets poll() sleep while none
    of the loop's connections has anything to read, and GLib only sleeps when no event
    it has read already, no idle callback and no timer is due."""
    if len(call) < 4 or call[0] not in POLL_SYSCALLS:
        return False   # running, or asleep on something else (a file, a lock)
    nfds = int(call[2], 16)
    if POLL_SYSCALLS[call[0]] == "poll":
        timeout = int(call[3], 16) & 0xFFFFFFFF
        waits = timeout != 0     # -1 (0xffffffff): until input; else until the next timer
    else:
        waits = _ppoll_waits(pid, int(call[3], 16))
    return nfds >= 2 and waits


def _ppoll_waits(pid, timespec):
    if timespec == 0:
        return True   # no timeout: until input
    try:
        with open(f"/proc/{pid}/mem", "rb") as mem:
            mem.seek(timespec)
            seconds, nanoseconds = struct.unpack("qq", mem.read(16))
    except (OSError, struct.error, ValueError, OverflowError):
        return False
    return seconds > 0 or nanoseconds > 0


def wait_idle(pid, timeout=IDLE_TIMEOUT):
    """Returns once the main thread has been seen waiting for input IDLE_LOOKS times in a
    row. Input already sent is then taken: its events were in the connection before
    the first look (see _x_round_trip), and a thread with something to read does not
    sleep. The picture's animation wakes the thread briefly now and then; a look that
    finds it awake starts the count again."""
    deadline = time.monotonic() + timeout
    streak = 0
    while streak < IDLE_LOOKS:
        call = _main_thread_call(pid)
        if call is None:
            return   # ended: nothing more will happen; the caller finds out why
        streak = streak + 1 if main_loop_waiting(pid, call) else 0
        if streak == 0 and time.monotonic() > deadline:
            raise AssertionError(f"expected the program to wait for input within {timeout:.0f} s, "
                                 f"found its main thread busy ({' '.join(call[:4])})")
        time.sleep(IDLE_SAMPLE)


_x_displays = {}   # DISPLAY: our own connection to it, for round trips


def _x_round_trip():
    """A request to the X server and its answer (XSync on a connection of our own). The
    server has then sent on the input events of every request before it (xdotool waits
    for its own before it ends). It names no window: one that is being destroyed (a
    message box, the file chooser) would answer BadWindow."""
    name = os.environ.get("DISPLAY", "")
    display = _x_displays.get(name)
    if display is None:
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        pointer = xlib.XOpenDisplay(name.encode())
        if not pointer:
            raise AssertionError(f"expected to reach the X display {name!r}, found it will not open")
        display = _x_displays[name] = (xlib, pointer)
    xlib, pointer = display
    xlib.XSync(pointer, 0)


def _pump():
    # Events queue up on the bus connection while nobody listens; drain them.
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def _tool(*argv, check=True):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def _states(accessible):
    try:
        return accessible.getState()
    except Exception:  # the object went while being read
        return None


def _has(accessible, state):
    states = _states(accessible)
    return states is not None and states.contains(state)


def _role(accessible):
    try:
        return accessible.getRole()
    except Exception:
        return None


def _extents(accessible):
    e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


# Their children are a folder's files, row by row: many, and never needed.
OPAQUE_ROLES = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_PUSH_BUTTON)


def _descendants(root):
    """Every showing object under root, in the widgets' order."""
    out = []

    def walk(node):
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            return
        for child in children:
            if child is not None and _has(child, pyatspi.STATE_SHOWING):
                out.append(child)
                if _role(child) not in OPAQUE_ROLES:
                    walk(child)

    walk(root)
    return out


def _text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, -1)


def _key(*keys):
    _tool("xdotool", "key", "--clearmodifiers", *keys)


_bound_keys = set()  # (display, letter) given a key of its own


def _bind_keys(text):
    """Gives each letter of text that the keymap lacks a key of its own, as a
    person's keyboard layout would. Without it xdotool remaps a spare key for
    every such letter while typing, and now and then GTK reads the key after the
    remap is gone and the letter is lost."""
    display = os.environ.get("DISPLAY", "")
    needed = [c for c in dict.fromkeys(text) if ord(c) > 0x7E and (display, c) not in _bound_keys]
    if not needed:
        return
    # Free keys, from the top; xdotool takes its own scratch keys from the bottom.
    free = [int(line.split()[1]) for line in _tool("xmodmap", "-pke").splitlines() if len(line.split()) == 3]
    if len(free) < len(needed) + 4:
        return  # leave them to xdotool's remapping
    for letter in needed:
        _tool("xmodmap", "-e", f"keycode {free.pop()} = U{ord(letter):04X}")
        _bound_keys.add((display, letter))


def _type(text):
    _bind_keys(text)
    _tool("xdotool", "type", "--clearmodifiers", "--delay", "15", "--", text)


def _type_into(box, text, holds):
    """Select all in the focused box and type text; waits until holds(box, text) -> (done, found).
    Every letter has a key of its own by then (_bind_keys), so none is lost to a remap."""
    _key("ctrl+a")
    if text:
        _type(text)
    else:
        _key("BackSpace")
    return wait_until(f"the box holding {text!r}", lambda: holds(box, text))


def _holds(box, text):
    now = _text_of(box)
    return now == text, repr(now)


def _ready(window):
    """Whether a window is there for a person to use: the window manager has framed,
    placed, mapped and focused it (it is active). With no window manager a window is
    on the screen once mapped, and which one has the focus follows the pointer, so
    being shown is all there is to wait for."""
    return _has(window, pyatspi.STATE_ACTIVE) or not window_manager_wanted()


def _click_at(x, y):
    # No --sync: it waits for ever when the pointer is already there. XTest
    # events are taken in order, so the click lands where the move went.
    _tool("xdotool", "mousemove", str(x), str(y), "click", "1")


def _click(accessible, factor=1):
    """A click amid the control; factor: the screen's pixels to one of GDK's (GDK_SCALE),
    the bus's unit."""
    x, y, w, h = (v * factor for v in _extents(accessible))
    if w <= 0 or h <= 0:
        raise AssertionError(f"expected {accessible.name!r} to have a place on the screen, found {w}x{h}")
    _click_at(x + w // 2, y + h // 2)


def _blanked(ppm, rects):
    """A binary PPM's pixels with the rectangles (left, top, width, height) made black."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    if not header:
        raise AssertionError(f"expected a PPM picture of 8-bit colour, found {ppm[:16]!r}")
    width, height = int(header.group(1)), int(header.group(2))
    pixels = bytearray(ppm[header.end():])
    for left, top, w, h in rects:
        x0, x1 = max(left, 0), min(left + w, width)
        for y in range(max(top, 0), min(top + h, height)):
            pixels[3 * (y * width + x0):3 * (y * width + x1)] = bytes(3 * max(x1 - x0, 0))
    return bytes(pixels)


def _x_property(window, name):
    return _tool("xprop", "-id", str(window), name, check=False)


class _ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def _ask_to_close(window):
    """What a window manager's Close sends the window: WM_DELETE_WINDOW. With no window
    manager in the session, nobody else would."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("expected to reach the display to close the window, found none")
    try:
        event = _ClientMessage(type=33, window=window, format=32,   # ClientMessage
                               message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", False))
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        if not x11.XSendEvent(display, window, False, 0, ctypes.byref(event)):
            raise AssertionError("expected the close message to go to the window, the display refused it")
    finally:
        x11.XCloseDisplay(display)   # sends what is queued

def _client_windows():
    """The programs' top-level windows: the window manager's list of those it manages on the
    root window, or, with no window manager in the session, the root window's children."""
    if window_manager_wanted():
        listed = _tool("xprop", "-root", "_NET_CLIENT_LIST", check=False)
    else:
        listed = _tool("xwininfo", "-root", "-children", check=False).split("children:", 1)[-1]
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", listed)]


def _active_window():
    found = re.search(r"window id # (0x[0-9a-f]+)", _tool("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False))
    return int(found.group(1), 16) if found else None


def _parent_window(window):
    tree = _tool("xwininfo", "-tree", "-id", str(window))
    root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
    parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
    return root, parent


class _Said:
    """The lines a helper process prints, one word first, read as they come."""

    def __init__(self, process):
        self.process = process
        self.heard = []
        self.buffer = b""

    def next(self, word, timeout=ACTION_TIMEOUT):
        """The next line that starts with word (the lines before it are kept for the message)."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                self.heard.append(line.decode(errors="replace").strip())
                if self.heard[-1].split()[:1] == [word]:
                    return self.heard[-1].split()
            remaining = deadline - time.monotonic()
            ready = remaining > 0 and select.select([self.process.stdout], [], [], remaining)[0]
            if not ready:
                raise AssertionError(f"expected the drag source to say {word!r} within {timeout:.0f} s, "
                                     f"it said {self.heard}")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError(f"expected the drag source to say {word!r}, it ended having said {self.heard}")
            self.buffer += chunk


class GtkDriver(Driver):
    def __init__(self, program=PROGRAM, env=None):
        self.program = program
        self.env = env
        self.process = None
        self.app = None
        self.scale = 1

    @staticmethod
    def native_path(path):
        """A path as the program takes it: on Linux, the path itself."""
        return path

    # -- the program -------------------------------------------------------

    # GDK scales by whole numbers only; a fractional scale is the fonts' DPI,
    # which the program's layout follows.
    SCALES = {1: {}, 1.5: {"GDK_SCALE": "1", "GDK_DPI_SCALE": "1.5"}, 2: {"GDK_SCALE": "2", "GDK_DPI_SCALE": "1"}}

    def start(self, workdir, args=(), scale=1):
        if not os.environ.get("DISPLAY"):
            raise AssertionError("expected a display (run inside tests/e2e/desktop_session.py), found none")
        env = dict(self.env if self.env is not None else os.environ, **self.SCALES[scale])
        self.scale = scale
        self.process = subprocess.Popen([self.program, *args], cwd=workdir, env=env)
        self.main_xid = None
        self.app = wait_until("the program on the accessibility bus", self._find_app, START_TIMEOUT)
        wait_until("the main window, shown and active", self._main_shown, START_TIMEOUT)
        # Found once, while it is there, and held: looked up later, the search would
        # read windows that come and go (a dialog being destroyed answers BadWindow).
        self.main_xid = wait_until("the main window among the managed X windows", self._find_main_window,
                                   START_TIMEOUT)

    def _find_app(self):
        if self.process.poll() is not None:
            raise AssertionError(f"expected the program to run, found it ended with status {self.process.returncode}")
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return True, app
            except Exception:
                continue
        return False, "no application with the program's process id"

    def _main_shown(self):
        frame = self._main_frame()
        if frame is None:
            return False, "no main window"
        # A message the program shows at once (about its command line) takes the focus.
        return _ready(frame) or self._shown_dialog() is not None, f"{frame.name!r}, not active"

    def stop(self):
        problem = self._close()
        # A fault found by the sanitizers ends the program with status 1 (its report on stderr).
        status = self.process.returncode if self.process is not None else 0
        if problem is None and status != 0:
            problem = f"the program ended with status {status}"
        return problem

    def _close(self):
        """Closes the main window with Alt+F4; None when the program ended by itself or on
        Close, else why it had to be killed."""
        if self.process is None or self.process.poll() is not None:
            return None
        try:
            if self.dialog(timeout=0) is not None:
                problem = "a dialog was still open at the end"
            else:
                if window_manager_wanted():
                    self._main_active()
                    _key("alt+F4")
                else:
                    _ask_to_close(self._main_window())
                self.process.wait(timeout=ACTION_TIMEOUT)
                return None
        except AssertionError as e:
            problem = str(e)
        except subprocess.TimeoutExpired:
            problem = f"the program did not end within {ACTION_TIMEOUT:.0f} s of being closed"
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return problem + " (killed)"

    def _main_active(self):
        """Waits until Alt+F4 lands on the main window: the window manager, whose key it
        is, has the main window focused and has taken every event sent before (a change of
        the keymap, which it answers by grabbing its keys anew, among them)."""
        window = self._main_window()
        if _active_window() != window:
            # What a taskbar does; the window manager focuses the window when it can.
            _tool("xdotool", "windowactivate", str(window), check=False)
        wait_until("the main window focused by the window manager",
                   lambda: (_active_window() == window, f"window {_active_window()} focused"))
        wm = os.environ.get("DESKTOP_SESSION_WM_PID")
        if wm:
            _x_round_trip()
            wait_idle(int(wm))

    def running(self):
        return self.process is not None and self.process.poll() is None

    # -- windows -----------------------------------------------------------

    def _toplevels(self):
        try:
            # Each look is afresh: a cached copy misses dialogs that come and go.
            self.app.clear_cache()
            return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]
        except Exception:
            return []

    def _main_frame(self):
        for window in self._toplevels():
            if window is not None and _role(window) == pyatspi.ROLE_FRAME and _has(window, pyatspi.STATE_SHOWING):
                return window
        return None

    def _frame(self):
        frame = self._main_frame()
        if frame is None:
            raise AssertionError("expected the main window, found none shown")
        return frame

    def _shown_dialog(self):
        for window in self._toplevels():
            if window is not None and _role(window) in DIALOG_ROLES and _has(window, pyatspi.STATE_SHOWING):
                return window
        return None

    def _find_main_window(self):
        """(found, the X window of ours with the main window's title: the client window
        its frame holds). A listed window that goes while being read answers nothing."""
        title = self._frame().name
        names = []
        for window in _client_windows():
            props = _tool("xprop", "-id", str(window), "_NET_WM_PID", "_NET_WM_NAME", check=False)
            pid = re.search(r"_NET_WM_PID\(CARDINAL\) = (\d+)", props)
            name = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props)
            if pid and int(pid.group(1)) == self.process.pid and name:
                if name.group(1) == title:
                    return True, window
                names.append(name.group(1))
        return False, f"the program's windows titled {names}, none {title!r}"

    def _main_window(self):
        if self.main_xid is None:
            raise AssertionError("expected the main window's X window, found the program not started")
        return self.main_xid

    def _frame_window(self, window):
        root, parent = _parent_window(window)
        while parent != root:
            window = parent
            root, parent = _parent_window(window)
        return window

    def window_info(self):
        window = self._main_window()
        info = _tool("xwininfo", "-id", str(window))
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        extents = re.search(r"= (\d+), (\d+), (\d+), (\d+)", _x_property(window, "_NET_FRAME_EXTENTS"))
        left, _, top, _ = (int(v) for v in extents.groups()) if extents else (0, 0, 0, 0)
        actions = _x_property(window, "_NET_WM_ALLOWED_ACTIONS")
        hints = _x_property(window, "WM_NORMAL_HINTS")
        smallest = re.search(r"minimum size: (\d+) by (\d+)", hints)
        largest = re.search(r"maximum size: (\d+) by (\d+)", hints)
        fixed_size = bool(smallest and largest and smallest.groups() == largest.groups())
        return WindowInfo(
            title=self._frame().name,
            client_size=(value("Width"), value("Height")),
            position=(value("Absolute upper-left X") - left, value("Absolute upper-left Y") - top),
            resizable="_NET_WM_ACTION_RESIZE" in actions and not fixed_size,
            has_minimize="_NET_WM_ACTION_MINIMIZE" in actions,
            has_maximize="_NET_WM_ACTION_MAXIMIZE_HORZ" in actions or "_NET_WM_ACTION_MAXIMIZE_VERT" in actions,
        )

    def frame_rect(self):
        info = _tool("xwininfo", "-id", str(self._frame_window(self._main_window())))
        return tuple(int(re.search(label + r":\s+(-?\d+)", info).group(1))
                     for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def screen_size(self):
        info = _tool("xwininfo", "-root")
        return tuple(int(re.search(label + r":\s+(\d+)", info).group(1)) for label in ("Width", "Height"))

    def position_factor(self):
        return int(self.SCALES[self.scale].get("GDK_SCALE", 1))

    def screenshot(self, path):
        frame = self._frame_window(self._main_window())
        info = _tool("xwininfo", "-id", str(frame))
        left, top = (int(re.search(label + r":\s+(-?\d+)", info).group(1))
                     for label in ("Absolute upper-left X", "Absolute upper-left Y"))
        factor = int(self.SCALES[self.scale].get("GDK_SCALE", 1))
        moving = [tuple(v * factor for v in _extents(n)) for n in _descendants(self._frame())
                  if self.KINDS.get(_role(n)) == "picture"]
        moving = [(x - left, y - top, w, h) for x, y, w, h in moving]
        # Drawing follows mapping by a frame or two: take it once two shots agree,
        # the animated picture aside (it moves on throughout).
        self.idle()
        previous = shot = None
        for _ in range(20):
            shot = subprocess.run(["/usr/bin/import", "-window", str(frame), "-depth", "8", "ppm:-"],
                                  capture_output=True, timeout=30, check=True).stdout
            still = _blanked(shot, moving)
            if still == previous:
                break
            previous = still
            time.sleep(0.1)
        subprocess.run(["/usr/bin/convert", "ppm:-", path], input=shot, capture_output=True, timeout=30, check=True)

    # -- the main window's controls -----------------------------------------

    def _control(self, roles, name):
        def probe():
            found = []
            for node in _descendants(self._frame()):
                if _role(node) in roles:
                    if node.name == name:
                        return True, node
                    found.append(node.name)
            return False, f"only {found}"
        return wait_until(f"a control named {name!r}", probe)

    def click(self, button):
        target = self._control((pyatspi.ROLE_PUSH_BUTTON,), button)
        if not _has(target, pyatspi.STATE_SENSITIVE):
            raise AssertionError(f"expected button {button!r} to be enabled, found it disabled")
        _click(target, self.position_factor())

    def set_text(self, box, text):
        target = self._control(BOX_ROLES, box)
        _click(target, self.position_factor())
        wait_until(f"box {box!r} focused", lambda: (_has(target, pyatspi.STATE_FOCUSED), "not focused"))
        _type_into(target, text, _holds)

    def get_text(self, box):
        return _text_of(self._control(BOX_ROLES, box))

    KEYS = {"tab": "Tab", "shift+tab": "shift+Tab", "enter": "Return", "space": "space"}

    def press_key(self, key):
        before = self.focused()
        _key(self.KEYS[key])
        self.idle()
        if key.endswith("tab"):
            # Taken by now; what the bus tells of the focus follows the program's events.
            try:
                wait_until("the focus to move", lambda: (self.focused() != before, before))
            except AssertionError:
                pass  # it may rightly stay (a single control); focused() tells

    KINDS = {pyatspi.ROLE_LABEL: "label", pyatspi.ROLE_TEXT: "box", pyatspi.ROLE_ENTRY: "box",
             pyatspi.ROLE_PUSH_BUTTON: "button", pyatspi.ROLE_ICON: "picture", pyatspi.ROLE_IMAGE: "picture"}

    def _client_origin(self):
        info = _tool("xwininfo", "-id", str(self._main_window()))
        return tuple(int(re.search(label + r":\s+(-?\d+)", info).group(1))
                     for label in ("Absolute upper-left X", "Absolute upper-left Y"))

    def layout(self):
        ox, oy = self._client_origin()
        # The bus speaks in GDK's pixels, X in the screen's: GDK_SCALE apart.
        factor = int(self.SCALES[self.scale].get("GDK_SCALE", 1))
        controls = []
        for node in _descendants(self._frame()):
            kind = self.KINDS.get(_role(node))
            if kind is None:
                continue
            x, y, w, h = (v * factor for v in _extents(node))
            controls.append({"kind": kind, "text": node.name if kind in ("label", "button") else "",
                             "rect": (x - ox, y - oy, w, h)})
        return controls

    def picture(self, path):
        pictures = [n for n in _descendants(self._frame()) if self.KINDS.get(_role(n)) == "picture"]
        if not pictures:
            raise AssertionError("expected a picture in the window, found none")
        x, y, w, h = _extents(pictures[0])
        _tool("/usr/bin/import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)

    def focused(self):
        _pump()
        for node in _descendants(self._frame()):
            if _has(node, pyatspi.STATE_FOCUSED):
                return node.name
        return ""

    # -- dialogs -------------------------------------------------------------

    def dialog(self, timeout=ACTION_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            _pump()
            window = self._shown_dialog()
            if window is not None:
                read = self._read_dialog(window)
                if read is not None:
                    return read
            if time.monotonic() >= deadline:
                return None
            time.sleep(POLL)

    def idle(self):
        if self.running():
            _x_round_trip()
            wait_idle(self.process.pid)

    def settled_dialog(self):
        self.idle()
        _pump()
        if self._shown_dialog() is None:
            return None
        # There, but not read in full yet (its accessible parts still coming): read it.
        return self.dialog(timeout=ACTION_TIMEOUT) or Dialog(kind="?", caption="(unreadable)")

    def _read_dialog(self, window):
        try:
            kind = DIALOG_ROLES[_role(window)]
            nodes = _descendants(window)
            buttons = [n for n in nodes if _role(n) == pyatspi.ROLE_PUSH_BUTTON]
            if kind == "file":
                # Only the row at the bottom: the rest are the path bar's folders.
                bottom = max((_extents(b)[1] for b in buttons), default=0)
                buttons = [b for b in buttons if _extents(b)[1] == bottom]
                text = ""
            else:
                text = "\n".join(_text_of(n) for n in nodes if _role(n) == pyatspi.ROLE_LABEL and _text_of(n))
            buttons.sort(key=lambda b: _extents(b)[0])
            icons = [n for n in nodes if _role(n) in (pyatspi.ROLE_ICON, pyatspi.ROLE_IMAGE) and n.name == "Error"]
            if not buttons:
                return None  # still being built
            return Dialog(kind=kind, caption=window.name, text=text, buttons=[b.name for b in buttons],
                          icon="error" if icons else "")
        except Exception:
            return None  # it went while being read

    def _dialog_window(self, kind):
        def probe():
            shown = self._shown_dialog()
            return shown is not None, shown if shown is not None else "none"
        window = wait_until(f"a {kind} dialog", probe)
        if DIALOG_ROLES.get(_role(window)) != kind:
            raise AssertionError(f"expected a {kind} dialog, found {window.name!r}")
        return window

    def _wait_closed(self, window, what, timeout=ACTION_TIMEOUT):
        wait_until(f"{what} to close", lambda: (not _has(window, pyatspi.STATE_SHOWING), "it still shown"), timeout)

    def _dialog_button(self, window, label):
        buttons = [n for n in _descendants(window) if _role(n) == pyatspi.ROLE_PUSH_BUTTON]
        for button in buttons:
            if button.name == label:
                return button
        raise AssertionError(f"expected a button {label!r}, found {[b.name for b in buttons]}")

    def press(self, label):
        window = self._dialog_window("message")
        self._wait_settled(window, "the message box")
        _click(self._dialog_button(window, label), self.position_factor())
        self._wait_closed(window, f"the message box (its {label!r} clicked)")

    def _wait_settled(self, window, what):
        """Waits for what a person sees before pressing: the dialog on the screen, focused,
        where it stays, and the program done with showing it. GTK calls a dialog showing as
        soon as it asks for it to be mapped; until the window manager has framed, placed,
        mapped and focused it, a click goes to the main window under it, which the dialog
        blocks, and is lost."""
        last = [None]

        def probe():
            try:
                now = _extents(window)
            except Exception:  # it went while being read
                return False, "it gone"
            active = _ready(window)
            steady, last[0] = now == last[0], now
            return active and steady, f"it at {now}, {'active' if active else 'not active'}"
        wait_until(f"{what} focused and at rest", probe)
        self.idle()

    def choose_file(self, path):
        window = self._dialog_window("file")
        # Keys go where the window manager has put the focus, which comes after the
        # bus calls the chooser active: wait for it to be on the screen and at rest.
        self._wait_settled(window, "the file chooser")
        entry = self._open_name_box(window)
        try:
            _type_into(entry, path, self._settled)
            self._wait_name_taken(entry, path)
        except NotImplementedError:
            # What the accessibility bridge says, without words, of a box that went.
            raise AssertionError(f"expected the file chooser's name box to stay while {path!r} was typed, "
                                 "found it gone") from None
        _key("Return")
        self._wait_closed(window, f"the file chooser (Enter pressed on {path!r})")

    def _wait_name_taken(self, entry, path):
        """Until the chooser has taken in the typed name, when an Enter opens it: the
        chooser's timer has come due since the name's last change, and the main loop has
        slept since (GLib runs a timer that is due before it sleeps again). A completion
        that GTK adds meanwhile (the folder listed late) is deleted and waited for anew."""
        def probe():
            self.idle()   # the keys typed, taken
            changed_by = time.monotonic()
            now = _text_of(entry)
            if now != path:
                self._settled(entry, path)   # a completion deleted: a change of its own
                return False, repr(now)
            time.sleep(max(0.0, changed_by + CHOOSER_NAME_TIMER - time.monotonic()))
            self.idle()
            now = _text_of(entry)
            return now == path, repr(now)
        wait_until(f"the file chooser to take in {path!r}", probe)

    def _open_name_box(self, window):
        # Held until the name box is there: a key release that comes before GTK
        # has realized the box it just made reaches it unrealized (a Gtk-CRITICAL).
        _tool("xdotool", "keydown", "ctrl+l")
        try:
            entry = wait_until("the file chooser's name box focused", lambda: self._focused_box(window))
        finally:
            _tool("xdotool", "keyup", "ctrl+l")
        self.idle()
        return entry

    @staticmethod
    def _focused_box(window):
        for node in _descendants(window):
            if _role(node) in BOX_ROLES and _has(node, pyatspi.STATE_FOCUSED):
                return True, node
        return False, "no focused box"

    @staticmethod
    def _settled(entry, path):
        now = _text_of(entry)
        if now != path and now.startswith(path):
            # GTK completed the name inline, the rest selected: a person deletes it.
            _key("Delete")
            now = _text_of(entry)
        return now == path, repr(now)

    def cancel_file_dialog(self):
        window = self._dialog_window("file")
        self._wait_settled(window, "the file chooser")
        _click(self._dialog_button(window, "Cancel"), self.position_factor())
        self._wait_closed(window, "the file chooser (its Cancel clicked)")

    # -- dropping files ------------------------------------------------------------

    def drop(self, paths):
        """A real XDND drag: from drag_source.py's window (GTK's own drag source) to an
        empty spot of the main window, with the mouse held down on the way. Each move is
        taken by the source before the next; the button comes up once the source and the
        window have each taken the last position and its answer (XDND's position and
        status messages), so that the source knows the window takes the drop."""
        target = self._client_origin()
        spot = (target[0] + int(300 * self.scale), target[1] + int(20 * self.scale))
        source = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "drag_source.py"), "40", "40", *paths],
                                  stdout=subprocess.PIPE, env=self.env)
        said = _Said(source)
        try:
            window = said.next("ready")[1]
            info = _tool("xwininfo", "-id", window)
            x, y, w, h = (int(re.search(label + r":\s+(-?\d+)", info).group(1))
                          for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
            start = (x + w // 2, y + h // 2)

            def taken(*argv):
                if argv:
                    _tool("xdotool", *argv)
                _x_round_trip()
                wait_idle(source.pid)

            taken("mousemove", str(start[0]), str(start[1]))
            taken("mousedown", "1")
            # Small steps, as a hand moves: GTK starts the drag past its threshold.
            steps = 15
            for i in range(1, steps + 1):
                taken("mousemove", str(start[0] + (spot[0] - start[0]) * i // steps),
                      str(start[1] + (spot[1] - start[1]) * i // steps))
            said.next("begun")
            # The last position, on its way from the source to the window and its answer
            # back: each taken in turn before the button comes up.
            for _ in range(2):
                self.idle()
                taken()
            taken("mouseup", "1")
            said.next("sent")
            said.next("ended")
        finally:
            if source.poll() is None:
                source.kill()
            source.wait()
            source.stdout.close()

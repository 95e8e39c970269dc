"""What an end-to-end scenario may do with the program, as a person would.

Each program has one driver: gtk_driver.py (the Linux program, through the
accessibility interface, with real mouse clicks and key presses on Xvfb),
win32_driver.py (the Windows program under Wine, through a small Windows
helper program that finds windows and clicks and types like a user) and
web_driver.py (the page in Chromium, Firefox or WebKit, through web/driver.js).
Every hook that a scenario's steps (steps.py) or the run (run_e2e.py) may call is
declared here, with its default where a driver may go without it.
"""

from dataclasses import dataclass, field


@dataclass
class Dialog:
    kind: str                 # "message" (a message box or question) or "file" (the open-file dialog)
    caption: str              # the dialog's title bar text
    text: str = ""            # a message box's text
    buttons: list = field(default_factory=list)   # button labels, in order, e.g. ["OK"] or ["Yes", "No"]
    icon: str = ""            # "error" when the box shows the error icon, else ""


@dataclass
class WindowInfo:
    title: str
    client_size: tuple        # (width, height) of the client area, in pixels
    position: tuple           # (x, y) of the window's frame on the screen
    resizable: bool
    has_minimize: bool
    has_maximize: bool


class Driver:
    """Every call acts on the one running program; they raise AssertionError
    (with what was expected and what was found) when the window does not answer."""

    # The steps that only this driver's program has, by name, each called as
    # step(run, *args) like those of steps.STEPS (the page's: page_steps.py).
    steps = {}

    def skip_reason(self, scenario):
        """Why this run cannot run the scenario (it is then printed as SKIP with the
        reason, and counted), or None: it runs."""
        return None

    def start(self, workdir, args=(), scale=1):
        """Starts the program (current folder: workdir) with the given arguments, the
        screen at that scale (1, 1.5 or 2), and waits for its main window."""
        raise NotImplementedError

    def drop(self, paths):
        """Drags the files (paths as the program takes them) from a file manager's
        window and drops them on the main window, away from its controls."""
        raise NotImplementedError

    def stop(self):
        """Closes the main window as a user would and waits for the program to end;
        kills it if it does not. Safe to call when it has already ended. Returns what
        was wrong with the way it ended (a status, a kill, errors it reported), or None."""
        raise NotImplementedError

    def window_info(self) -> WindowInfo:
        raise NotImplementedError

    def click(self, button):
        """A mouse click on the main window's button "Open" or "Chang". Returns at once:
        a dialog that the click opens is then read with dialog()."""
        raise NotImplementedError

    def set_text(self, box, text):
        """Replaces the text of the box "Input" or "Output" by typing it (select all, then type)."""
        raise NotImplementedError

    def get_text(self, box) -> str:
        raise NotImplementedError

    def dialog(self, timeout=10.0):
        """The modal dialog now shown over the main window, or None when none appears in time."""
        raise NotImplementedError

    def idle(self):
        """Waits until the program has taken every input sent to it and waits for the
        next (its window drawn, nothing of its own left to do); AssertionError when it
        stays busy. What a click or key press makes happen has happened by then."""
        raise NotImplementedError

    def settled_dialog(self):
        """The dialog shown once the program is idle, or None: for "nothing happens".
        A driver that cannot tell when its program is idle looks for a while instead."""
        if type(self).idle is Driver.idle:
            return self.dialog(timeout=1.5)
        self.idle()
        return self.dialog(timeout=0)

    def press(self, label):
        """Presses the button of that label in the message box now shown; waits until it closes."""
        raise NotImplementedError

    def choose_file(self, path):
        """In the open-file dialog now shown: types the full path into its name box and confirms."""
        raise NotImplementedError

    def cancel_file_dialog(self):
        raise NotImplementedError

    def press_key(self, key):
        """A key press where the keyboard focus is: "tab", "shift+tab", "enter" or "space"."""
        raise NotImplementedError

    def press_tab(self):
        self.press_key("tab")

    def layout(self) -> list:
        """The main window's visible controls, each a dict: kind ("label", "box",
        "button" or "picture"), text (what it shows; "" for boxes and pictures)
        and rect (left, top, width, height) in pixels of the client area."""
        raise NotImplementedError

    def focused(self) -> str:
        """The accessible name of the control that has the keyboard focus:
        "Input", "Output", "Open" or "Chang"."""
        raise NotImplementedError

    def frame_rect(self) -> tuple:
        """The main window with its frame (left, top, width, height), in the screen's pixels."""
        raise NotImplementedError

    def screen_size(self) -> tuple:
        """(width, height) of the screen, in its pixels."""
        raise NotImplementedError

    def position_factor(self):
        """Screen pixels to one pixel of a window's position as the program gives it."""
        return 1

    def screenshot(self, path):
        """Saves a PNG of the main window (its frame included) to path."""
        raise NotImplementedError

    def picture(self, path):
        """Saves a PNG of what the picture control shows on screen at this moment."""
        raise NotImplementedError

    def running(self) -> bool:
        raise NotImplementedError

    def close(self):
        """Ends what the driver keeps between runs of the program (after the last one)."""

    def native_path(self, path) -> str:
        """How the program shows (and takes) a path of this machine: the same on
        Linux, a drive path such as Z:\\tmp\\x under Wine."""
        return path

    def shown_path(self, path) -> str:
        """What the program's boxes show for a file it was given: the path as it
        takes it, unless its program sees less of it (a page sees the name only)."""
        return self.native_path(path)

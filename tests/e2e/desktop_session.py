#!/usr/bin/python3
"""A private desktop for the end-to-end tests (the GTK program, and Wine).

Starts Xvfb on a free display, a private D-Bus session bus, the accessibility
bus and metacity (see screen_size and window_manager_wanted), runs a command inside, then takes everything down again. Works
as root, with no display and no session of its own.

    tests/e2e/desktop_session.py -- COMMAND [ARGS...]      (exit status: the command's)

or from Python (pyatspi reads the session's addresses from the environment
when it is first imported, so a driver in the same process comes after):

    with DesktopSession() as session:
        subprocess.run(cmd, env=session.env)      # or: os.environ.update(session.env)

Set DESKTOP_SESSION_VERBOSE=1 to see the session's own output on stderr.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Room for the window at twice its size at its designed place (550, 312).
SCREEN_SIZE = "2560x1600"
SCREEN = SCREEN_SIZE + "x24"


def screen_size():
    """The screen a session gets, "WxH": SORVANTA_SCREEN where a test asks for a size
    of its own (tests/e2e/CMakeLists.txt), else SCREEN's."""
    return os.environ.get("SORVANTA_SCREEN") or SCREEN_SIZE


def window_manager_wanted():
    """SORVANTA_WINDOW_MANAGER=none: no window manager, so that nothing but the
    programs themselves places their windows."""
    return os.environ.get("SORVANTA_WINDOW_MANAGER") != "none"

START_TIMEOUT = 120.0  # seconds for each part of the session to come up (a busy 2-core machine)
STOP_TIMEOUT = 5.0     # seconds for each part to go after SIGTERM


def wait_for(what, condition, timeout=START_TIMEOUT, interval=0.05, error=RuntimeError):
    """Polls condition() until it returns something true; raises error after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise error(f"{what} did not happen within {timeout:.0f} s")
        time.sleep(interval)


def read_line(fd, what, timeout=START_TIMEOUT):
    """Reads one line that a child writes to the pipe fd once it is ready."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise RuntimeError(f"desktop_session: {what} did not start within {timeout:.0f} s")
        ready, _, _ = select.select([fd], [], [], remaining)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise RuntimeError(f"desktop_session: {what} ended before it was ready")
            data += chunk
    return data.decode().strip()


class DesktopSession:
    def __init__(self, screen=None, log=None):
        self.screen = screen or screen_size() + "x24"
        self.log = log if log is not None else subprocess.DEVNULL
        self.children = []     # Popen objects, in start order; each leads its own process group
        self.env = None
        self.private = None

    # -- the parts ---------------------------------------------------------

    def _spawn(self, argv, **kwargs):
        kwargs.setdefault("stdout", self.log)
        kwargs.setdefault("stderr", self.log)
        child = subprocess.Popen(argv, env=self.env, start_new_session=True, **kwargs)
        self.children.append(child)
        return child

    def _start_x(self):
        r, w = os.pipe()
        try:
            self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen, "-dpi", "96",
                         "-nolisten", "tcp", "-noreset", "+extension", "XTEST"], pass_fds=[w])
            os.close(w)
            w = -1
            display = ":" + read_line(r, "Xvfb")
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)
        self.env["DISPLAY"] = display
        # No key repeat: on a busy machine a key held a moment too long (its release
        # comes late) would type its letter twice.
        subprocess.run(["xset", "r", "off"], env=self.env, check=True, timeout=10,
                       stdout=self.log, stderr=self.log)

    def _start_session_bus(self):
        r, w = os.pipe()
        try:
            self._spawn(["dbus-daemon", "--session", "--nofork", "--nosyslog", f"--print-address={w}"],
                        pass_fds=[w])
            os.close(w)
            w = -1
            self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line(r, "the D-Bus session bus")
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)

    def _bus_call(self, *args):
        done = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=2000", *args],
                              env=self.env, capture_output=True, text=True, timeout=10)
        return done.stdout if done.returncode == 0 else ""

    def _start_accessibility_bus(self):
        # Started here rather than by D-Bus activation, so that it is ours to stop.
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        wait_for("the accessibility bus", lambda: "true" in self._bus_call(
            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"))
        reply = self._bus_call("--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
        address = reply.split('"')[1] if '"' in reply else ""
        if not address:
            raise RuntimeError("desktop_session: the accessibility bus gave no address")
        self.env["AT_SPI_BUS_ADDRESS"] = address

    def _root_property(self, name):
        done = subprocess.run(["xprop", "-root", name], env=self.env, capture_output=True, text=True, timeout=10)
        return done.stdout if done.returncode == 0 and "not found" not in done.stdout else ""

    # Metacity, because it honours what the window asks of its frame (no minimise
    # or maximise button on a fixed dialog); openbox keeps those buttons regardless.
    def _start_window_manager(self):
        wm = self._spawn(["metacity", "--replace", "--sm-disable"])
        wait_for("metacity", lambda: "window id" in self._root_property("_NET_SUPPORTING_WM_CHECK"))
        # A driver waits for the window manager too (its key grabs, its focus).
        self.env["DESKTOP_SESSION_WM_PID"] = str(wm.pid)

    # -- the whole -----------------------------------------------------------

    def start(self):
        self.private = tempfile.mkdtemp(prefix="sorvanta-session-")
        os.chmod(self.private, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                            "NO_AT_BRIDGE", "GTK_MODULES", "SESSION_MANAGER", "XAUTHORITY")}
        env.update({
            # Nothing of the session (recent files, settings) lands in the user's
            # own folders; HOME stays, for the tools that find themselves through it.
            "XDG_RUNTIME_DIR": self.private,
            "XDG_CONFIG_HOME": os.path.join(self.private, "config"),
            "XDG_DATA_HOME": os.path.join(self.private, "data"),
            "XDG_CACHE_HOME": os.path.join(self.private, "cache"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "GDK_BACKEND": "x11",
            "GDK_SCALE": "1",
            "GDK_DPI_SCALE": "1",
            "GSETTINGS_BACKEND": "memory",
            "GTK_A11Y": "atspi",          # GTK 4 asks for it by name; GTK 3 only needs NO_AT_BRIDGE unset
            "GNOME_ACCESSIBILITY": "1",
        })
        self.env = env
        try:
            self._start_x()
            self._start_session_bus()
            self._start_accessibility_bus()
            if window_manager_wanted():
                self._start_window_manager()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        # The last started goes first; each group is only what this session started.
        for child in reversed(self.children):
            stop_group(child)
        self.children = []
        if self.private:
            shutil.rmtree(self.private, ignore_errors=True)
            self.private = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


def stop_group(child, timeout=STOP_TIMEOUT):
    """SIGTERM to the process group led by child, SIGKILL to what remains after timeout."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(child.pid, sig)
        except ProcessLookupError:
            pass
        try:
            child.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            continue
        # The leader is gone; helpers it left in its group get the same signal.
        try:
            os.killpg(child.pid, sig)
        except ProcessLookupError:
            pass
        return


def main(argv):
    if "--" in argv:
        argv = argv[argv.index("--") + 1:]
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    # A SIGTERM to this helper still takes the session down (through __exit__).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    with DesktopSession(log=sys.stderr if os.environ.get("DESKTOP_SESSION_VERBOSE") else None) as session:
        command = subprocess.Popen(argv, env=session.env, start_new_session=True)
        try:
            return command.wait()
        except KeyboardInterrupt:
            return 130
        finally:
            stop_group(command)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

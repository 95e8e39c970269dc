"""The Windows program under Wine, driven as a person would.

Every action goes through driver.exe (tests/e2e/win32/driver.cpp), a small Windows program
of ours that runs beside Sorvanta.exe in the same Wine session: it finds the
windows, clicks with the mouse and types with the keyboard (SendInput), and
reads back what each window shows. One run of it serves a whole run of the
program ("driver.exe serve": a command a line, one line of JSON for each answer);
starting a Windows program under Wine takes a good part of a second.

    python3 tests/e2e/win32_driver.py run PROGRAM.exe [ARGS...]
        runs a Windows console program in the session (no display) and exits
        with its code (the checks of the Win32 file routines use this);
    python3 tests/e2e/win32_driver.py session COMMAND [ARGS...]
        runs a Linux command in the session, display included (wine_session.sh).

The programs are looked for in $SORVANTA_WINDOWS_BUILD, else build/win64, and the
helper is $SORVANTA_WINDOWS_DRIVER, else driver.exe beside them. A 32-bit program runs
under Wine's 32-bit loader, in a prefix that has Wine's 32-bit half (WoW64).
"""

import fcntl
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from desktop_session import DesktopSession, wait_for  # noqa: E402
from driver import Dialog, Driver, WindowInfo  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
WINE = "/usr/lib/wine/wine64"          # called directly: the "wine" wrapper needs the 32-bit loader
WINE32 = "/usr/lib/wine/wine"          # 32-bit programs (wine32:i386), in a prefix made after it came
WINESERVER = "/usr/lib/wine/wineserver"
WINE_FONTS = Path("/usr/share/wine/fonts")

# Limits only: each wait ends when what it waits for is there. The 32-bit program runs
# under Wine's 32-bit loader through an emulator, which on two busy cores takes minutes
# where the 64-bit one on a quiet machine takes seconds.
START_TIMEOUT = 600.0    # the main window of a program just started; Wine's desktop to come up
ACTION_TIMEOUT = 120.0   # a dialog to come, the program to end after Close
HELPER_TIMEOUT = 600.0   # one command of driver.exe (its own waits are a minute each)
SERVER_TIMEOUT = 300.0   # a wineserver told to end (wineserver -k) to be gone
PREFIX_WAIT = 3600.0     # another session in the same prefix to end (a whole 32-bit run)
# The prefixes held by the sessions this process runs inside (os.pathsep between them).
HELD_PREFIXES = "SORVANTA_WINE_SESSIONS"


def default_prefix():
    """The session's prefix: $SORVANTA_WINEPREFIX (the 32-bit build has one of its own), else build/wine-prefix."""
    return Path(os.environ.get("SORVANTA_WINEPREFIX") or BUILD / "wine-prefix")


def is_32bit(program):
    """Whether a Windows program is a 32-bit x86 one (its PE header's machine is i386)."""
    try:
        with open(program, "rb") as f:
            head = f.read(4096)
    except OSError:
        return False
    pe = int.from_bytes(head[0x3c:0x40], "little") if head[:2] == b"MZ" else 0
    return head[pe:pe + 6] == b"PE\0\0\x4c\x01"


def wine_path(path):
    """A Linux path as the Windows program sees it: drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineSession:
    """A private Wine prefix under build/ (made once), and an X display:
    the one in DISPLAY, or else a private desktop (desktop_session.py).

    A session has the prefix to itself from start to stop, and with it the prefix's
    wineserver and desktop (explorer.exe), which it starts anew and ends: a wineserver
    left by an earlier run would still serve that run's display, which is gone."""

    def __init__(self, prefix=None, display=True, dpi=None, wow64=False):
        self.prefix = Path(prefix or default_prefix())
        self.wow64 = wow64             # 32-bit programs will run in it
        self.want_display = display
        self.dpi = dpi                 # the screen's LogPixels; None: Wine's own 96
        self.env = None
        self._desktop = None
        self._lock = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        if self.env is not None:
            return
        env = dict(os.environ)
        held = [p for p in env.get(HELD_PREFIXES, "").split(os.pathsep) if p]
        if str(self.prefix) in held:
            raise AssertionError(f"{self.prefix} is already the prefix of the Wine session this runs in: "
                                 "a second session there would wait for the first to end")
        env.update(WINEPREFIX=str(self.prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env[HELD_PREFIXES] = os.pathsep.join([*held, str(self.prefix)])
        self.env = env
        try:
            self._take_prefix()
            # What still runs in the prefix is left by a session that did not end (killed).
            self._end_wine()
            if self.want_display and not env.get("DISPLAY"):
                self._start_display()
            self._ensure_prefix()
        except BaseException:
            self.stop()
            raise

    def _take_prefix(self):
        """The prefix to this session alone until stop(): another session there waits."""
        self.prefix.parent.mkdir(parents=True, exist_ok=True)
        lock = open(str(self.prefix) + ".lock", "w")
        told = []

        def taken():
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                self._lock = lock
                return True
            except BlockingIOError:
                if not told:
                    told.append(True)
                    print(f"win32_driver: waiting for the other Wine session in {self.prefix} to end",
                          file=sys.stderr, flush=True)
                return False
        try:
            wait_for(f"the other Wine session in {self.prefix} to end", taken, timeout=PREFIX_WAIT, interval=0.5,
                     error=AssertionError)
        finally:
            if self._lock is None:
                lock.close()

    def _end_wine(self):
        """Ends the prefix's wineserver and every Windows process of it, and waits until they are gone."""
        subprocess.run([WINESERVER, "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=SERVER_TIMEOUT)
        try:
            subprocess.run([WINESERVER, "-w"], env=self.env, stderr=subprocess.DEVNULL, timeout=SERVER_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the wineserver of {self.prefix} did not end within {SERVER_TIMEOUT:.0f} s "
                                 "of wineserver -k") from None

    def _start_display(self):
        # The same private desktop as the GTK tests: Xvfb and a window manager, each waited for.
        self._desktop = DesktopSession().start()
        self.env["DISPLAY"] = self._desktop.env["DISPLAY"]

    def _ensure_prefix(self):
        """wineboot once (the session has the prefix to itself); then our settings: Wine
        draws the Windows frame itself (so sizes and the caption are as on Windows) and
        Wine's own fonts (Tahoma, the caption buttons' Marlett) are installed in the prefix."""
        ready = self.prefix / ".sorvanta-ready"
        if self.wow64 and not os.path.exists(WINE32):
            raise AssertionError(f"32-bit programs need {WINE32} (wine32:i386; scripts/test installs it)")
        if ready.exists() and (not self.wow64 or (self.prefix / "drive_c/windows/syswow64").is_dir()):
            return
        if ready.exists():
            # Made before wine32 came, this prefix cannot start 32-bit programs: make it anew.
            self._end_wine()
            shutil.rmtree(self.prefix)
        subprocess.run([WINE, "wineboot", "--init"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env, check=True)
        subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated",
                        "/t", "REG_SZ", "/d", "N", "/f"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for key in (r"HKCU\Control Panel\Desktop",
                    r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"):
            if self.dpi:
                subprocess.run([WINE, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                                "/d", str(self.dpi), "/f"], env=self.env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env, check=True)
        fonts = self.prefix / "drive_c" / "windows" / "Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        for font in WINE_FONTS.glob("*.ttf"):
            shutil.copy(font, fonts / font.name)
        ready.touch()

    @staticmethod
    def _loader(args):
        return WINE32 if is_32bit(args[0]) else WINE

    def run(self, args, **kwargs):
        return subprocess.run([self._loader(args), *map(str, args)], env=self.env, **kwargs)

    def popen(self, args, **kwargs):
        return subprocess.Popen([self._loader(args), *map(str, args)], env=self.env, **kwargs)

    def stop(self):
        if self.env is None:
            return
        try:
            if self._lock is not None:
                # The wineserver and its desktop belong to this session's display: they
                # end with it, before the display goes and before the next session comes.
                self._end_wine()
        finally:
            if self._desktop:
                self._desktop.stop()
                self._desktop = None
            if self._lock is not None:
                self._lock.close()   # the prefix is free for the next session
                self._lock = None
            self.env = None


class NoAnswer(AssertionError):
    """driver.exe ended without a word: whether it acted is unknown."""


class Win32Driver(Driver):
    """Drives build/win64/Sorvanta.exe, or the one in $SORVANTA_WINDOWS_BUILD
    (build/win32: the 32-bit program)."""

    def __init__(self, session=None, build=None):
        build = Path(build or os.environ.get("SORVANTA_WINDOWS_BUILD") or BUILD / "win64")
        self.session = session
        self._own_session = session is None
        self.program = build / "Sorvanta.exe"
        self.helper = Path(os.environ.get("SORVANTA_WINDOWS_DRIVER") or build / "driver.exe")
        self.proc = None
        self.server = None        # driver.exe serve, in self.session
        self._server_errors = None
        self._dpi = None
        self._parked = {}         # dpi: (session, server, its stderr) between runs

    # -- helpers --------------------------------------------------------------

    @staticmethod
    def native_path(path):
        """What the program shows for a Linux path (its boxes hold Wine paths)."""
        return wine_path(path)

    @staticmethod
    def _hex(text):
        return text.encode("utf-8").hex()

    def _ask(self, *args, check=True, timeout=HELPER_TIMEOUT):
        how, lines, errors = self._run_helper(args, timeout)
        if not lines:
            # Asked once: driver.exe that ends (or hangs) on a question is a fault to mend.
            raise NoAnswer(f"driver.exe {' '.join(args)}: {how}" + (f"; it said: {errors.strip()}" if errors.strip()
                                                                    else ""))
        answer = json.loads(lines[-1])
        if check and isinstance(answer, dict) and "error" in answer:
            raise AssertionError(f"driver.exe {args[0]}: {answer['error']}")
        return answer

    def _run_helper(self, args, timeout=HELPER_TIMEOUT):
        """Gives the command to driver.exe serve (started when there is none) and reads
        its answer: (how it ended when it gave none, the answer's lines, what it said on stderr)."""
        if self.server is None or self.server.poll() is not None:
            self._start_server()
        server = self.server
        try:
            server.stdin.write((" ".join(args) + "\n").encode("ascii"))
            server.stdin.flush()
        except OSError:
            pass   # it has ended: told below
        # Waited for by the line, never for the end of the pipe: a Wine helper that
        # driver.exe started (the wineserver) may hold the pipe open long after.
        read = b""
        deadline = time.monotonic() + timeout
        while b"\n" not in read and time.monotonic() < deadline:
            ready, _, _ = select.select([server.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(server.stdout.fileno(), 65536)
                if not chunk:
                    break
                read += chunk
            elif server.poll() is not None:
                break
        if b"\n" not in read:
            ended = server.poll()
            how = (f"ended without a word (exit {ended})" if ended is not None else
                   f"gave no answer within {timeout:.0f} s")
            errors = self._errors_said()
            self._stop_server()   # dead, or stuck: the next command gets a new one
            return how, [], errors
        return None, read.decode("ascii", "replace").strip().splitlines(), ""

    def _start_server(self):
        self._stop_server()
        self._server_errors = tempfile.TemporaryFile()
        self.server = self.session.popen([self.helper, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=self._server_errors, bufsize=0)

    def _errors_said(self):
        if self._server_errors is None:
            return ""
        self._server_errors.seek(0)
        return self._server_errors.read().decode("utf-8", "replace")

    def _stop_server(self):
        server, self.server = self.server, None
        if server is not None:
            try:
                server.stdin.close()   # the end of its commands: it ends
            except OSError:
                pass
            try:
                server.wait(5)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait(10)
            server.stdout.close()
        if self._server_errors is not None:
            self._server_errors.close()
            self._server_errors = None

    # -- Driver ---------------------------------------------------------------

    def start(self, workdir, args=(), scale=1):
        if self.session is None:
            # A scaled screen is a prefix of its own: LogPixels is the whole prefix's.
            dpi = round(96 * scale)
            self._dpi = dpi
            if dpi in self._parked:
                # The session of an earlier run at this scale, its driver.exe still serving.
                self.session, self.server, self._server_errors = self._parked.pop(dpi)
            else:
                wow64 = is_32bit(self.program)
                self.session = (WineSession(wow64=wow64) if dpi == 96 else
                                WineSession(f"{default_prefix()}-{dpi}dpi", dpi=dpi, wow64=wow64))
        self.session.start()
        for needed in (self.program, self.helper):
            if not needed.exists():
                raise AssertionError(f"{needed} is not built (cmake --build build/win64)")
        # A program started before Wine's desktop has its display driver may find none
        # (Wine waits 10 s for the desktop) and make no window. driver.exe serve, the
        # session's first Windows program, brings the desktop up and keeps it.
        self._ask("desktop", str(int(START_TIMEOUT * 1000)), timeout=START_TIMEOUT + ACTION_TIMEOUT)
        # What Wine says when the program cannot start (it has no window then to say it in).
        said = tempfile.TemporaryFile()
        self.proc = self.session.popen([self.program, *args], cwd=str(workdir),
                                       stdout=subprocess.DEVNULL, stderr=said)

        def shown():
            if self.proc.poll() is not None:
                said.seek(0)
                words = said.read().decode("utf-8", "replace").strip()[-2000:]
                raise AssertionError(f"Sorvanta.exe ended at start (exit {self.proc.returncode})"
                                     + (f"; Wine said: {words}" if words else ", Wine said nothing"))
            return self._ask("find")["found"]
        try:
            wait_for("Sorvanta.exe's main window to show", shown, timeout=START_TIMEOUT, interval=0.1,
                     error=AssertionError)
            # Shown is not finished: under an emulator the controls come a while later.
            self.idle()
        except BaseException:
            self.stop()
            raise

    def stop(self):
        problem = None
        if self.proc is not None and self.proc.poll() is None:
            try:
                if self._ask("find")["found"]:
                    self._ask("close")
                self.proc.wait(ACTION_TIMEOUT)
            except AssertionError as e:
                problem = f"closing the main window: {e} (killed)"
            except subprocess.TimeoutExpired:
                problem = f"Sorvanta.exe did not end within {ACTION_TIMEOUT:.0f} s of Alt+F4 (killed)"
            if problem:
                self.proc.kill()
                self.proc.wait(10)
        self.proc = None
        if self._own_session and self.session is not None:
            # Kept for the next run at this scale (close() ends them).
            self._parked[self._dpi] = (self.session, self.server, self._server_errors)
            self.session = self.server = self._server_errors = None
        return problem

    def close(self):
        self.stop()
        for session, server, errors in self._parked.values():
            self.session, self.server, self._server_errors = session, server, errors
            self._stop_server()
            session.stop()
        self._parked = {}
        if self._own_session:
            self.session = None
        else:
            self._stop_server()

    def idle(self):
        """driver.exe idle: the program back in its message loop, its windows drawn."""
        if self.running():
            self._ask("idle")

    def window_info(self):
        w = self._ask("window")
        return WindowInfo(title=w["title"], client_size=tuple(w["client_size"]), position=tuple(w["position"]),
                          resizable=w["resizable"], has_minimize=w["has_minimize"], has_maximize=w["has_maximize"])

    def frame_rect(self):
        w = self._ask("window")
        return (*w["position"], *w["frame_size"])

    def screen_size(self):
        info = subprocess.run(["xwininfo", "-root"], env=self.session.env, capture_output=True, text=True,
                              timeout=30, check=True).stdout
        return tuple(int(re.search(label + r":\s+(\d+)", info).group(1)) for label in ("Width", "Height"))

    def controls(self):
        """Every child window of the main window, in z-order: class, name, text,
        rect (client coordinates: left, top, width, height), style."""
        return self._ask("controls")["controls"]

    def click(self, button):
        self._ask("click", button)

    def set_text(self, box, text):
        answer = self._ask("set_text", box, self._hex(text), check=False)
        if "error" in answer or not answer.get("typed"):
            raise AssertionError(f"typing into {box}: expected {text!r}, the box shows "
                                 f"{answer.get('text', answer.get('error'))!r}")

    def get_text(self, box):
        return self._ask("get_text", box)["text"]

    def dialog(self, timeout=ACTION_TIMEOUT):   # a dialog of the emulated 32-bit program may take its time
        deadline = time.monotonic() + timeout
        while True:
            d = self._ask("dialog")
            if d:
                d = self._painted(d)
                return Dialog(kind=d["kind"], caption=d["caption"], text=d["text"], buttons=d["buttons"],
                              icon=d["icon"])
            if time.monotonic() > deadline:
                return None
            time.sleep(0.2)

    def _painted(self, d):
        """The icon is read from the screen, as a person sees it. A box that has
        just come up on a busy machine may not have drawn its icon yet ("other":
        no colour of any icon there): once the program is idle it has drawn it."""
        if d.get("icon_kind") != "other":
            return d
        self.idle()
        again = self._ask("dialog")
        return again if again and again.get("caption") == d.get("caption") else d

    def _close_dialog(self, *command):
        """Runs a command that should close the dialog now shown: whether it closed."""
        return self._ask(*command)["closed"]

    def press(self, label):
        if not self._close_dialog("press", self._hex(label)):
            raise AssertionError(f"the dialog stayed open after pressing {label!r}")

    def choose_file(self, path):
        """path as the program takes it (see native_path)."""
        if not self._close_dialog("choose_file", self._hex(path)):
            raise AssertionError(f"the open-file dialog stayed open after choosing {path}")

    def cancel_file_dialog(self):
        if not self._close_dialog("cancel_file"):
            raise AssertionError("the open-file dialog stayed open after Cancel")

    def drop(self, paths):
        self._ask("drop", *map(self._hex, paths))

    def press_key(self, key):
        """A key press in the main window: "tab", "shift+tab", "enter", "space" or "escape"."""
        self._ask("key", key)

    KINDS = {"Static": "label", "Edit": "box", "Button": "button", "SorvantaPicture": "picture"}

    def layout(self):
        return [{"kind": self.KINDS.get(c["class"], c["class"]), "text": c["text"] if c["class"] != "Edit" else "",
                 "rect": tuple(c["rect"])} for c in self.controls() if c["visible"]]

    def focused(self):
        return self._ask("focused")["focused"]

    def screenshot(self, path):
        w = self._ask("window")
        (x, y), (width, height) = w["position"], w["frame_size"]
        # The screen's pixels where the window is: what a person sees, frame included.
        subprocess.run(["/usr/bin/import", "-display", self.session.env["DISPLAY"], "-window", "root",
                        "-crop", f"{width}x{height}+{x}+{y}", "+repage", str(path)], check=True)

    def picture(self, path):
        w = self._ask("window")
        pic = next(c for c in self.layout() if c["kind"] == "picture")
        x, y = w["client_origin"][0] + pic["rect"][0], w["client_origin"][1] + pic["rect"][1]
        subprocess.run(["/usr/bin/import", "-display", self.session.env["DISPLAY"], "-window", "root",
                        "-crop", f"{pic['rect'][2]}x{pic['rect'][3]}+{x}+{y}", "+repage", str(path)], check=True)

    def running(self):
        return self.proc is not None and self.proc.poll() is None


def main(argv):
    # A SIGTERM (a test's time is up) still takes the session down, display included.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if len(argv) >= 2 and argv[0] == "run":
        with WineSession(display=False, wow64=is_32bit(argv[1])) as session:
            return session.run(argv[1:]).returncode
    if len(argv) >= 2 and argv[0] == "session":
        with WineSession() as session:
            return subprocess.run(argv[1:], env=session.env).returncode
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/python3
"""A small window to drag files from, as a file manager would: GTK's own drag
source, offering the given paths as text/uri-list (the way file managers hand
files over through XDND).

    drag_source.py X Y PATH...

The window opens at X, Y (screen pixels) and prints "ready XID" (its X window) once
it is on the screen. Then, a line each: "begun" when the drag has started, "sent"
when the target has taken the data, and "ended" when the drag is over; it then
ends (or after five minutes, whatever happened).
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402

assert GdkX11  # its window class gives the X window's id (get_xid)

TITLE = "sorvanta-drag-source"


def say(word):
    print(word, flush=True)


def main(argv):
    x, y, paths = int(argv[0]), int(argv[1]), argv[2:]
    uris = [GLib.filename_to_uri(p, None) for p in paths]

    window = Gtk.Window(title=TITLE)
    window.set_default_size(160, 80)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    def data_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)
        say("sent")

    def begun(*_):
        say("begun")

    def ended(*_):
        say("ended")
        Gtk.main_quit()

    box.connect("drag-begin", begun)
    box.connect("drag-data-get", data_get)
    box.connect("drag-end", ended)
    window.connect("destroy", Gtk.main_quit)

    def mapped(*_):
        say(f"ready {window.get_window().get_xid()}")
        return False

    window.connect("map-event", mapped)
    window.show_all()
    GLib.timeout_add_seconds(300, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

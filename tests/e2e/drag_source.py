#!/usr/bin/python3
"""A small window to drag files from, as a file manager would: GTK's own drag
source, offering the given paths as text/uri-list (the way file managers hand
files over through XDND).

    drag_source.py X Y PATH...

The window opens at X, Y (screen pixels) and prints "ready W H" (its size) once it
is on the screen. It prints "sent" when the target has taken the data, and
ends when the drag is over (or after a minute).
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TITLE = "sorvanta-drag-source"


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
        print("sent", flush=True)

    box.connect("drag-data-get", data_get)
    box.connect("drag-end", lambda *_: GLib.timeout_add(200, Gtk.main_quit))
    window.connect("destroy", Gtk.main_quit)

    def mapped(*_):
        allocation = window.get_allocation()
        print(f"ready {allocation.width} {allocation.height}", flush=True)
        return False

    window.connect("map-event", mapped)
    window.show_all()
    GLib.timeout_add_seconds(60, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

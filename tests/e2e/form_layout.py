"""Where the form description (ui/Unit1.dfm) puts each control of the main window, read
by a small reader of the tests' own, so that the end-to-end runs check what the screen
shows against the description itself rather than against a copy of it."""

import os
import re

FORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui", "Unit1.dfm")
KINDS = {"TLabel": "label", "TEdit": "box", "TButton": "button", "TImage": "picture"}


def _string(value):
    """A quoted value, its pieces joined: 'it''s' + ' more' -> "it's more"."""
    return "".join(piece.replace("''", "'") for piece in re.findall(r"'((?:[^']|'')*)'", value))


def _objects(path=FORM):
    """Each object of the form as (class, {property: value as written}), continued lines joined."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    objects, current, i = [], None, 0
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if line.startswith("object "):
            current = (line.split(":")[1].strip(), {})
            objects.append(current)
        elif " = " in line or line.endswith(" ="):
            name, _, value = line.partition("=")
            value = value.strip()
            if value.startswith("{"):            # binary data: skip to its end
                while "}" not in value and i < len(lines):
                    value, i = lines[i], i + 1
                continue
            while (not value or value.endswith("+")) and i < len(lines):   # a string continued
                value, i = value + lines[i].strip(), i + 1
            current[1][name.strip()] = value
    return objects


def expected_layout(path=FORM):
    """(kind, text, left, top, (width, height) where the window fixes the size, else None)
    for each visible control; labels size to their text, and an AutoSize picture to its picture."""
    layout = []
    for cls, props in _objects(path)[1:]:
        kind = KINDS.get(cls)
        if kind is None:
            continue    # not shown (the open-file dialog)
        text = _string(props["Caption"]) if kind in ("label", "button") and "Caption" in props else ""
        size = None if kind == "label" else (int(props["Width"]), int(props["Height"]))
        layout.append((kind, text, int(props["Left"]), int(props["Top"]), size))
    return layout


def expected_window(path=FORM):
    """The main window's client area (width, height) and its designed place (left, top), as the
    form itself gives them."""
    form = _objects(path)[0][1]
    return {"client_size": (int(form["ClientWidth"]), int(form["ClientHeight"])),
            "position": (int(form["Left"]), int(form["Top"]))}

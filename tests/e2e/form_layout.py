"""Where the form description (ui/Unit1.dfm) puts each control of the main window, as the
program's own reader reads it (platform/vcl/dfm_parser.cpp, through tests/e2e/form_json.cpp,
which the build runs into form.json at the top of the build folder), so that the end-to-end
runs check what the screen shows against the description itself rather than against a copy of
it, and the tests read it no other way than the program does.

The build folder is the one ctest runs the test in (the nearest folder above the current one
that holds CMakeCache.txt); SORVANTA_FORM_JSON names the file instead."""

import json
import os

KINDS = {"TLabel": "label", "TEdit": "box", "TButton": "button", "TImage": "picture"}


def _form_json():
    given = os.environ.get("SORVANTA_FORM_JSON")
    if given:
        return given
    folder = os.path.abspath(os.getcwd())
    while True:
        if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
            return os.path.join(folder, "form.json")
        parent = os.path.dirname(folder)
        if parent == folder:
            raise SystemExit("form_layout.py: not run inside a build folder (no CMakeCache.txt above "
                             f"{os.getcwd()}): run the scenarios through ctest, or set SORVANTA_FORM_JSON")
        folder = parent


def form(path=None):
    """The form description as the program's reader gives it: {"name", "class", "properties",
    "children"}, a string, number, or {"identifier"}, {"set"} or {"binary"} for each value."""
    path = path or _form_json()
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        raise SystemExit(f"form_layout.py: {path}: {e.strerror} (the build writes it: build the target "
                         "sorvanta_form_json_file)")


def expected_layout(path=None):
    """(kind, text, left, top, (width, height) where the window fixes the size, else None)
    for each visible control; labels size to their text."""
    layout = []
    for child in form(path)["children"]:
        kind = KINDS.get(child["class"])
        if kind is None:
            continue    # not shown (the open-file dialog)
        props = child["properties"]
        text = props.get("Caption", "") if kind in ("label", "button") else ""
        size = None if kind == "label" else (props["Width"], props["Height"])
        layout.append((kind, text, props["Left"], props["Top"], size))
    return layout


def expected_window(path=None):
    """The main window's client area (width, height) and its designed place (left, top), as the
    form itself gives them."""
    props = form(path)["properties"]
    return {"client_size": (props["ClientWidth"], props["ClientHeight"]),
            "position": (props["Left"], props["Top"])}

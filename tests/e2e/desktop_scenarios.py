"""The end-to-end scenarios of the desktop programs only (the GTK program and both Windows
programs), beside those every program shares (scenarios.py, which says how a scenario is written):
the window as the system draws it, the replace question, paths, links and the command line,
which a page has none of, and the screen's scale and size.
"""

from scenarios import GAME, NOT_A_SAVE, SHORT_GAME

DESKTOP = [
    {
        "name": "window",
        "files": {},
        "steps": [
            ("window",),
            ("layout",),
            ("animated",),
            ("focus", ["Input", "Output", "Open", "Chang", "Input"]),
            ("screenshot", "{driver}-window"),
            ("key", "shift+tab"),
            ("focused", "Chang"),
            ("key", "shift+tab"),
            ("focused", "Open"),
            ("key", "enter"),
            ("cancel_file",),
            ("focused", "Open"),
            ("key", "space"),
            ("cancel_file",),
            ("chang",),
            ("nothing",),
        ],
    },
    {
        "name": "replace question",
        "files": {"game.sav": SHORT_GAME, "game.sav.chang": NOT_A_SAVE},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("chang",),
            ("question", "No"),
            ("file", "game.sav.chang", "game.sav.chang"),
            ("chang",),
            ("question", "Yes"),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "output is the input",
        "files": {"game.sav": GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("set_output", "game.sav"),
            ("chang",),
            ("question", "Yes"),
            ("message", "OK"),
            ("file", "game.sav", "converted:game.sav"),
            ("absent", "game.sav.chang"),
        ],
    },
    {
        "name": "unwritable output",
        "files": {"game.sav": GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("set_output", "missing/out.chang"),
            ("chang",),
            ("error", "Cannot write", "out.chang"),
            ("absent", "missing"),
            ("set_output", "out.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "out.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "non-ASCII path",
        "files": {"säve ゼルダ/gäme.sav": GAME},
        "steps": [
            ("open", "säve ゼルダ/gäme.sav"),
            ("nothing",),
            ("boxes", "säve ゼルダ/gäme.sav", "säve ゼルダ/gäme.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "säve ゼルダ/gäme.sav.chang", "converted:säve ゼルダ/gäme.sav"),
        ],
    },
    {
        "name": "unreadable input",
        "files": {},
        "steps": [
            ("open", "missing.sav"),
            ("error", "Cannot read", "missing.sav"),
            ("boxes", "missing.sav", "missing.sav.chang"),
            ("chang",),
            ("nothing",),
        ],
    },
    {
        "name": "output through a link",
        "files": {"game.sav": GAME, "real/target.chang": NOT_A_SAVE},
        "links": {"linked.chang": "real/target.chang"},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("set_output", "linked.chang"),
            ("chang",),
            ("question", "Yes"),
            ("message", "OK"),
            ("link", "linked.chang"),
            ("file", "real/target.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "command line: a save, relative, with spaces",
        "files": {"säve ゼルダ/gäme.sav": GAME},
        "args": ["säve ゼルダ/gäme.sav"],
        "steps": [
            ("nothing",),
            ("boxes", "säve ゼルダ/gäme.sav", "säve ゼルダ/gäme.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "säve ゼルダ/gäme.sav.chang", "converted:säve ゼルダ/gäme.sav"),
        ],
    },
    {
        "name": "command line: not a save, full path",
        "files": {"notes.txt": NOT_A_SAVE},
        "args": [("path", "notes.txt")],
        "steps": [
            ("message", "no the Zelda save"),
            ("boxes", "notes.txt", "notes.txt.chang"),
            ("chang",),
            ("nothing",),
            ("absent", "notes.txt.chang"),
        ],
    },
    {
        "name": "command line: several words",
        "files": {"game.sav": GAME, "other.sav": GAME},
        "args": ["game.sav", "other.sav"],
        "steps": [
            ("error", "Cannot open", '"game.sav" "other.sav"', "one save"),
            ("boxes_empty",),
            ("chang",),
            ("nothing",),
            ("absent", "game.sav.chang"),
        ],
    },
    {
        # GTK would take it for its own option (and GTK's --name for the next word too).
        "name": "command line: a word like an option",
        "files": {},
        "args": ["--display=:99"],
        "steps": [
            ("error", "Cannot read", "--display=:99"),
            ("boxes", "--display=:99", "--display=:99.chang"),
        ],
    },
    {
        "name": "command line: a URL",
        "files": {},
        "args": ["http://example.invalid/game.sav"],
        "steps": [
            ("error", 'Cannot open "http://example.invalid/game.sav"', "not the path of a local file"),
            ("boxes_empty",),
            ("open", "game.sav"),
            ("error", "Cannot read", "game.sav"),
        ],
    },
    {
        "name": "command line: an empty word",
        "files": {"game.sav": GAME},
        "args": [""],
        "steps": [
            ("error", 'Cannot open ""', "not the path of a local file"),
            ("boxes_empty",),
            ("chang",),
            ("nothing",),
        ],
    },
    {
        "name": "window at 1.5x",
        "files": {},
        "scale": 1.5,
        "steps": [
            ("scaled_layout", 1.5),
            ("screenshot", "{driver}-window-1.5x"),
        ],
    },
    {
        "name": "window at 2x",
        "files": {},
        "scale": 2,
        "steps": [
            ("scaled_layout", 2),
            ("screenshot", "{driver}-window-2x"),
        ],
    },
]


# Screens too small for the window at its designed place (a small laptop's, and 1920 x 1080 at
# 2x: 960 x 540 of the program's pixels): it opens moved in, all of it on the screen, and its
# buttons take clicks.
for _screen, _scale, _layout in (("1024x768", 1, ("layout",)), ("1920x1080", 2, ("scaled_layout", 2))):
    DESKTOP.append({
        "name": f"window in reach on {_screen}" + (f" at {_scale}x" if _scale != 1 else ""),
        "screen": _screen,
        "scale": _scale,
        "files": {"game.sav": GAME},
        "args": ["game.sav"],
        "steps": [
            ("placed",),
            _layout,
            ("open_cancel",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    })

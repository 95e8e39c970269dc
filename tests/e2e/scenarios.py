"""The end-to-end scenarios, one table for every platform's driver.

Each scenario makes its files (and symbolic links) in a fresh folder, starts the program there and
runs its steps. A step is a tuple (name, args...): the steps every program has are in steps.py
(STEPS, each with what it does and checks), those only the page has in page_steps.py.
A scenario's "drivers" are the programs it applies to ("gtk", "win32", "web"); its "web" narrows
it to the browser runs it means something in (e.g. {"save": "picker"}: where a save dialog exists);
its "skip" names the browser engines ("chromium", "firefox", "webkit") whose driver cannot do one
of its steps, each with the reason (ENGINE_CANNOT below fills it in from the steps). A browser
run prints a scenario it does not run as SKIP with the reason, and counts it.
File names are relative to the scenario's folder; "/" inside them marks a subfolder.
A scenario's "args" are the program's command line: text as it is, or ("path", file) for the
file's full path; its "scale" (1.5, 2) is the screen's scale (GDK's scale or font DPI, Wine's LogPixels).
Its "screen" ("1024x768") is the size of the screen it runs on; each such size has a CTest test
of its own (e2e_gtk_1024x768 ...) whose session is that large and has no window manager, so that
where the window opens is the program's own doing. Without one, scenarios run on the large screen.
"""

from fixtures import IMAGE_SIZE, converted, save

DESKTOP = ("gtk", "win32")
EVERY = DESKTOP + ("web",)

NOT_A_SAVE = save(5000, identified=False)
GAME = save()
SHORT_GAME = save(300)
DONE = converted(save())

SCENARIOS = [
    {
        "name": "window",
        "drivers": DESKTOP,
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
        "name": "convertible save",
        "drivers": EVERY,
        "files": {"game.sav": GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
            ("file", "game.sav", "game.sav"),
            ("chang",),
            ("nothing",),
            ("open", "game.sav.chang"),
            ("message", "no need"),
        ],
    },
    {
        "name": "not a save",
        "drivers": EVERY,
        "files": {"notes.txt": NOT_A_SAVE},
        "steps": [
            ("open", "notes.txt"),
            ("message", "no the Zelda save"),
            ("boxes", "notes.txt", "notes.txt.chang"),
            ("chang",),
            ("nothing",),
            ("absent", "notes.txt.chang"),
        ],
    },
    {
        "name": "already converted",
        "drivers": EVERY,
        "files": {"done.sav": DONE},
        "steps": [
            ("open", "done.sav"),
            ("message", "no need"),
            ("chang",),
            ("nothing",),
            ("absent", "done.sav.chang"),
        ],
    },
    {
        "name": "replace question",
        "drivers": DESKTOP,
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
        "name": "cancel while ready",
        "drivers": EVERY,
        "files": {"game.sav": GAME, "other.sav": NOT_A_SAVE},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("open_cancel",),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "edited output",
        "drivers": EVERY,
        "files": {"game.sav": SHORT_GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("set_output", "renamed.bin"),
            ("chang",),
            ("message", "OK"),
            ("file", "renamed.bin", "converted:game.sav"),
            ("absent", "game.sav.chang"),
        ],
    },
    {
        "name": "output is the input",
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
        "files": {},
        "args": ["--display=:99"],
        "steps": [
            ("error", "Cannot read", "--display=:99"),
            ("boxes", "--display=:99", "--display=:99.chang"),
        ],
    },
    {
        "name": "command line: a URL",
        "drivers": DESKTOP,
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
        "drivers": DESKTOP,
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
        "name": "drop one file",
        "drivers": EVERY,
        "files": {"game.sav": GAME},
        "steps": [
            ("drop", ["game.sav"]),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "drop two files",
        "drivers": EVERY,
        "files": {"done.sav": DONE, "game.sav": GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("drop", ["done.sav", "game.sav"]),
            ("message", "no need"),
            ("boxes", "done.sav", "done.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "done.sav.chang", "done.sav"),
            ("absent", "game.sav.chang"),
        ],
    },
    {
        "name": "window at 1.5x",
        "drivers": DESKTOP,
        "files": {},
        "scale": 1.5,
        "steps": [
            ("scaled_layout", 1.5),
            ("screenshot", "{driver}-window-1.5x"),
        ],
    },
    {
        "name": "window at 2x",
        "drivers": DESKTOP,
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
    SCENARIOS.append({
        "name": f"window in reach on {_screen}" + (f" at {_scale}x" if _scale != 1 else ""),
        "drivers": DESKTOP,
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


def _marked(data, first=False, second=False):
    image = bytearray(data)
    if first:
        image[0xF4E00] = 0x3F
    if second:
        image[0xF4E01] = 0x2E
    return bytes(image)


# What Open makes of a file, by its size and its marker bytes: a conversion, or a message and
# nothing written. Each row becomes a scenario of its own.
OPEN_CASES = [
    # name, file, the message at Open (None: converted, no message)
    ("a short save", save(300), None),
    ("a save of 256 bytes", save(256), None),
    ("a save longer than 1 MiB", save(IMAGE_SIZE + 5000), None),
    ("a save of 8 MiB", save(8 * IMAGE_SIZE), None),
    ("an empty file", b"", "no the Zelda save"),
    ("a tiny file", save(200), "no the Zelda save"),
    ("both markers", _marked(GAME, first=True, second=True), "no need"),
    ("the first marker only", _marked(GAME, first=True), "no need"),
    ("the second marker only, not identified", _marked(NOT_A_SAVE + bytes(IMAGE_SIZE), second=True), "no need"),
]

# Each case both ways a browser hands a file to the page: picked through Open, and dropped.
for _name, _data, _message in OPEN_CASES:
    for _way in ("open", "drop"):
        SCENARIOS.append({
            "name": f"{_way} {_name}",
            "drivers": ("web",),
            "files": {"in.sav": _data},
            # What the page read is looked at once it has answered (a message, or the saved
            # conversion): the reading is done by then.
            "steps": [("open", "in.sav") if _way == "open" else ("drop", ["in.sav"])]
            + ([("nothing",), ("boxes", "in.sav", "in.sav.chang"), ("chang",), ("message", "OK"),
                ("file", "in.sav.chang", "converted:in.sav"), ("offered", "in.sav.chang")]
               if _message is None else
               [("message", _message), ("boxes", "in.sav", "in.sav.chang"), ("chang",), ("nothing",),
                ("offered",), ("absent", "in.sav.chang")])
            + ([("read_at_most", IMAGE_SIZE)] if _data else []),
        })

SCENARIOS += [
    {
        "name": "page: the window",
        "drivers": ("web",),
        "files": {},
        "steps": [
            ("page_window",),
            ("fitted_layout",),
            ("focus", ["Input", "Output", "Open", "Chang", "Input"]),
            ("page_screenshot",),
            ("key", "shift+tab"),
            ("focused", "Chang"),
            ("key", "shift+tab"),
            ("focused", "Open"),
            ("boxes_empty",),
            ("chang",),
            ("nothing",),
            ("offered",),
        ],
    },
    {
        "name": "page: the picture moves",
        "drivers": ("web",),
        "skip": {"webkit": "WebKit's WebDriver draws an animated picture at one frame in its screenshots "
                           "(on MiniBrowser's screen it moves)"},
        "files": {},
        "steps": [
            ("animated",),
        ],
    },
    {
        "name": "page: Open from the keyboard",
        "drivers": ("web",),
        "files": {},
        "steps": [
            ("focus", ["Input", "Output", "Open"]),
            ("key", "enter"),
            ("cancel_file",),
            ("nothing",),
            ("focused", "Open"),
            ("key", "space"),
            ("cancel_file",),
            ("nothing",),
            ("boxes_empty",),
            ("chang",),
            ("nothing",),
            ("offered",),
        ],
    },
    {
        # The form's own layout from the width where the window fits at its size; below it, the
        # layout for touch; and back.
        "name": "page: the window either side of where it fits",
        "drivers": ("web",),
        "web": {"width": "desktop"},
        "files": {},
        "steps": [
            ("screen", 589, 700),
            ("page_window",),
            ("fitted_layout",),
            ("screen", 588, 700),
            ("page_window",),
            ("fitted_layout",),
            ("focus", ["Input", "Output", "Open", "Chang", "Input"]),
            ("screen", 1280, 800),
            ("page_window",),
            ("fitted_layout",),
        ],
    },
    {
        "name": "page: a convert done by taps on a phone",
        "drivers": ("web",),
        "web": {"width": "phone"},
        "files": {"game.sav": GAME},
        "steps": [
            ("screen", 390, 844),
            ("page_window",),
            ("fitted_layout",),
            ("press_open", "tap"),
            ("choose", "game.sav"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("fitted_layout",),
            ("tap", "Chang"),
            ("tap_message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
            ("screen", 360, 740),
            ("page_window",),
            ("fitted_layout",),
        ],
    },
    {
        "name": "page: ready, then a file that is no save",
        "drivers": ("web",),
        "files": {"game.sav": GAME, "notes.txt": NOT_A_SAVE},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("open", "notes.txt"),
            ("message", "no the Zelda save"),
            ("boxes", "notes.txt", "notes.txt.chang"),
            ("chang",),
            ("nothing",),
            ("offered",),
        ],
    },
    {
        "name": "page: ready, then an already converted one",
        "drivers": ("web",),
        "files": {"game.sav": GAME, "done.sav": DONE},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("open", "done.sav"),
            ("message", "no need"),
            ("chang",),
            ("message", "OK"),
            ("file", "done.sav.chang", "done.sav"),
            ("offered", "done.sav.chang"),
        ],
    },
    {
        "name": "page: a non-ASCII name",
        "drivers": ("web",),
        "files": {"gäme ゼルダ №1.sav": GAME},
        "steps": [
            ("open", "gäme ゼルダ №1.sav"),
            ("nothing",),
            ("boxes", "gäme ゼルダ №1.sav", "gäme ゼルダ №1.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "gäme ゼルダ №1.sav.chang", "converted:gäme ゼルダ №1.sav"),
        ],
    },
    {
        # A browser saves under a name only: a typed folder, either way of writing it, is dropped.
        "name": "page: an Output name with folders",
        "drivers": ("web",),
        "files": {"game.sav": SHORT_GAME},
        "steps": [
            ("drop", ["game.sav"]),
            ("nothing",),
            ("type_output", "C:\\saves\\for the card.bin"),
            ("chang",),
            ("message", "OK"),
            ("file", "for the card.bin", "converted:game.sav"),
            ("offered", "for the card.bin"),
        ],
    },
    {
        "name": "page: an empty Output box",
        "drivers": ("web",),
        "files": {"game.sav": GAME},
        "steps": [
            ("drop", ["game.sav"]),
            ("nothing",),
            ("type_output", ""),
            ("chang",),
            ("error", 'Cannot write "": no file name was given (checking the path)'),
            ("offered",),
            ("type_output", "out.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "out.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "page: a message box is modal",
        "drivers": ("web",),
        "files": {"notes.txt": NOT_A_SAVE},
        "steps": [
            ("drop", ["notes.txt"]),
            ("focus_in_dialog",),
            ("blocked",),
            ("dismiss", "no the Zelda save", "escape"),
            ("focused", "Input"),   # where the focus was when the file came
            ("boxes", "notes.txt", "notes.txt.chang"),
        ],
    },
    {
        "name": "page: the file picker holds the window",
        "drivers": ("web",),
        "files": {"game.sav": GAME},
        "steps": [
            ("press_open",),
            ("blocked",),
            ("choose", "game.sav"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        # A browser that fires no cancel on a file input: the next click, key or focus ends the
        # pick as cancelled, and the window is the user's again.
        "name": "page: a file picker that never says it was cancelled",
        "drivers": ("web",),
        "files": {"game.sav": GAME},
        "steps": [
            ("without_cancel_event",),
            ("press_open",),
            ("cancel_file",),
            ("busy",),
            ("click_beside",),
            ("nothing",),
            ("free",),
            ("focused", "Open"),
            ("key", "enter"),
            ("cancel_file",),
            ("busy",),
            ("key", "escape"),
            ("nothing",),
            ("free",),
            ("focused", "Open"),
            ("press_open",),
            ("focus_back",),
            ("nothing",),
            ("free",),
            ("boxes_empty",),
            ("chang",),
            ("nothing",),
            ("offered",),
            ("open", "game.sav"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
        ],
    },
    {
        # The focus comes back before the file does, or the file after the pick has ended: it is
        # opened once, as Open would.
        "name": "page: a file picker that gives the focus back first",
        "drivers": ("web",),
        "files": {"notes.txt": NOT_A_SAVE, "game.sav": GAME},
        "steps": [
            ("without_cancel_event",),
            ("press_open",),
            ("focus_then_choose", "notes.txt"),
            ("message", "no the Zelda save"),
            ("nothing",),
            ("boxes", "notes.txt", "notes.txt.chang"),
            ("press_open",),
            ("focus_back",),
            ("nothing",),
            ("boxes", "notes.txt", "notes.txt.chang"),
            ("choose_late", "game.sav"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "page: the save dialog cancelled",
        "drivers": ("web",),
        "web": {"save": "picker"},
        "files": {"game.sav": GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("picker", "abort"),
            ("chang",),
            ("nothing",),
            ("absent", "game.sav.chang"),
            ("picker", "accept"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
            ("offered", "game.sav.chang", "game.sav.chang"),
        ],
    },
    {
        "name": "page: the save dialog fails to write",
        "drivers": ("web",),
        "web": {"save": "picker"},
        "files": {"game.sav": GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("picker", "fail"),
            ("chang",),
            ("error", 'Cannot write "game.sav.chang": QuotaExceededError: ', "(writing)"),
            ("absent", "game.sav.chang"),
            ("picker", "accept"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "page: the window is busy while a file is read",
        "drivers": ("web",),
        "files": {"game.sav": GAME},
        "steps": [
            ("hold", "reads"),
            ("open", "game.sav"),
            ("held", "reads"),
            ("release", "reads"),
            ("nothing",),
            ("free",),
            ("focused", "Open"),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "page: the window is busy while the save dialog writes",
        "drivers": ("web",),
        "web": {"save": "picker"},
        "files": {"game.sav": GAME},
        "steps": [
            ("open", "game.sav"),
            ("nothing",),
            ("hold", "saves"),
            ("chang",),
            ("held", "saves"),
            ("release", "saves"),
            ("message", "OK"),
            ("free",),
            ("focused", "Chang"),
            ("file", "game.sav.chang", "converted:game.sav"),
            ("offered", "game.sav.chang"),
        ],
    },
    {
        "name": "page: an error that escapes",
        "drivers": ("web",),
        "skip": {"webkit": "an error thrown by a script that WebKit's WebDriver put in the page reaches the page's "
                           "error handler as \"Script error.\" (from disk) or not at all (served), so no such error "
                           "can be made to escape as the page's own"},
        "files": {"game.sav": GAME},
        "steps": [
            ("throw_in_page", "a failure nobody caught"),
            ("error", "a failure nobody caught"),
            ("drop", ["game.sav"]),
            ("nothing",),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        # The window is on the screen before the program is up: what the user does to it then is
        # held, and handled once the program is up, exactly once.
        "name": "page: input before the program is up",
        "drivers": ("web",),
        "skip": {"webkit": "WebKit's WebDriver cannot run a script before the page's own, so it cannot hold the "
                           "program's start"},
        "files": {"game.sav": GAME},
        "steps": [
            ("start_held",),
            ("key", "shift+tab"),
            ("release", "start"),
            ("taken_over",),
            ("focused", "Chang"),
            ("free",),
            ("start_held",),
            ("press_open",),
            ("choose", "game.sav"),
            ("release", "start"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("pickers_opened", 1),
            ("start_held",),
            ("press_open",),
            ("release", "start"),
            ("waits_for_pick",),
            ("choose", "game.sav"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("pickers_opened", 1),
            ("start_held",),
            ("drop", ["game.sav"]),
            ("release", "start"),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "page: a browser without a decoder of its own",
        "drivers": ("web",),
        "web": {"origin": "file"},
        "skip": {"webkit": "WebKit's WebDriver cannot run a script before the page's own, so it cannot take "
                           "DecompressionStream away from the page"},
        "files": {"game.sav": GAME},
        "steps": [
            ("start_without", "DecompressionStream"),
            ("drop", ["game.sav"]),
            ("nothing",),
            ("boxes", "game.sav", "game.sav.chang"),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
    {
        "name": "page: a browser without WebAssembly",
        "drivers": ("web",),
        "skip": {"webkit": "WebKit's WebDriver cannot run a script before the page's own, so it cannot take "
                           "WebAssembly away from the page"},
        "files": {},
        "steps": [
            ("start_fails", "no-wasm", "Sorvanta could not start: this browser does not run WebAssembly"),
        ],
    },
    {
        "name": "page: the program fails at its start",
        "drivers": ("web",),
        "skip": {"webkit": "WebKit's WebDriver cannot run a script before the page's own, so it cannot keep the page "
                           "from making the program's window"},
        "files": {},
        "steps": [
            ("start_fails", "no-window",
             "Sorvanta could not start: the page could not make the program's window: NotSupportedError: "),
            ("error", "the page could not make the program's window: NotSupportedError: no window can be made here"),
            ("status_says", "Sorvanta could not start: the page could not make the program's window: "),
        ],
    },
    {
        "name": "page: its script fails to load",
        "drivers": ("web",),
        "web": {"origin": "http"},
        "files": {},
        "steps": [
            ("start_fails", "no-script", "Sorvanta could not start: the file sorvanta.js could not be loaded."),
        ],
    },
    {
        "name": "page: offline once served",
        "drivers": ("web",),
        "web": {"origin": "http"},
        "files": {"game.sav": GAME},
        "steps": [
            ("offline",),
            ("page_window",),
            ("drop", ["game.sav"]),
            ("nothing",),
            ("chang",),
            ("message", "OK"),
            ("file", "game.sav.chang", "converted:game.sav"),
        ],
    },
]


# What a browser engine's driver cannot do, by step, and why. A scenario with such a step is
# skipped by name in that engine only (and runs in the others).
_NO_PICKER = ("WebKit's WebDriver cancels every file picker a page opens, and hands files only to the input "
              "itself: no pick through the picker as a person makes it")
ENGINE_CANNOT = {
    "webkit": {step: _NO_PICKER for step in ("open", "open_cancel", "cancel_file", "press_open", "choose")},
    "firefox": {"choose_late": "Firefox opens no second file picker while one waits, so a picker the person leaves is "
                               "closed, and no file comes from it later"},
}

for _scenario in SCENARIOS:
    if "web" not in _scenario["drivers"]:
        continue
    for _engine, _cannot in ENGINE_CANNOT.items():
        _step = next((step[0] for step in _scenario["steps"] if step[0] in _cannot), None)
        if _step and _engine not in _scenario.get("skip", {}):
            _scenario.setdefault("skip", {})[_engine] = f"its step {_step!r}: {_cannot[_step]}"

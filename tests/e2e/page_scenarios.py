"""The end-to-end scenarios of the page only, beside those every program shares (scenarios.py,
which says how a scenario is written): what Open and a drop make of each kind of file, the window
laid out on any screen, touch, focus and modal boxes, the window held while the browser reads or
saves, the save dialog, and a page that cannot start.

A scenario's "web" narrows it to the browser runs it means something in (e.g. {"save": "picker"}:
where a save dialog exists); its "skip" names the browser engines ("chromium", "firefox",
"webkit") whose driver cannot make it, each with the reason, where no single step says why
(web_driver.py's ENGINE_CANNOT names the steps an engine cannot make).
"""

from fixtures import BLOCK_OFFSET, IMAGE_SIZE, save
from scenarios import DONE, GAME, NOT_A_SAVE, SHORT_GAME

PAGE = []


def _marked(data, first=False, second=False):
    image = bytearray(data)
    if first:
        image[BLOCK_OFFSET] = 0x3F
    if second:
        image[BLOCK_OFFSET + 1] = 0x2E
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
        PAGE.append({
            "name": f"{_way} {_name}",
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

PAGE += [
    {
        "name": "page: the window",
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
        "skip": {"webkit": "WebKit's WebDriver draws an animated picture at one frame in its screenshots "
                           "(on MiniBrowser's screen it moves)"},
        "files": {},
        "steps": [
            ("animated",),
        ],
    },
    {
        "name": "page: Open from the keyboard",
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
        "skip": {"webkit": "WebKit's WebDriver cannot run a script before the page's own, so it cannot take "
                           "WebAssembly away from the page"},
        "files": {},
        "steps": [
            ("start_fails", "no-wasm", "Sorvanta could not start: this browser does not run WebAssembly"),
        ],
    },
    {
        "name": "page: the program fails at its start",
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
        "web": {"origin": "http"},
        "files": {},
        "steps": [
            ("start_fails", "no-script", "Sorvanta could not start: the file sorvanta.js could not be loaded."),
        ],
    },
    {
        "name": "page: offline once served",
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

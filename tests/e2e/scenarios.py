"""The end-to-end scenarios, one table for every platform's driver.

Each scenario makes its files (and symbolic links) in a fresh folder, starts the program there and
runs its steps. A step is a tuple:
  ("window",)                      the main window's title, size, place and frame
  ("layout",)                      every control at its place, nothing cut off or overlapping
  ("animated",)                    the picture changes while we look
  ("focus", [names...])            first focus, then each Tab press, in order
  ("key", key)                     a key press: "tab", "shift+tab", "enter", "space"
  ("focused", name)                the control that has the focus
  ("cancel_file",)                 the open-file dialog is shown; cancel it
  ("open", file)                   click Open and choose the file in the dialog
  ("open_cancel",)                 click Open and cancel the dialog
  ("chang",)                       click Chang
  ("set_output", file)             type a path into the Output box
  ("boxes", input, output)         what the two boxes show (file names in the folder)
  ("message", text)                a message box with that text, caption "Sorvanta" and OK; press OK
  ("question", answer)             the replace question, caption "Message", Yes/No, no icon; answer it
  ("error", words...)              an error box (error icon, caption "Sorvanta") whose text holds the words; OK
  ("nothing",)                     no dialog appears
  ("file", name, expected)         the file's bytes: a fixture name, or "converted:<fixture>"
  ("absent", name)                 no such file
  ("link", name)                   the name is still a symbolic link
  ("screenshot", name)             save the window as build/<name>.png
  ("drop", [files...])             drag the files from a file manager's window onto the main window
  ("boxes_empty",)                 both boxes show nothing
  ("scaled_layout", scale)         at that scale, every control at its scaled place, nothing cut off or overlapping
File names are relative to the scenario's folder; "/" inside them marks a subfolder.
A scenario's "args" are the program's command line: text as it is, or ("path", file) for the
file's full path; its "scale" (1.5, 2) is the screen's scale (GDK's scale or font DPI, Wine's LogPixels).
"""

from fixtures import converted, save

NOT_A_SAVE = save(5000, identified=False)
GAME = save()
SHORT_GAME = save(300)
DONE = converted(save())

SCENARIOS = [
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
        "name": "convertible save",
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
        "name": "drop one file",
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

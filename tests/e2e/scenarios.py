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
File names are relative to the scenario's folder; "/" inside them marks a subfolder.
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
]

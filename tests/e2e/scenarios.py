"""The end-to-end scenarios that every program shares: one table (SHARED), run on the GTK
program, both Windows programs and the page alike. Each program's own are in a table beside it:
desktop_scenarios.py (the GTK and Windows programs) and page_scenarios.py (the page); run_e2e.py
runs SHARED and the program's own.

Each scenario makes its files (and symbolic links) in a fresh folder, starts the program there and
runs its steps. A step is a tuple (name, args...): the steps every program has are in steps.py
(STEPS, each with what it does and checks), those only the page has in page_steps.py.
File names are relative to the scenario's folder; "/" inside them marks a subfolder.
A scenario's "args" are the program's command line: text as it is, or ("path", file) for the
file's full path; its "scale" (1.5, 2) is the screen's scale (GDK's scale or font DPI, Wine's LogPixels).
Its "screen" ("1024x768") is the size of the screen it runs on; each such size has a CTest test
of its own (e2e_gtk_1024x768 ...) whose session is that large and has no window manager, so that
where the window opens is the program's own doing. Without one, scenarios run on the large screen.
A browser run skips a scenario whose step its engine's driver cannot make (web_driver.py's
ENGINE_CANNOT), printed as SKIP with the reason and counted.
"""

from fixtures import converted, save

# The files the scenarios are made of.
NOT_A_SAVE = save(5000, identified=False)
GAME = save()
SHORT_GAME = save(300)
DONE = converted(save())

SHARED = [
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
]

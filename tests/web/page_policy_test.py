#!/usr/bin/env python3
"""The build's checks of the page: its Content-Security-Policy (make_web.py check_policy) and the
names its files share (check_names): the page as built passes, and each way a page and its
policy, or the files and their list of names, can part stops the build.
  page_policy_test.py PAGE SCRIPT ZIP"""
import os
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "web"))
import make_web  # noqa: E402

page_file, script_file, zip_file = sys.argv[1:]
with open(page_file, encoding="utf-8") as f:
    page = f.read()
with open(script_file, encoding="utf-8") as f:
    program = f.read()
with zipfile.ZipFile(zip_file) as z:
    index = z.read(next(n for n in z.namelist() if n.endswith("/index.html"))).decode("utf-8")

policy = make_web.PageContents(page).policy
first_hash = policy.split("script-src ")[1].split()[0]
# (what the page becomes, what it is checked with, what the check must say)
CASES = [
    ("as built", page, [program], [], None),
    ("served, as built", index, [], ["sorvanta.js"], None),
    ("an inline script more", page.replace("</body>", "<script>alert(1)</script></body>"), [program], [], "script-src"),
    ("one of its scripts changed", page.replace("window.sorvantaWhenQuiet = function", "window.sorvantaWhenQuiet  = function"), [program], [], "script-src"),
    ("a hash more in the policy", page.replace("script-src ", "script-src 'sha256-AAAA' "), [program], [], "script-src"),
    ("a hash fewer", page.replace(first_hash + " ", ""), [program], [], "script-src"),
    ("'unsafe-inline'", page.replace("script-src ", "script-src 'unsafe-inline' "), [program], [], "script-src"),
    ("the program's script not allowed", page, [], [], "script-src"),
    ("an event handler", page.replace("<body>", '<body onload="go()">'), [program], [], "event-handler"),
    ("a style attribute", page.replace("<body>", '<body style="color: red">'), [program], [], "style attributes"),
    ("a style element more", page.replace("</body>", "<style>p { color: red }</style></body>"), [program], [], "style-src"),
    ("a script it loads", page.replace("</body>", '<script src="more.js"></script></body>'), [program], [], "loads"),
    ("no policy", page.replace("Content-Security-Policy", "X-Nothing"), [program], [], "no Content-Security-Policy"),
]


def expect(label, check, says):
    """Runs one check: it must pass (says None) or stop the build with words holding `says`."""
    try:
        check()
        got = None
    except SystemExit as e:
        got = str(e.code)
    ok = got is None if says is None else (got is not None and says in got)
    print(f"{'ok' if ok else 'FAILED'}: {label}: {got or 'passes'}")
    return ok


results = []
# The names the page's files share (make_web.py check_names): as written, and each way a list
# and the files can part.
with tempfile.TemporaryDirectory() as folder:
    def named(files, listing):
        paths = []
        for i, text in enumerate(files):
            paths.append(os.path.join(folder, f"file{i}.js"))
            with open(paths[-1], "w") as f:
                f.write(text)
        with open(os.path.join(folder, "names.txt"), "w") as f:
            f.write("# names\n" + "".join(f"{n}  what it is\n" for n in listing))
        return paths, os.path.join(folder, "names.txt")
    NAMES = [
        ("the page's names as written", make_web.check_names, None),
        ("listed and shared", lambda: make_web.check_names(*named(
            ["window.sorvantaFit(w); id = 'sv-control-' + n;", "sorvantaFit = f; '#sv-control-2'"],
            ["sorvantaFit", "sv-control-"])), None),
        ("shared, not listed", lambda: make_web.check_names(*named(["window.sorvantaFit(w);", "sorvantaFit = f;"], [])),
         "sorvantaFit, in "),
        ("listed, written once", lambda: make_web.check_names(*named(["window.sorvantaFit(w);", "nothing"], ["sorvantaFit"])),
         "written only in"),
        ("listed, written nowhere", lambda: make_web.check_names(*named(["a", "b"], ["sv-gone"])), "not written in any"),
        ("listed twice", lambda: make_web.check_names(*named(["sorvantaFit", "sorvantaFit"], ["sorvantaFit", "sorvantaFit"])),
         "listed twice"),
        ("data-sorvanta as the dataset", lambda: make_web.check_names(*named(
            ["root.dataset.sorvanta = 'ready'", "html[data-sorvanta] p"], ["data-sorvanta"])), None),
    ]
    results += [expect("names: " + name, check, says) for name, check, says in NAMES]
results += [expect(name, lambda: make_web.check_policy(text, inserted, external), says)
            for name, text, inserted, external, says in CASES]
print(f"{sum(results)} passed, {len(results) - sum(results)} failed")
sys.exit(0 if all(results) else 1)

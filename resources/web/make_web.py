#!/usr/bin/env python3
"""Makes the browser program's two forms from the built sorvanta.js and sorvanta.wasm.

  make_web.py page --out sorvanta-VERSION-web.html ...
      one self-contained HTML file: the WebAssembly and the script (compressed), the style and
      the icon inside it, so that it runs opened from disk with no network at all;
  make_web.py zip --out sorvanta-VERSION-web.zip ...
      the same program as files for a web server, with a web app manifest and a
      service worker that keeps them, so that it installs as an app and runs offline.

Both are reproducible: the same inputs give the same bytes (the zip's times come from
SOURCE_DATE_EPOCH).

The page's start-up script is start.js; the names that the page, its scripts and the
program's scripts share (ids, classes, globals, data-sorvanta) are listed once, in
page_names.txt, and checked here at every build. The page holds the main form's window as
the program makes it (draw_window.js runs the built program to its window once, at build
time); at its start the program takes those elements over.
"""
import argparse
import base64
import hashlib
import html.parser
import io
import json
import os
import re
import sys
import time
import zipfile
import zlib


HERE = os.path.dirname(os.path.abspath(__file__))
# The element of the single page that holds the WebAssembly.
WASM_ELEMENT = "sv-wasm"
# The element of the single page that holds its icon (a PNG, base64), put in place by inline_wasm.js.
ICON_ELEMENT = "sv-icon"
# The element of the single page that holds the program's script, run by inline_wasm.js.
SCRIPT_ELEMENT = "sv-script"


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def inline_script(code):
    # Inside <script>, "</script" would end the element early; the program's script never has it.
    if "</script" in code.lower():
        sys.exit(f"make_web.py: the script holds '</script', which cannot be inlined")
    return f"<script>\n{code}\n</script>"


def drawn_window(args):
    """The window as the program made it at build time (draw_window.js), and the id of the button
    whose click begins with the file picker."""
    try:
        drawn = json.loads(read(args.window, "r"))
        return drawn["window"], drawn["picks"]
    except (OSError, ValueError, KeyError) as e:
        sys.exit(f"make_web.py: {args.window} holds no window drawn by draw_window.js ({e})")


def touch_below(window):
    """The widest screen that gets the layout for touch: narrower than the window's client area
    (as the program sized it), its borders (2 px) and the desktop's padding (16 px)."""
    sizes = re.findall(r"--sv-client-width: (\d+)px;", window)
    if len(sizes) != 1:
        sys.exit("make_web.py: the window drawn by draw_window.js has no one client width")
    return f"{int(sizes[0]) + 2 + 16 - 0.02:.2f}px"


class PageContents(html.parser.HTMLParser):
    """What a page holds that its Content-Security-Policy speaks of: the text of each inline
    script and style element, the scripts it loads, and any style or event-handler attribute."""

    # What a <script> of one of these types holds is data, never run.
    DATA = {"application/octet-stream", "application/json"}

    def __init__(self, text):
        super().__init__(convert_charrefs=False)
        self.scripts, self.styles, self.loaded, self.attributes, self.styled = [], [], [], [], []
        self.policy = None
        self._open = None
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name, value in attrs.items():
            if name.startswith("on"):
                self.attributes.append(f"<{tag} {name}>")
            if name == "style":
                self.styled.append((tag, attrs.get("id"), value))
        if tag == "meta" and (attrs.get("http-equiv") or "").lower() == "content-security-policy":
            self.policy = attrs.get("content")
        if tag == "script" and "src" in attrs:
            self.loaded.append(attrs["src"])
        elif tag == "script" and (attrs.get("type") or "").lower() not in self.DATA:
            self._open = (self.scripts, [])
        elif tag == "style":
            self._open = (self.styles, [])

    def handle_data(self, data):
        if self._open:
            self._open[1].append(data)

    def handle_endtag(self, tag):
        if self._open and tag in ("script", "style"):
            self._open[0].append("".join(self._open[1]))
            self._open = None


def sha256_base64(data):
    """The digest that policies and integrity checks name: SHA-256, in base64."""
    return base64.b64encode(hashlib.sha256(data).digest()).decode("ascii")


def source_hash(text):
    """A policy's word for exactly this text of an inline script or style."""
    return f"'sha256-{sha256_base64(text.encode('utf-8'))}'"


def styles_apart(window):
    """The window's markup without style attributes, and the same declarations as a style
    element, one rule per element by its id: the page's policy then allows no inline style."""
    styled = PageContents(window).styled
    rules = []
    for tag, element, declarations in styled:
        if not element:
            sys.exit(f"make_web.py: a <{tag}> of the window has a style but no id, so its style cannot be a rule")
        rules.append(f"#{element} {{ {declarations} }}")
    window, count = re.subn(r' style="[^"<>]*"', "", window)
    if count != len(styled):
        sys.exit("make_web.py: the window's style attributes could not all be moved into rules")
    return window, "<style>\n" + "\n".join(rules) + "\n</style>" if rules else ""


def policy_sources(parts, inserted):
    """What the page's policy must allow: each inline script's hash (and those of `inserted`,
    scripts the page makes from its own data), each style element's hash, and nothing more.
    parts: the page's PageContents."""
    if parts.attributes:
        sys.exit(f"make_web.py: the page holds event-handler attributes, which its policy would refuse: "
                 f"{', '.join(parts.attributes)}")
    if parts.styled:
        sys.exit(f"make_web.py: the page holds style attributes, which its policy would refuse: "
                 f"{', '.join(f'<{t} id={i}>' for t, i, _ in parts.styled)}")
    scripts = sorted({source_hash(s) for s in parts.scripts + inserted})
    styles = sorted({source_hash(s) for s in parts.styles})
    return scripts, styles


def check_policy(text, inserted, external):
    """Stops the build unless the page's policy allows exactly its own inline scripts and styles
    (by hash), the scripts it loads from its own site, and nothing else."""
    parts = PageContents(text)
    scripts, styles = policy_sources(parts, inserted)
    policy = parts.policy
    if policy is None:
        sys.exit("make_web.py: the page has no Content-Security-Policy")
    directives = {d.split()[0]: d.split()[1:] for d in policy.split(";") if d.strip()}
    want_scripts = sorted(scripts + (["'self'"] if external else []) + ["'wasm-unsafe-eval'"])
    for name, want in (("script-src", want_scripts), ("style-src", styles)):
        got = directives.get(name, [])
        more, fewer = sorted(set(got) - set(want)), sorted(set(want) - set(got))
        if more or fewer or len(got) != len(want):
            sys.exit(f"make_web.py: the page's {name} allows {' '.join(more) or 'nothing'} that it does not hold, "
                     f"and lacks {' '.join(fewer) or 'nothing'} that it holds")
    loaded = parts.loaded
    if sorted(loaded) != sorted(external):
        sys.exit(f"make_web.py: the page loads {loaded}, expected {external}")


SOURCE = os.path.dirname(os.path.dirname(HERE))
# The files of the page that share names (page_names.txt).
NAMED = [os.path.join(HERE, f) for f in ("page.html", "start.js", "inline_wasm.js", "inflate.js", "make_web.py", "draw_window.js")] + [
    os.path.join(SOURCE, "platform", "vcl", "web", f) for f in ("library.js", "message_box.js", "drops.js")] + [
    os.path.join(SOURCE, "platform", "rtl", "web", "library.js")]
NAME = re.compile(r"\bsorvanta[A-Z][A-Za-z]*|\bsv-[a-z]+(?:-[a-z]+)*-?|\bdata-sorvanta\b")


def check_names(files=NAMED, listing=os.path.join(HERE, "page_names.txt")):
    """Stops the build unless the names the page's files share are those page_names.txt lists."""
    listed = [line.split()[0] for line in read(listing, "r").splitlines() if line.strip() and not line.startswith("#")]
    where = {}
    for file in files:
        text = read(file, "r").replace("dataset.sorvanta", "data-sorvanta")
        if file.endswith("make_web.py"):
            text = text.split("def check_names")[0]   # not the check's own words
        for name in set(NAME.findall(text)):
            where.setdefault(name, set()).add(os.path.relpath(file, SOURCE))
    shared = {name for name, files in where.items() if len(files) > 1}
    unlisted = sorted(shared - set(listed))
    unshared = sorted(name for name in listed if name not in shared)
    twice = sorted({name for name in listed if listed.count(name) > 1})
    if unlisted or unshared or twice:
        sys.exit("make_web.py: page_names.txt does not list the names the page's files share:"
                 + "".join(f"\n  {n}, in {', '.join(sorted(where[n]))}, is not listed" for n in unlisted)
                 + "".join(f"\n  {n} is listed, but {'not written in any' if n not in where else 'written only in ' + ', '.join(where[n])}" for n in unshared)
                 + "".join(f"\n  {n} is listed twice" for n in twice))


def page(head, program, drawn, inserted=(), external=()):
    """The page from page.html: its head, the window, the program; its policy allows exactly the
    scripts and styles it holds (by hash), those of `inserted` (which it makes from its own data)
    and the scripts it loads from its own site (`external`, by name: 'self')."""
    template = read(os.path.join(HERE, "page.html"), "r")
    for marker in ("<!--sorvanta:head-->", "<!--sorvanta:start-->", "<!--sorvanta:window-->", "<!--sorvanta:program-->",
                   "@SCRIPT_SOURCES@", "@STYLE_SOURCES@", "@TOUCH_BELOW@"):
        if template.count(marker) != 1:
            sys.exit(f"make_web.py: page.html must hold {marker} once")
    check_names()
    window, picks = drawn
    start = read(os.path.join(HERE, "start.js"), "r").rstrip("\n")
    if start.count("@PICKS@") != 1:
        sys.exit("make_web.py: start.js must hold @PICKS@ once")
    start = start.replace("@PICKS@", json.dumps(picks))
    template = template.replace("@TOUCH_BELOW@", touch_below(window))
    window, rules = styles_apart(window)
    text = (template.replace("<!--sorvanta:head-->", head + ("\n" + rules if rules else ""))
            .replace("<!--sorvanta:start-->", inline_script(start))
            .replace("<!--sorvanta:window-->", window).replace("<!--sorvanta:program-->", program))
    inserted = list(inserted)
    scripts, styles = policy_sources(PageContents(text), inserted)
    text = (text.replace("@SCRIPT_SOURCES@", " ".join((["'self'"] if external else []) + scripts))
            .replace("@STYLE_SOURCES@", " ".join(styles)))
    check_policy(text, inserted, list(external))
    return text


def packed(data):
    # Raw DEFLATE at zlib's best, as base64: what the page's loader unpacks.
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    return base64.b64encode(squeeze.compress(data) + squeeze.flush()).decode("ascii")


def single_page(args):
    # The icon is a data block too, which the loader makes the page's icon after the first
    # frame: a data: URL in the head would be decoded before the page is first drawn.
    head = ""
    # The program gets its WebAssembly from the page and fetches nothing. Both it and the
    # program's script are data blocks, compressed: no script for the browser to parse, and
    # a third of the bytes to read before the page can be drawn; base64 holds no "<", so
    # neither can end its element early. The page is all ASCII (page.html writes its one
    # ellipsis as &hellip;): the browser decodes such a document in its fast path. The
    # loader unpacks and runs them once the page has been drawn (the window the build drew
    # is then on the screen, and the page's thread is free for a click on it while the
    # program is made ready).
    loader = (read(os.path.join(HERE, "inline_wasm.js"), "r")
              .replace("@INFLATE@", read(os.path.join(HERE, "inflate.js"), "r").replace("\n", "\n  ").rstrip()))
    program = (f'<script type="application/octet-stream" id="{ICON_ELEMENT}">'
               f'{base64.b64encode(read(args.icon)).decode("ascii")}</script>\n'
               f'<script type="application/octet-stream" id="{WASM_ELEMENT}">{packed(read(args.wasm))}</script>\n'
               f'<script type="application/octet-stream" id="{SCRIPT_ELEMENT}">{packed(read(args.js))}</script>\n'
               + inline_script(loader))
    # The loader runs the program's script as an inline script of the page: the policy allows its text.
    return page(head, program, drawn_window(args), inserted=[read(args.js, "r")]).encode("utf-8")


def manifest(version):
    return json.dumps({
        "name": "Sorvanta",
        "short_name": "Sorvanta",
        "description": "Converts a game save so that it works under a newer flash-cartridge kernel.",
        "version": version,
        "start_url": "./index.html",
        "scope": "./",
        "display": "standalone",
        "background_color": "#dfe3e8",
        "theme_color": "#2f6fdb",
        "icons": [
            {"src": "icon-192.png", "sizes": "192x192", "type": "image/png"},
            {"src": "icon-512.png", "sizes": "512x512", "type": "image/png"},
        ],
    }, indent=2).encode("utf-8") + b"\n"


def server_files(args):
    head = ('<link rel="manifest" href="manifest.webmanifest">\n'
            '<link rel="icon" href="icon-192.png">')
    program = (inline_script(
        "// Served over https or from this machine: keep the files for offline use.\n"
        "if ('serviceWorker' in navigator && window.isSecureContext && location.protocol !== 'file:')\n"
        "  navigator.serviceWorker.register('service-worker.js').catch(function (e) { console.warn(e); });")
        + '\n<script src="sorvanta.js"></script>')
    files = {
        "index.html": page(head, program, drawn_window(args), external=["sorvanta.js"]).encode("utf-8"),
        "sorvanta.js": read(args.js),
        "sorvanta.wasm": read(args.wasm),
        "manifest.webmanifest": manifest(args.version),
        "icon-192.png": read(args.icon192),
        "icon-512.png": read(args.icon512),
    }
    # A new build is a new cache: the worker's name holds the files' digest.
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + files[name] + b"\0")
    worker = read(os.path.join(HERE, "service-worker.js"), "r")
    worker = worker.replace("@CACHE@", f"sorvanta-{args.version}-{digest.hexdigest()[:16]}")
    # Each with its bytes' digest, which the worker checks (the folder's own name is the page).
    integrity = lambda data: "sha256-" + sha256_base64(data)
    listed = [{"name": "./", "integrity": integrity(files["index.html"])}]
    listed += [{"name": name, "integrity": integrity(files[name])} for name in sorted(files)]
    worker = worker.replace("@FILES@", json.dumps(listed))
    files["service-worker.js"] = worker.encode("utf-8")
    return files


def zip_bytes(files, folder):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # Zip times are local times from 1980 on, in two-second steps.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name in sorted(files):
            info = zipfile.ZipInfo(f"{folder}/{name}", date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            info.create_system = 3
            z.writestr(info, files[name], compresslevel=9)
    return out.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("form", choices=["page", "zip"])
    parser.add_argument("--js", required=True)
    parser.add_argument("--wasm", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--icon", help="page: the page's icon (PNG)")
    parser.add_argument("--icon192", help="zip: the app's icon, 192 px")
    parser.add_argument("--icon512", help="zip: the app's icon, 512 px")
    parser.add_argument("--folder", help="zip: the folder the files are in (also unpacked alone)")
    parser.add_argument("--out", required=True)
    parser.add_argument("--window", required=True,
                        help="the main form's window as the program makes it (draw_window.js's output)")
    args = parser.parse_args()
    if args.form == "page":
        write(args.out, single_page(args))
    else:
        write(args.out, zip_bytes(server_files(args), args.folder or "sorvanta-web"))


if __name__ == "__main__":
    main()

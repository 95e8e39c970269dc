#!/usr/bin/python3
"""Checks what the Linux program installs, as a user's system would see it.

    check_install.py --version V --build DIR
                                          cmake --install DIR into a temporary DESTDIR
                                          (prefix /usr), then check that tree
    check_install.py --version V --root DIR [--prefix usr]
                                          check a tree unpacked from a package

Every file must be where the desktop looks for it, and nothing else may be
there; the desktop entry and the AppStream data must pass Debian's validators
(desktop-file-validate, appstreamcli validate --no-net). V is the version
that the build was made as (CMake's PROJECT_VERSION): the metadata, the
manual page and both change logs must name it, with the date CHANGELOG.md gives.
"""

import argparse
import configparser
import functools
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

APP_ID = "org.sorvanta.Sorvanta"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
VERSION = None  # set from --version

problems = []


def fail(text):
    problems.append(text)
    print(f"FAIL: {text}")


def expected_files():
    files = {
        "bin/sorvanta",
        f"share/applications/{APP_ID}.desktop",
        f"share/metainfo/{APP_ID}.metainfo.xml",
        f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
        "share/man/man1/sorvanta.1.gz",
        "share/doc/sorvanta/copyright",
        "share/doc/sorvanta/changelog.gz",
        "share/doc/sorvanta/README.md",
        "share/doc/sorvanta/CHANGELOG.md",
    }
    files.update(f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES)
    return files


def installed_files(base):
    found = set()
    for folder, _, names in os.walk(base):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), base))
    return found


def run_validator(argv):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    output = result.stdout.strip()
    if output:
        print(f"{' '.join(os.path.basename(a) for a in argv)}:\n  " + output.replace("\n", "\n  "))
    return result.returncode, output


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_program(base):
    path = os.path.join(base, "bin/sorvanta")
    if not os.access(path, os.X_OK):
        fail("bin/sorvanta is not executable")
    with open(path, "rb") as f:
        if f.read(4) != b"\x7fELF":
            fail("bin/sorvanta is not an ELF program")


def check_desktop_entry(base):
    path = os.path.join(base, f"share/applications/{APP_ID}.desktop")
    code, output = run_validator(["desktop-file-validate", path])
    if code != 0 or "error:" in output or "warning:" in output:
        fail(f"desktop-file-validate does not pass {path}")
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    section = entry["Desktop Entry"]
    for key, want in (("Type", "Application"), ("Name", "Sorvanta"), ("Exec", "sorvanta %f"),
                      ("Icon", APP_ID), ("Terminal", "false")):
        if section.get(key) != want:
            fail(f"desktop entry {key}={section.get(key)!r}, expected {want!r}")


def check_metainfo(base):
    path = os.path.join(base, f"share/metainfo/{APP_ID}.metainfo.xml")
    code, _ = run_validator(["appstreamcli", "validate", "--no-net", path])
    if code != 0:
        fail(f"appstreamcli validate --no-net does not pass {path}")
    root = ET.parse(path).getroot()
    checks = (
        ("component type", root.get("type"), "desktop-application"),
        ("id", root.findtext("id"), APP_ID),
        ("launchable", root.findtext("launchable"), f"{APP_ID}.desktop"),
        ("project_license", root.findtext("project_license"), "MIT"),
        ("release versions", [r.get("version") for r in root.iterfind("releases/release")], [VERSION]),
        ("release date", root.find("releases/release").get("date"), release_date(base)),
        ("screenshots", [i.text for i in root.iterfind("screenshots/screenshot/image")],
         ["https://sorvanta.org/screenshots/gtk-window.png",
          "https://sorvanta.org/screenshots/wine-window.png"]),
        ("binary", root.findtext("provides/binary"), "sorvanta"),
    )
    for what, got, want in checks:
        if got != want:
            fail(f"metainfo {what} is {got!r}, expected {want!r}")
    if not "".join(root.find("description").itertext()).strip():
        fail("metainfo has an empty description")


def check_icons(base):
    for s in ICON_SIZES:
        rel = f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png"
        size = png_size(os.path.join(base, rel))
        if size != (s, s):
            fail(f"{rel} is {size}, expected a {s} x {s} PNG")
    svg = ET.parse(os.path.join(base, f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")).getroot()
    if svg.tag != "{http://www.w3.org/2000/svg}svg":
        fail(f"the scalable icon is a {svg.tag}, not an SVG picture")


def check_documents(base):
    man = gzip.open(os.path.join(base, "share/man/man1/sorvanta.1.gz"), "rt").read()
    title = f'.TH SORVANTA 1 {release_date(base)} "Sorvanta {VERSION}" '
    if not man.startswith(title):
        fail(f"the manual page does not start with {title}: {man.splitlines()[0]}")
    licence = open(os.path.join(base, "share/doc/sorvanta/copyright")).read()
    if "MIT License" not in licence or "Copyright (c) 2026 The Sorvanta developers" not in licence:
        fail("share/doc/sorvanta/copyright is not the MIT licence of The Sorvanta developers")
    # Debian's form of it, as Debian's own tools read it.
    with tempfile.NamedTemporaryFile("wb") as plain:
        plain.write(gzip.open(os.path.join(base, "share/doc/sorvanta/changelog.gz")).read())
        plain.flush()
        parsed = subprocess.run(["dpkg-parsechangelog", "-l", plain.name, "-S", "Version"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if parsed.returncode != 0 or parsed.stdout.strip() != VERSION:
        fail(f"changelog.gz is not a Debian change log whose latest version is {VERSION}: {parsed.stdout.strip()}")


@functools.cache
def release_date(base):
    """The date of this version's entry in the installed CHANGELOG.md, its latest."""
    changes = open(os.path.join(base, "share/doc/sorvanta/CHANGELOG.md"), encoding="utf-8").read()
    entries = re.findall(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)$", changes, re.M)
    if not entries or entries[0][0] != VERSION:
        fail(f"CHANGELOG.md's latest entry is not {VERSION}: {entries[:1]}")
        return None
    return entries[0][1]


def check_tree(root, prefix):
    base = os.path.join(root, prefix)
    found = installed_files(root)
    want = {os.path.normpath(os.path.join(prefix, f)) for f in expected_files()}
    for f in sorted(want - found):
        fail(f"missing: {f}")
    for f in sorted(found - want):
        fail(f"not expected: {f}")
    if want - found:
        return
    check_program(base)
    check_desktop_entry(base)
    check_metainfo(base)
    check_icons(base)
    check_documents(base)


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--build")
    group.add_argument("--root")
    parser.add_argument("--prefix", default="usr")
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    global VERSION
    VERSION = args.version
    if args.build:
        with tempfile.TemporaryDirectory(prefix="sorvanta-install.") as destdir:
            subprocess.run(["cmake", "--install", args.build, "--prefix", "/usr"], check=True,
                           stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=destdir))
            check_tree(destdir, "usr")
    else:
        check_tree(args.root, args.prefix)
    if problems:
        return 1
    print(f"ok: the installed tree holds the program, desktop entry, metainfo and {len(ICON_SIZES)} icon sizes")
    return 0


if __name__ == "__main__":
    sys.exit(main())

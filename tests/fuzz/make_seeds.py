#!/usr/bin/python3
"""Writes the fuzz targets' starting inputs: make_seeds.py OUT_DIR UNIT1_DFM

OUT_DIR/open, OUT_DIR/open-long: files around the places the save layout looks
at (the identification at 0xF0, the markers at 0xF4E00, the 1 MiB image's end),
as they are and in open_fuzz's sparse reading.
OUT_DIR/dfm: the program's own form description and small ones of every kind of value.
"""

import os
import shutil
import sys

IMAGE = 0x100000
ID_AT = 0xF0
BLOCK_AT = 0xF4E00
IDENTIFICATION = bytes.fromhex("2C000000 50465243 37000000 494B5559")
HALF = bytes.fromhex("3F2E1D0C1A") + bytes(23) + bytes.fromhex("C7D6E5F4")
BLOCK = HALF + HALF


def save(size, identified=True):
    data = bytearray((i * 7 + 3) % 251 for i in range(size))
    for at in (BLOCK_AT, BLOCK_AT + 1):
        if at < size:
            data[at] = 0x11
    if identified:
        part = IDENTIFICATION[:max(0, size - ID_AT)]
        data[ID_AT:ID_AT + len(part)] = part
    return data


def marked(data, at, value):
    data = bytearray(data)
    data[at] = value
    return data


def converted(data):
    data = bytearray(data) + bytes(max(0, IMAGE - len(data)))
    data[BLOCK_AT:BLOCK_AT + 64] = BLOCK
    return data[:IMAGE]


def sparse(length, *runs):
    """A file in open_fuzz's sparse reading: a 3-byte length, then [3-byte offset, count, bytes] runs."""
    out = bytearray(length.to_bytes(3, "little"))
    for offset, data in runs:
        for at in range(0, len(data), 255):
            part = data[at:at + 255]
            out += (offset + at).to_bytes(3, "little") + bytes([len(part)]) + part
    return out


# Whole files, read as they are; the long ones only for the short run (a megabyte
# costs milliseconds an input).
OPEN = {
    "empty": b"",
    "id-cut-short": save(ID_AT + 15),
    "id-only": save(ID_AT + 16),
    "id-wrong": marked(save(4096), ID_AT + 15, 0x58),
    "sparse-ends-before-markers": sparse(BLOCK_AT, (ID_AT, IDENTIFICATION)),
    "sparse-first-marker-last": sparse(BLOCK_AT + 1, (BLOCK_AT, b"\x3F")),
    "sparse-second-marker-last": sparse(BLOCK_AT + 2, (ID_AT, IDENTIFICATION), (BLOCK_AT, b"\x00\x2E")),
    "sparse-full-size": sparse(IMAGE, (ID_AT, IDENTIFICATION), (BLOCK_AT - 8, bytes(range(1, 80)))),
    "sparse-converted": sparse(IMAGE, (ID_AT, IDENTIFICATION), (BLOCK_AT, BLOCK)),
    "sparse-longer-than-image": sparse(IMAGE + 4096, (ID_AT, IDENTIFICATION), (IMAGE - 2, b"\xAA" * 8)),
}
OPEN_LONG = {
    "ends-before-markers": save(BLOCK_AT),
    "first-marker-last": marked(save(BLOCK_AT + 1, identified=False), BLOCK_AT, 0x3F),
    "second-marker-last": marked(save(BLOCK_AT + 2, identified=False), BLOCK_AT + 1, 0x2E),
    "full-size": save(IMAGE),
    "converted": converted(save(IMAGE)),
    "longer-than-image": save(IMAGE + 4096),
}

DFM = {
    "values": b"object F: TForm1\n  Left = -5\n  Caption = 'It''s'#32'ok' +\n    #13#10'!'\n"
              b"  Font.Style = [fsBold, fsItalic]\n  Items = 1\n"
              b"  Data = {0A1b2C}\n  BorderStyle = bsDialog\n  Empty = []\n"
              b"  object Edit1: TEdit\n    Text = ''\n  end\nend\n",
    "nested": b"object A: TForm1\n  object B: TLabel\n    object C: TButton\n      OnClick = OpenClick\n"
              b"    end\n  end\nend\n",
    "picture": b"object Form1: TForm1\n  object Image1: TImage\n    Picture.Data = {\n"
               b"      0954474946496D616765474946383961}\n  end\nend\n",
}


def main(out, unit1):
    for kind, seeds in (("open", OPEN), ("open-long", OPEN_LONG), ("dfm", DFM)):
        folder = os.path.join(out, kind)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    shutil.copyfile(unit1, os.path.join(out, "dfm", "Unit1.dfm"))


if __name__ == "__main__":
    main(*sys.argv[1:])

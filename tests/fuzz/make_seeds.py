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

# The save's layout and the save-like files, as the end-to-end scenarios make them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from fixtures import BLOCK, BLOCK_OFFSET, ID_OFFSET, IDENTIFICATION, IMAGE_SIZE, converted, save  # noqa: E402


def marked(data, at, value):
    data = bytearray(data)
    data[at] = value
    return data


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
    "id-cut-short": save(ID_OFFSET + 15),
    "id-only": save(ID_OFFSET + 16),
    "id-wrong": marked(save(4096), ID_OFFSET + 15, 0x58),
    "sparse-ends-before-markers": sparse(BLOCK_OFFSET, (ID_OFFSET, IDENTIFICATION)),
    "sparse-first-marker-last": sparse(BLOCK_OFFSET + 1, (BLOCK_OFFSET, b"\x3F")),
    "sparse-second-marker-last": sparse(BLOCK_OFFSET + 2, (ID_OFFSET, IDENTIFICATION), (BLOCK_OFFSET, b"\x00\x2E")),
    "sparse-full-size": sparse(IMAGE_SIZE, (ID_OFFSET, IDENTIFICATION), (BLOCK_OFFSET - 8, bytes(range(1, 80)))),
    "sparse-converted": sparse(IMAGE_SIZE, (ID_OFFSET, IDENTIFICATION), (BLOCK_OFFSET, BLOCK)),
    "sparse-longer-than-image": sparse(IMAGE_SIZE + 4096, (ID_OFFSET, IDENTIFICATION), (IMAGE_SIZE - 2, b"\xAA" * 8)),
}
OPEN_LONG = {
    "ends-before-markers": save(BLOCK_OFFSET),
    "first-marker-last": marked(save(BLOCK_OFFSET + 1, identified=False), BLOCK_OFFSET, 0x3F),
    "second-marker-last": marked(save(BLOCK_OFFSET + 2, identified=False), BLOCK_OFFSET + 1, 0x2E),
    "full-size": save(IMAGE_SIZE),
    "converted": converted(save(IMAGE_SIZE)),
    "longer-than-image": save(IMAGE_SIZE + 4096),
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

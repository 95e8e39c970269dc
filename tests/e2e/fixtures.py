"""Save-like files made in the test, and what the program should write for them."""

IMAGE_SIZE = 0x100000
ID_OFFSET = 0xF0
BLOCK_OFFSET = 0xF4E00
IDENTIFICATION = bytes.fromhex("2C000000504652433700000049 4B5559".replace(" ", ""))
_HALF = bytes([0x3F, 0x2E, 0x1D, 0x0C, 0x1A]) + bytes(23) + bytes([0xC7, 0xD6, 0xE5, 0xF4])
BLOCK = _HALF + _HALF


def save(size=IMAGE_SIZE, identified=True):
    data = bytearray((i * 7 + 3) % 251 for i in range(size))
    for pos in (BLOCK_OFFSET, BLOCK_OFFSET + 1):
        if pos < size:
            data[pos] = 0x11
    if identified:
        for i, b in enumerate(IDENTIFICATION):
            if ID_OFFSET + i < size:
                data[ID_OFFSET + i] = b
    return bytes(data)


def converted(data):
    image = bytearray(data[:IMAGE_SIZE].ljust(IMAGE_SIZE, b"\0"))
    image[BLOCK_OFFSET:BLOCK_OFFSET + len(BLOCK)] = BLOCK
    return bytes(image)

"""Writes font data files into the folder given: one per bitmap kind, with packed and raw bitmaps, a code above
the basic plane and kerning, so that the fuzzer starts from files the reader accepts."""
import os
import struct
import sys

ESCAPE = 0xFE


def pack(data):
    # Literals only: the escape byte stands for itself when doubled.
    body = bytearray()
    for b in data:
        body += bytes([b, b]) if b == ESCAPE else bytes([b])
    return struct.pack("<IIB", len(data), 9 + len(body), ESCAPE) + bytes(body)


def font_file(kind, version=1, extreme=False):
    bits = {0: 1, 1: 4, 2: 8}[kind]
    glyphs = []
    bitmaps = bytearray()
    largest = 0
    for i, code in enumerate([0x41, 0x56, 0x3042, 0x20000]):
        width, height = 8 + i, 10
        pitch = ((width * bits + 7) // 8 + 3) & ~3
        raw = bytes((x * 37 + code + y) & 0xFF for y in range(height) for x in range(pitch))
        packed = i % 2 == 1
        stored = pack(raw) if packed else raw
        # The extreme file places and steps its glyphs at the ends of their 16-bit fields.
        x_offset, y_offset, advance = (-32768, 32767, 32767) if extreme else (0, 2, width + 1)
        glyphs.append(struct.pack("<IBBhhhHHII8x", code, packed, 0, x_offset, y_offset, advance, width, height,
                                  len(bitmaps), pitch))
        bitmaps += stored
        largest = max(largest, len(raw))
    kerning = struct.pack("<iiii", 0x41, 0x56, -0x80000000 if extreme else -2, 0)
    face = "Seed".encode("utf-16-le").ljust(256, b"\0")
    base = struct.pack("<HHHHBBHHHhHI", 6, 16, 16, 0, 0, 0, 16, 1, 0xFFFF, 14, 0, 1 if version else 0)
    base = base.ljust(64, b"\0") if version else base[:20]
    block = face + base + bytes([kind]) + bytes(67) + b"".join(glyphs) + (kerning if version else b"")
    packed_block = pack(block)
    head = b"FNTF" + struct.pack("<HHIIII", version, 0, 24 + len(packed_block), largest, len(glyphs), 1)
    return head + packed_block + bytes(bitmaps)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for kind in (0, 1, 2):
        for version in (0, 1):
            with open(os.path.join(folder, f"kind{kind}_v{version}.fnt"), "wb") as out:
                out.write(font_file(kind, version))
        with open(os.path.join(folder, f"kind{kind}_extreme.fnt"), "wb") as out:
            out.write(font_file(kind, 1, extreme=True))


if __name__ == "__main__":
    main(sys.argv[1])

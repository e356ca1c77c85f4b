#!/usr/bin/env python3
"""Writes small archives of every storage form into the corpus folder given."""
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import archive_packer  # noqa: E402

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
with tempfile.TemporaryDirectory() as folder:
    tree = os.path.join(folder, "tree")
    os.makedirs(os.path.join(tree, "Map", "Tile"))
    for name, size in (("a.txt", 300), ("Map/b.dat", 2100), ("Map/Tile/c.png", 40), ("empty", 0)):
        with open(os.path.join(tree, name), "wb") as out:
            out.write(bytes((i * 7 + len(name)) % 23 for i in range(size)))
    for n, (mode, plain, part_kb, unpacked) in enumerate([("stored", False, 255, True), ("lz", True, 255, False),
                                                          ("huffman", False, 1, False), ("both", False, 1, True),
                                                          ("mixed", True, 2, False)]):
        archive_packer.pack(tree, os.path.join(corpus, "seed%d.zolt" % n), archive_packer.DEFAULT_KEY, 932,
                            part_kb, mode, plain, unpacked)
    # An empty file stored as an LZ stream header in a keyed archive: a whole-image open must decrypt it too.
    archive_packer.pack(tree, os.path.join(corpus, "empty_compressed.zolt"), archive_packer.DEFAULT_KEY, 932, 255,
                        "lz", False, False, True)


def one_long_name(count, long_name, name_offset):
    """A plain archive whose root lists `count` empty files named at `name_offset(i)` in one long name record."""
    block = bytearray(struct.pack("<HH", 1, ord("A")) + b"A\0\0\0" + b"\1" * long_name + b"\0")
    files = len(block)
    none = 0xFFFFFFFFFFFFFFFF
    block += struct.pack("<9Q", 0, 0x10, 0, 0, 0, 0, 0, none, none)
    for i in range(count):
        block += struct.pack("<9Q", name_offset(i), 0, 0, 0, 0, 0, 0, none, none)
    dirs = len(block)
    block += struct.pack("<4Q", 0, none, count, 72)
    header = struct.pack("<HHIQQQQIIB15x", 0x5844, 8, len(block), 64, 64, files, dirs, 65001, 3, 255)
    return header + bytes(block)


# Many entries sharing one long name, and each naming a record that starts inside it: the open must measure each
# byte of the name once.
with open(os.path.join(corpus, "shared_name.zolt"), "wb") as out:
    out.write(one_long_name(64, 4096, lambda i: 0))
with open(os.path.join(corpus, "staggered_names.zolt"), "wb") as out:
    out.write(one_long_name(64, 4096, lambda i: 8 + 4 * i))

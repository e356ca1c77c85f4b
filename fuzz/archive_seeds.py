#!/usr/bin/env python3
"""Writes small archives of every storage form into the corpus folder given."""
import os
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

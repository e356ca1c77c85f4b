#!/usr/bin/env python3
"""Writes small ZIP archives into the corpus folder given: folders, deflated and stored entries, a name in the
Japanese code page, one marked UTF-8 and one with "." parts."""
import os
import sys
import zipfile

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
with zipfile.ZipFile(os.path.join(corpus, "tree.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Map/", b"")
    z.writestr("Map/a.txt", b"first" * 40)
    z.writestr(zipfile.ZipInfo("b.bin"), bytes(range(256)))
    z.writestr("\u30ab\u30ca.txt", b"utf8")
    z.writestr("./Map/./c.txt", b"dot parts")
with zipfile.ZipFile(os.path.join(corpus, "stored.zip"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("QQ", b"katakana")
path = os.path.join(corpus, "stored.zip")
with open(path, "rb") as f:
    archive = f.read().replace(b"QQ", b"\x83\x5c")
with open(path, "wb") as f:
    f.write(archive)

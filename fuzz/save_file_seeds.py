"""Writes the start of a save file, laid out as docs/formats.md describes (plain body, the mark of a game without a
title), into the folder given, with the saves of the last tour where it has left any."""
import struct
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
EMPTY_TITLE_MARK = 0x811C9DC5  # The 32-bit FNV-1a hash of no bytes.
header = b'ZSAVE' + bytes([1]) + struct.pack('<h', 138) + bytes(3) + bytes([0]) + struct.pack('<I', EMPTY_TITLE_MARK)
(folder / 'plain.sav').write_bytes(header + bytes(4) + struct.pack('<i', 0) * 8)

# The saves of the last tour, where there are any: a whole game's state for the fuzzer to start from.
for save in sorted((Path(__file__).resolve().parent.parent / 'build' / 'tour' / 'game' / 'Save').glob('*.sav')):
    (folder / ('tour-' + save.name)).write_bytes(save.read_bytes())

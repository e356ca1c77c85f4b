"""Writes saves to load into the game: the start of a save file as docs/formats.md lays it out, and the saves of
the last tour where it has left any, with that tour's data folder beside the run, so that the names they hold
open real files."""
import shutil
import struct
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
EMPTY_TITLE_MARK = 0x811C9DC5  # The 32-bit FNV-1a hash of no bytes.
header = b'ZSAVE' + bytes([1]) + struct.pack('<h', 138) + bytes(3) + bytes([0]) + struct.pack('<I', EMPTY_TITLE_MARK)
(folder / 'plain.sav').write_bytes(header + bytes(4) + struct.pack('<i', 0) * 8)

tour = Path(__file__).resolve().parent.parent / 'build' / 'tour' / 'game'
for save in sorted((tour / 'Save').glob('*.sav')):
    (folder / ('tour-' + save.name)).write_bytes(save.read_bytes())
if (tour / 'Data').is_dir() and not Path('Data').exists():
    shutil.copytree(tour / 'Data', 'Data')

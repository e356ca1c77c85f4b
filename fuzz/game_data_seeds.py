"""Writes a small map body and a move route, laid out as docs/formats.md describes, the sample game's data files and
a "Game.ini" into the folder given."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def text(value):
    data = value.encode()
    return struct.pack('<I', len(data)) + data


def route(commands):
    body = bytes([1, 3, 3, 3, 3, 2]) + struct.pack('<i', len(commands))
    for code, arguments, words in commands:
        body += bytes([code, len(arguments)]) + b''.join(struct.pack('<i', a) for a in arguments)
        body += bytes([len(words) + 1]) + words.encode() + b'\0'
    return body


command = struct.pack('<I', 1) + struct.pack('<i', 101) + bytes([0]) + struct.pack('<I', 1) + text('hi') + route([])
page = (struct.pack('<i', 0) + text('hero.png') + bytes([2, 1, 255, 0, 0]) +
        bytes(9 * 4) + route([(29, [5], ''), (7, [-1, 300], 'ab')]) +
        struct.pack('<I', 1) + command + struct.pack('<I', 3) + bytes([255, 0, 0]))
event = struct.pack('<i', 4) + text('Guard') + struct.pack('<ii', 1, 1) + struct.pack('<I', 0) + struct.pack('<I', 1) + page
width, height = 2, 2
cells = struct.pack('<I', 3 * width * height) + b''.join(struct.pack('<i', 32 + i) for i in range(3 * width * height))
body = text('Field') + struct.pack('<iii', 0, width, height) + cells + struct.pack('<I', 1) + event
with open(os.path.join(out, 'map'), 'wb') as f:
    f.write(body)
with open(os.path.join(out, 'route'), 'wb') as f:
    f.write(route([(1, [2, 3], 'x'), (0, [], '')]))

# The sample game's files as the builder writes them, each database as its type file followed by its row file.
builder = Path(__file__).resolve().parent.parent / 'build' / 'fuzz' / 'bin' / 'zolt-build-data'
if builder.exists():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([str(builder), folder], check=True, stdout=subprocess.DEVNULL)
        data = Path(folder)
        for name in ['Game.dat', 'CommonEvent.dat', 'TileSetData.dat']:
            shutil.copy(data / 'BasicData' / name, os.path.join(out, name))
        for base in ['SysDataBase', 'DataBase', 'CDataBase']:
            pair = (data / 'BasicData' / f'{base}.project').read_bytes() + (data / 'BasicData' / f'{base}.dat').read_bytes()
            Path(out, f'{base}.pair').write_bytes(pair)
        for map_file in (data / 'MapData').glob('*.dat'):
            shutil.copy(map_file, os.path.join(out, 'map_' + map_file.name))
Path(out, 'Game.ini').write_text('Start=0\r\nSoftModeFlag=1\r\nSEandBGM=3  # note\r\nProxy=host\nFrameSkip=-2\n')

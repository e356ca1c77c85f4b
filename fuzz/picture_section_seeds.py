"""Writes pictures sections of the current and of an old save version, packed by their tables."""
import struct
import sys
from pathlib import Path


def record(pid, version, text=b'a.png', is_text=0):
    out = struct.pack('<iBBhBB', pid, 0, 0, 1, is_text, 0) + struct.pack('<h', len(text) + 1) + text + b'\0'
    out += struct.pack('<4i', 10, 20, 1, 1) + struct.pack('<8i', 1, 255, 0, 0, 0, 100, 100, 0)
    out += struct.pack('<6i', 0, 0, 0, 0, 0, 0)
    if version >= 105:
        out += struct.pack('<18i', *([6579300, 6579300] + [0] * 14 + [100, 100]))
    if version >= 107:
        out += bytes([0])
    if version >= 114:
        out += bytes([0, 0]) + struct.pack('<8i', *([0] * 8))
    if version >= 115:
        out += struct.pack('<4i', 0, 0, 0, 0)
    if version >= 116:
        out += struct.pack('<5i', *([0] * 5))
    if version >= 117:
        out += struct.pack('<6i', *([0] * 6))
    if version >= 115:
        out += struct.pack('<6i', *([-1] * 6))
    if version >= 118:
        out += struct.pack('<3i', -1, -1, 1)
    if version >= 129:
        out += struct.pack('<16i', *([0] * 6 + [100] * 4 + [0] * 6)) + struct.pack('<i', 0)
        out += struct.pack('<4i', 0, 0, 0, 0)
    if version >= 135:
        out += struct.pack('<5i', 0, 1, 0, 100, 100)
    if version >= 137:
        out += struct.pack('<i', 1) + struct.pack('<6i', 5, 2, 3, 0, 0, 0)
        out += struct.pack('<7i', 0, -1, 0, 0, 0, 0, 0)
    return out


folder = Path(sys.argv[1])
for version in (138, 114):
    section = struct.pack('<h', 3) + record(1, version) + record(4, version, b'hello', 1) + record(9, version, b'')
    (folder / f'v{version}').write_bytes(struct.pack('<h', version) + section)

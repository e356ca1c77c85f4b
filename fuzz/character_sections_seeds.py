"""Writes a character record and a player section of the current save version, packed by their tables."""
import struct
import sys
from pathlib import Path


def route():
    return bytes([0, 3, 3, 3, 3, 2]) + struct.pack('<i', 1) + bytes([2, 1]) + struct.pack('<i', 7) + bytes([1, 0])


def character(cid):
    return (struct.pack('<iiiiBi', cid, 3, 4, 0, 0, -1) + struct.pack('<h', 6) + b'a.png\0'
            + struct.pack('<hhhh', 255, 0, 2, 1) + bytes([0, 0]) + route() + route()
            + struct.pack('<hhhhhh', 0, 3, 6, 2, 1, 0) + bytes([0, 0, 0]) + struct.pack('<i', 0)
            + bytes([1, 0]) + struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<i', 1) + struct.pack('<iii', 0, 0, 0)
            + struct.pack('<h', 1) + struct.pack('<h', 6) + b'h.png\0' + struct.pack('<iBii', 0, 0, 0, 0))


folder = Path(sys.argv[1])
version = struct.pack('<h', 138)
player = character(-2) + struct.pack('<i', 5) + b''.join(character(-3 - i) for i in range(5))
player += bytes([0, 1]) + struct.pack('<iii', 2, 6, 2) + struct.pack('<iii', 1, 3, -1)
(folder / 'player').write_bytes(version + player)
(folder / 'old').write_bytes(struct.pack('<h', 111) + character(5))

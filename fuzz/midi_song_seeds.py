"""Writes small MIDI files into the folder given: tempo changes, running status, time-code division."""
import struct
import sys
from pathlib import Path


def song(division, tracks):
    out = b"MThd" + struct.pack(">IHHH", 6, 1 if len(tracks) > 1 else 0, len(tracks), division)
    for track in tracks:
        out += b"MTrk" + struct.pack(">I", len(track)) + track
    return out


folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
(folder / "tempo.mid").write_bytes(song(480, [bytes([0, 0xFF, 0x51, 3, 7, 0xA1, 0x20, 0x83, 0x60, 0x90, 60, 100,
                                                     0x60, 60, 0, 0, 0xFF, 0x2F, 0])]))
(folder / "timecode.mid").write_bytes(song(0xE728, [bytes([0, 0x90, 60, 100, 0x81, 0, 60, 0, 0, 0xF0, 2, 1, 0xF7,
                                                          0, 0xFF, 0x2F, 0])]))
(folder / "two_tracks.mid").write_bytes(song(96, [bytes([0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0, 0xFF, 0x2F, 0]),
                                                  bytes([0x40, 0xC0, 5, 0, 0x90, 64, 90, 0x40, 0x80, 64, 0,
                                                         0, 0xFF, 0x2F, 0])]))
# One tick a quarter note at the slowest tempo, then the longest delta again and again: tick counts times the tempo
# pass 64 bits.
slow = bytes([0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF]) + bytes([0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0]) * 3000
(folder / "slow_and_long.mid").write_bytes(song(1, [slow + bytes([0, 0xFF, 0x51, 3, 7, 0xA1, 0x20,
                                                               0x87, 0x68, 0xFF, 0x2F, 0])]))

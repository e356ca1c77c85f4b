"""Writes loop tags into the folder given: in a file's first bytes, across the 1000-byte edge, and side-file texts."""
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
(folder / "tags.bin").write_bytes(b"OggS" + bytes(40) + b"LOOPSTART=100\x00LOOPLENGTH=50")
(folder / "edge.bin").write_bytes(bytes(995) + b"LOOPSTART=2147483647LOOPLENGTH=1")
(folder / "long.bin").write_bytes(b"LOOPSTART=" + b"9" * 30 + b" LOOPLENGTH=" + b"1" * 12)
(folder / "side.txt").write_bytes(b"LOOPSTART=44100\r\nLOOPLENGTH=88200\r\n")
(folder / "side16.txt").write_bytes("\ufeffLOOPSTART=100\nLOOPEND=50\n".encode("utf-16-le"))

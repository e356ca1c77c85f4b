"""Builds the sample game's data into "Data/" beside the corpus (the game the scripts run in), and writes its
common-event file and its map files, whose scripts the target runs, into the folder given, with the inputs that
once ended a run."""
import shutil
import struct
import subprocess
import sys
from pathlib import Path

corpus = Path(sys.argv[1])
corpus.mkdir(parents=True, exist_ok=True)
bin_folder = Path(__file__).resolve().parent.parent / "build" / "fuzz" / "bin"
data = Path("Data")
for tool in ["zolt-build-data", "zolt-sample-art", "zolt-sample-sound"]:
    if (bin_folder / tool).exists():
        subprocess.run([str(bin_folder / tool), str(data)], check=True, stdout=subprocess.DEVNULL)
shutil.copy(data / "BasicData" / "CommonEvent.dat", corpus / "CommonEvent.dat")
for map_file in sorted((data / "MapData").glob("*.dat")):
    shutil.copy(map_file, corpus / map_file.name)

# A script that writes a cell naming no tile into the map on screen: the game's designed end (the error screen, then
# the end of the program), which ends the input and is no finding.
def i32(value):
    return struct.pack("<i", value)

def command(numbers):
    route = bytes([0, 3, 3, 3, 3, 2]) + i32(0)
    return i32(len(numbers)) + b"".join(i32(n) for n in numbers) + bytes([0]) + i32(0) + route

SET_TILE = 1610
event = i32(0) + i32(0) + bytes([0]) + i32(0) + i32(0) + i32(2) + command([SET_TILE, 0, 0, 0, -1]) + command([0])
(corpus / "found_cell_naming_no_tile").write_bytes(i32(1) + event)

"""Builds the sample game's data into "Data/" beside the corpus (the game whose commands are the shapes), and writes
a few first inputs into the folder given: every shape with its own values, and runs of commands whose numbers are
all one edge."""
import random
import struct
import subprocess
import sys
from pathlib import Path

corpus = Path(sys.argv[1])
corpus.mkdir(parents=True, exist_ok=True)
bin_folder = Path(__file__).resolve().parent.parent / "build" / "fuzz" / "bin"
for tool in ["zolt-build-data", "zolt-sample-art", "zolt-sample-sound"]:
    if (bin_folder / tool).exists():
        subprocess.run([str(bin_folder / tool), "Data"], check=True, stdout=subprocess.DEVNULL)

KEEP = 0xFF
EDGES = 40  # The target's table of edge values.
PARAMETERS = 12  # More choice bytes than most commands have numbers; a command takes what it needs.

def record(pick, choices):
    return struct.pack("<H", pick) + bytes(choices)

# Shapes with their own values, in order.
(corpus / "own_values").write_bytes(b"".join(record(pick, [KEEP] * PARAMETERS) for pick in range(256)))
# One edge for every number of every command.
for edge in range(EDGES):
    (corpus / f"edge_{edge:02d}").write_bytes(
        b"".join(record(pick, [edge] * PARAMETERS) for pick in range(0, 512, 3)))
random.seed(7)
for n in range(8):
    (corpus / f"mixed_{n}").write_bytes(b"".join(
        record(random.randrange(65536), [random.choice([KEEP, random.randrange(EDGES + 5)]) for _ in range(PARAMETERS)])
        for _ in range(64)))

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

# Inputs that once broke the game, each cut to its smallest form: positions, frame counts and ids at the ends of
# 32 bits.
FOUND = {
    "found_anchor_shift": (
        "933cff111c0fffffff24ffffff20bd6cff1e1dff1cff11ff1effffffcbf0ffffff2909ffffff0105ff12ed470cff04ff"
        "00ff0417ffff0c0cc4e9ffffff15ff24ffff26261e081a7bff11ffff25ff0eff251aff09c4d0ffff0104ffff21ffff1f"
        "ffffb681240108260e0dba1bffff0fffffffff11ffffff04c24814ff22ffff0a1613ffffff25b93f200b1e251effffff"
        "ff160406afd9152cffff02161bffff282bff1cae0affffff271e1fff162807106d8501ffff11120affffff09ff031587"
        "ffff09ff1fffffffffffffffd6a7ff07ffff26ffff1b19100effc454ffffffff1c012affffff2cffdf0217ff242a15ff"
        "140cff251427205124ffff090512ffff06ff261ca7291cff1fff29110d241d19ff09671bff160fff1cffff0d2605ffff"
        "325f20ffffff10ff0a0422ff1aff5fc40effffff23ff081e11062549454e44ff1f15ffffffff122824ff8a59ffff13ff"
        "ffffffff2bffffff64da05ff20ffffffff07252bff049338ff1bffff201d942c21ff2007ff0e1626ff2707b6a708ffff"
        "ffffffff2a17ff0b0ad21d010e2bff1fffffffffff2aff7df7ff0813ffff2aff17ffffffff"
    ),
    "found_far_left_edge": (
        "127ffc0000c000000000"
    ),
    "found_lowest_frame_count": (
        "0000030303030303030303030303615469616e4b616954693f4d656469756d00000006030303030303030303"
    ),
    "found_lowest_target": (
        "0203000202020202020202020200020202"
    ),
    "found_far_left_on_a_scrolled_map": (
        "000000000000101010"
    ),
}
for name, text in FOUND.items():
    (corpus / name).write_bytes(bytes.fromhex(text))

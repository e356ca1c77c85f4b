"""Builds the sample game's data into "Data/" beside the corpus (the game the scripts run in), and writes its
common-event file and its map files, whose scripts the target runs, into the folder given."""
import shutil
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

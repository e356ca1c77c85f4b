"""Writes a few game trees into the folder given: a cache holding a link out, a data folder with a link out that the
cache has a folder for, twins in letter case, and links that loop outside the game folder, each followed by calls on
their names."""
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
# A path is a count of parts (less one) and a name index per part, each after the first with a separator byte.
CACHE_LOOT = bytes([2, 9, 0, 4, 0, 0])  # Data/_NetDownloadData/a
DATA_A = bytes([1, 9, 0, 0])  # Data/a
(folder / 'cache-link-out.bin').write_bytes(bytes([3]) + CACHE_LOOT + bytes([2, 3]) + DATA_A + bytes([8]))
(folder / 'data-link-out.bin').write_bytes(
    bytes([3]) + DATA_A + bytes([2, 3]) + bytes([3, 9, 0, 4, 0, 0, 0, 12, 0]) + DATA_A + bytes([8]) + bytes([0, 12, 1]))
(folder / 'case-twins.bin').write_bytes(bytes([4, 0, 2, 0, 0, 1, 0, 0, 3, 1, 2, 2, 0]) + bytes([0, 1, 6, 0, 3, 1]))
# Links outside that lead round in a loop: the snapshot of what lies outside takes them by name.
(folder / 'link-loop-outside.bin').write_bytes(bytes.fromhex('766963 74696d 0000000000 0100b8 0301020200 3d00010601'.replace(' ', '')))

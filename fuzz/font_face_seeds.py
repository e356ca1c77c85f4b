"""Copies the smallest face of the DejaVu fonts into the folder given: a whole outline face with kerning, a
variation-free character map and hinting tables, for the fuzzer to mutate."""
import glob
import os
import shutil
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
faces = sorted(glob.glob("/usr/share/fonts/truetype/dejavu/*.ttf"), key=os.path.getsize)
if not faces:
    sys.exit("no DejaVu face is installed (fonts-dejavu-core)")
shutil.copy(faces[0], os.path.join(folder, "dejavu.ttf"))

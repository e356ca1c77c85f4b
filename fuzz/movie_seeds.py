"""Writes short movies made by ffmpeg, one of each container and coding the movie readers take, into the folder given."""
import subprocess
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
for name, codec in [("theora.ogv", ["-c:v", "libtheora", "-q:v", "2"]), ("h264.mp4", ["-c:v", "libx264", "-preset", "ultrafast"]),
                    ("mpeg4.mov", ["-c:v", "mpeg4"]), ("wmv2.wmv", ["-c:v", "wmv2"]), ("mjpeg.avi", ["-c:v", "mjpeg"]),
                    ("mpeg1.mpg", ["-c:v", "mpeg1video", "-r", "25", "-f", "mpeg"])]:
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=48x32:rate=15:duration=0.5", "-f", "lavfi", "-i", "sine=f=440:d=0.5:r=11025",
                    "-pix_fmt", "yuv420p", *codec, "-shortest", str(folder / name)], check=True)

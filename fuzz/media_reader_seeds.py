"""Writes short sounds made by ffmpeg, one of each container and coding, into the folder given."""
import subprocess
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
for codec, extension in [("pcm_s16le", "wav"), ("adpcm_ms", "wav"), ("adpcm_ima_wav", "wav"), ("pcm_alaw", "wav"),
                         ("pcm_mulaw", "wav"), ("libmp3lame", "mp3"), ("mp2", "mp2"), ("aac", "mp4")]:
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=0.2:r=16000",
                    "-c:a", codec, str(folder / f"{codec}.{extension}")], check=True)

"""Writes short sounds made by ffmpeg, one for each decoder and wave layout, into the folder given."""
import subprocess
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
source = ["-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=16000:d=0.2"]
for name, options in [("u8.wav", ["-c:a", "pcm_u8"]), ("s16.wav", ["-c:a", "pcm_s16le"]),
                      ("s24.wav", ["-c:a", "pcm_s24le"]), ("f32.wav", ["-c:a", "pcm_f32le"]),
                      ("rf64.wav", ["-c:a", "pcm_s16le", "-rf64", "always"]), ("adpcm.wav", ["-c:a", "adpcm_ms"]),
                      ("tagged.ogg", ["-c:a", "libvorbis", "-metadata", "LOOPSTART=100", "-metadata", "LOOPLENGTH=900"]),
                      ("tone.opus", ["-c:a", "libopus"]),
                      ("tagged.mp3", ["-c:a", "libmp3lame", "-id3v2_version", "3", "-write_id3v1", "1"]),
                      ("tone.m4a", ["-c:a", "aac"])]:
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *source, *options, str(folder / name)],
                   check=True)

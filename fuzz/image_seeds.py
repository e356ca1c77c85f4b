"""Writes one small file of every format the image loaders take into the folder given."""
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
pixels = bytes(v for y in range(6) for x in range(7) for v in ((x * 37) % 256, (y * 53) % 256, (x * y * 7) % 256,
                                                               255 if (x + y) % 3 else 90))
image = Image.frombytes('RGBA', (7, 6), pixels)
path = lambda name: os.path.join(out, name)
image.save(path('rgba.png'))
image.convert('P').save(path('palette.png'))
image.convert('L').save(path('gray.png'), interlace=False)
image.save(path('interlaced.png'), interlace=True)
image.save(path('rle.tga'), rle=True)
image.convert('RGB').save(path('plain.tga'))
image.convert('RGB').save(path('plain.jpg'), quality=80)
image.convert('RGB').save(path('plain.bmp'))
image.save(path('plain.tif'))
for name, options in [('rle8.bmp', ['-colors', '20', '-type', 'Palette', '-compress', 'RLE', 'BMP3:']),
                      ('v5.bmp', ['BMP:']), ('dxt1.dds', ['-define', 'dds:compression=dxt1']),
                      ('dxt5.dds', ['-define', 'dds:compression=dxt5']),
                      ('argb.dds', ['-define', 'dds:compression=none'])]:
    target = options[-1] + path(name) if options[-1].endswith(':') else path(name)
    head = options[:-1] if options[-1].endswith(':') else options
    subprocess.run(['convert', path('rgba.png')] + head + [target], check=True)
with open(path('raw.bgra'), 'wb') as f:
    f.write(b'BGRA' + struct.pack('<III', 0x08080808, 7, 6) + pixels)
with open(path('raw.dbim'), 'wb') as f:
    # Four 8-bit channels: only the five format bytes are stored, and the pixels follow them at offset 41.
    f.write(b'DBIM' + struct.pack('<iiiiiIQ', 7, 6, 28, 0, 0, 41, len(pixels)) + bytes([0, 4, 8, 0, 4]) + pixels)

# A colour map that starts at entry 256: nothing an index reaches, and no table entry past the end.
with open(path('map_past_256.tga'), 'wb') as f:
    f.write(struct.pack('<BBBHHBHHHHBB', 0, 1, 1, 256, 1, 24, 0, 0, 2, 1, 8, 0x20) + bytes([16, 32, 48, 0, 0]))
# A valid header, then chunks whose length fields claim a gigabyte and two of the few bytes that follow.
ihdr = struct.pack('>IIBBBBB', 1, 1, 8, 0, 0, 0, 0)
for kind, length in (('tEXt', 0x40000000), ('zTXt', 0x7FFFFFFF)):
    with open(path('huge_%s.png' % kind), 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + struct.pack('>I', 13) + b'IHDR' + ihdr +
                struct.pack('>I', zlib.crc32(b'IHDR' + ihdr)) + struct.pack('>I', length) + kind.encode() +
                bytes(12))


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


# A first row of an unknown filter type, used as stored, under a row that adds it.
with open(path('unknown_filter.png'), 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 0, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes([5, 10, 20, 2, 1, 2]))) + chunk(b'IEND', b''))
# Pixel data cut inside the first level: decoded from what there is.
with open(path('argb.dds'), 'rb') as f:
    whole = f.read()
with open(path('cut.dds'), 'wb') as f:
    f.write(whole[:128 + 20])
# A header that says it is 100 bytes long: the pixels follow it at 104.
with open(path('short_header.dds'), 'wb') as f:
    f.write(b'DDS ' + struct.pack('<7I', 100, 0x1007, 1, 1, 0, 0, 0) + bytes(44) +
            struct.pack('<8I', 32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + bytes(4 * 5 + 4))

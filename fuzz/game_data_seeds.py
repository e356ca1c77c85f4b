"""Writes a small map body and a move route, laid out as docs/formats.md describes, into the folder given."""
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def text(value):
    data = value.encode()
    return struct.pack('<I', len(data)) + data


def route(commands):
    body = bytes([1, 3, 3, 3, 3, 2]) + struct.pack('<i', len(commands))
    for code, arguments, words in commands:
        body += bytes([code, len(arguments)]) + b''.join(struct.pack('<i', a) for a in arguments)
        body += bytes([len(words) + 1]) + words.encode() + b'\0'
    return body


command = struct.pack('<I', 1) + struct.pack('<i', 101) + bytes([0]) + struct.pack('<I', 1) + text('hi') + route([])
page = (struct.pack('<i', 0) + text('hero.png') + bytes([2, 1, 255, 0, 0]) +
        bytes(9 * 4) + route([(29, [5], ''), (7, [-1, 300], 'ab')]) +
        struct.pack('<I', 1) + command + struct.pack('<I', 3) + bytes([255, 0, 0]))
event = struct.pack('<i', 4) + text('Guard') + struct.pack('<ii', 1, 1) + struct.pack('<I', 0) + struct.pack('<I', 1) + page
width, height = 2, 2
cells = struct.pack('<I', 3 * width * height) + b''.join(struct.pack('<i', 32 + i) for i in range(3 * width * height))
body = text('Field') + struct.pack('<iii', 0, width, height) + cells + struct.pack('<I', 1) + event
with open(os.path.join(out, 'map'), 'wb') as f:
    f.write(body)
with open(os.path.join(out, 'route'), 'wb') as f:
    f.write(route([(1, [2, 3], 'x'), (0, [], '')]))

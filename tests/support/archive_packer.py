#!/usr/bin/env python3
"""Packs a folder into an archive: the tests' own writer, independent of the player's reader.

Every storage form can be chosen: stored, LZ, Huffman or both, each file keyed or not, a Huffman block split
into head and tail around an uncoded middle, the directory block packed or not.
"""
import argparse
import os
import struct
import zlib

NONE = 0xFFFFFFFFFFFFFFFF
DEFAULT_KEY = b"QTMPRWUK"
CODECS = {932: "cp932", 936: "gbk", 949: "cp949", 950: "cp950", 1200: "utf-16-le", 1201: "utf-16-be",
          1252: "cp1252", 65001: "utf-8", 32766: "utf-32-le", 32767: "utf-32-be"}


def unit_size(code_page):
    return {1200: 2, 1201: 2, 32766: 4, 32767: 4}.get(code_page, 1)


def ascii_upper(text):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


# Key and XOR

def make_key(key_string):
    if len(key_string) < 4:
        key_string = key_string + DEFAULT_KEY
    c1 = zlib.crc32(key_string[0::2]) & 0xFFFFFFFF
    c2 = zlib.crc32(key_string[1::2]) & 0xFFFFFFFF
    return struct.pack("<I", c1) + struct.pack("<I", c2)[:3]


def xor(data, position, key):
    return bytes(b ^ key[(position + i) % 7] for i, b in enumerate(data))


# LZ

def lz_encode(data):
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    escape = min(range(256), key=lambda b: counts[b])
    out = bytearray()
    table = {}
    i = 0
    n = len(data)

    def emit_code(code):
        out.append(code + 1 if code >= escape else code)

    while i < n:
        best_length = 0
        best_distance = 0
        if i + 4 <= n:
            key = data[i:i + 4]
            candidate = table.get(key)
            table[key] = i
            if candidate is not None and i - candidate <= 0x1000000:
                length = 4
                limit = min(n - i, 8195)
                while length < limit and data[candidate + length] == data[i + length]:
                    length += 1
                best_length, best_distance = length, i - candidate
        if best_length >= 4:
            extra = best_length - 4
            distance = best_distance - 1
            size_code = 0 if distance < 0x100 else 1 if distance < 0x10000 else 2
            code = (extra & 31) << 3 | (4 if extra >= 32 else 0) | size_code
            out.append(escape)
            emit_code(code)
            if extra >= 32:
                out.append(extra >> 5)
            out += distance.to_bytes(size_code + 1, "little")
            for k in range(i + 1, min(i + best_length, n - 3)):
                table[data[k:k + 4]] = k
            i += best_length
        else:
            out += bytes([escape, escape]) if data[i] == escape else bytes([data[i]])
            i += 1
    return struct.pack("<IIB", len(data), len(out) + 9, escape) + bytes(out)


# Huffman

class BitWriter:
    def __init__(self, msb_first):
        self.bytes = bytearray()
        self.count = 0
        self.msb_first = msb_first

    def put(self, value, width):
        for k in range(width):
            bit = (value >> (width - 1 - k)) & 1 if self.msb_first else value[k]
            if self.count % 8 == 0:
                self.bytes.append(0)
            shift = 7 - self.count % 8 if self.msb_first else self.count % 8
            self.bytes[-1] |= bit << shift
            self.count += 1


def huffman_codes(weights):
    weight = list(weights) + [0] * 255
    parent = [-1] * 511
    child = [(-1, -1)] * 511
    for new in range(256, 511):
        lightest = second = -1
        for i in range(new):
            if parent[i] != -1:
                continue
            if lightest < 0 or weight[i] < weight[lightest]:
                second, lightest = lightest, i
            elif second < 0 or weight[i] < weight[second]:
                second = i
        weight[new] = weight[lightest] + weight[second]
        child[new] = (lightest, second)
        parent[lightest] = parent[second] = new
    codes = {}

    def walk(node, path):
        if node < 256:
            codes[node] = path
            return
        walk(child[node][0], path + [0])
        walk(child[node][1], path + [1])
    walk(510, [])
    return codes


def huffman_encode(data):
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    top = max(counts) or 1
    weights = [(c * 65535 + top - 1) // top if c else 0 for c in counts]
    codes = huffman_codes(weights)
    symbols = BitWriter(msb_first=False)
    for b in data:
        symbols.put(codes[b], len(codes[b]))
    header = BitWriter(msb_first=True)
    for value in (len(data), len(symbols.bytes)):
        width = max(value.bit_length(), 1)
        header.put(width - 1, 6)
        header.put(value, width)
    previous = 0
    for i, w in enumerate(weights):
        delta = w if i == 0 else w - previous
        magnitude = abs(delta)
        width = max(2, (magnitude.bit_length() + 1) // 2 * 2)
        header.put(width // 2 - 1, 3)
        header.put(1 if delta < 0 else 0, 1)
        header.put(magnitude, width)
        previous = w
    return bytes(header.bytes) + bytes(symbols.bytes)


# Archive

def store(data, mode, part, compress_empty=False):
    """The stored bytes of one file and its (LZ size, Huffman size)."""
    lz_size = huffman_size = NONE
    payload = data
    if mode in ("lz", "both") and (data or compress_empty):
        payload = lz_encode(data)
        lz_size = len(payload)
    if mode in ("huffman", "both") and payload:
        if part is not None and len(payload) > 2 * part:
            coded = huffman_encode(payload[:part] + payload[-part:])
            huffman_size = len(coded)
            payload = coded + payload[part:-part]
        else:
            coded = huffman_encode(payload)
            huffman_size = len(coded)
            payload = coded
    return payload, lz_size, huffman_size


def file_time(seconds):
    return int((seconds + 11644473600) * 10000000)


def pack(source, output, key_string, code_page, part_kb, mode, plain, unpacked_directory, compress_empty=False):
    codec = CODECS[code_page]
    unit = unit_size(code_page)
    key = make_key(key_string)
    part = None if part_kb == 255 else part_kb * 1024
    modes = ["stored", "lz", "huffman", "both"]

    names = bytearray()

    def name_record(name):
        upper = ascii_upper(name).encode(codec)
        offset = len(names)
        padded = upper + b"\0" * ((len(upper) + 4) // 4 * 4 - len(upper))
        names.extend(struct.pack("<HH", len(padded) // 4, sum(upper) & 0xFFFF) + padded)
        names.extend(name.encode(codec) + b"\0" * unit)
        return offset

    # Folders breadth first: each lists its entries consecutively in the file table.
    files = []  # [name offset, attributes, time, data offset or folder offset, size, lz size, huffman size]
    dirs = []   # [own file entry, parent folder, count, first]
    data = bytearray()
    files.append([name_record(""), 0x10, 0, 0, 0, NONE, NONE])
    dirs.append([0, NONE, 0, 0])
    queue = [(source, 0, [])]
    counter = 0
    while queue:
        folder, dir_index, ancestors = queue.pop(0)
        listing = sorted(os.listdir(folder))
        first = len(files)
        dirs[dir_index][2] = len(listing)
        dirs[dir_index][3] = first * 72
        files.extend([None] * len(listing))
        for k, name in enumerate(listing):
            path = os.path.join(folder, name)
            stamp = file_time(int(os.path.getmtime(path)))
            record = name_record(name)
            if os.path.isdir(path):
                sub = len(dirs)
                dirs.append([(first + k) * 72, dir_index * 32, 0, 0])
                files[first + k] = [record, 0x10, stamp, sub * 32, 0, NONE, NONE]
                queue.append((path, sub, [name] + ancestors))
                continue
            content = open(path, "rb").read()
            file_mode = modes[counter % 4] if mode == "mixed" else mode
            counter += 1
            stored, lz_size, huffman_size = store(content, file_mode, part, compress_empty)
            if not plain and stored:  # Every stored byte, an empty file's stream header too.
                file_key = key_string + b"".join(ascii_upper(n).encode(codec) for n in [name] + ancestors)
                stored = xor(stored, len(content), make_key(file_key[:2040]))
            files[first + k] = [record, 0x20, stamp, len(data), len(content), lz_size, huffman_size]
            data.extend(stored)

    while len(names) % 4:
        names.append(0)
    file_table = b"".join(struct.pack("<QQQQQQQQQ", f[0], f[1], f[2], f[2], f[2], f[3], f[4], f[5], f[6])
                          for f in files)
    dir_table = b"".join(struct.pack("<QQQQ", *d) for d in dirs)
    block = bytes(names) + file_table + dir_table
    stored_block = block if unpacked_directory else huffman_encode(lz_encode(block))
    if not plain:
        stored_block = xor(stored_block, 0, key)
    flags = (1 if plain else 0) | (2 if unpacked_directory else 0)
    header = struct.pack("<2sHIQQQQIIB15x", b"DX", 8, len(block), 64, 64 + len(data), len(names),
                         len(names) + len(file_table), code_page, flags, part_kb)
    with open(output, "wb") as out:
        out.write(header + bytes(data) + stored_block)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--key", default=DEFAULT_KEY.decode())
    parser.add_argument("--code-page", type=int, default=65001)
    parser.add_argument("--part-kb", type=int, default=255)
    parser.add_argument("--mode", choices=["stored", "lz", "huffman", "both", "mixed"], default="mixed")
    parser.add_argument("--plain", action="store_true", help="XOR nothing")
    parser.add_argument("--unpacked-directory", action="store_true")
    parser.add_argument("--compress-empty", action="store_true", help="LZ streams for empty files too")
    args = parser.parse_args()
    pack(args.source, args.output, args.key.encode()[:63], args.code_page, args.part_kb, args.mode, args.plain,
         args.unpacked_directory, args.compress_empty)


if __name__ == "__main__":
    main()

"""The pages of an Ogg file, for tests that damage one and seal it again with a valid check sum."""


def crc(page):
    """The page check sum: CRC-32 with polynomial 0x04C11DB7, unreflected, starting at 0."""
    value = 0
    for byte in page:
        value ^= byte << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7 if value & 0x80000000 else value << 1) & 0xFFFFFFFF
    return value


def pages(data):
    """(start, header length, lacing values) of every page, in file order."""
    found = []
    at = 0
    while at < len(data):
        count = data[at + 26]
        lacing = list(data[at + 27:at + 27 + count])
        found.append((at, 27 + count, lacing))
        at += 27 + count + sum(lacing)
    return found


def seal(data, start):
    """Writes the check sum of the page at `start` of the bytearray `data` anew."""
    count = data[start + 26]
    length = 27 + count + sum(data[start + 27:start + 27 + count])
    data[start + 22:start + 26] = bytes(4)
    data[start + 22:start + 26] = crc(data[start:start + length]).to_bytes(4, 'little')

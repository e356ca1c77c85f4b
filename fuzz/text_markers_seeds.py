"""Writes a few marked texts: colours, sizes, ruby, an icon, an image name, positions and a pause."""
import sys
from pathlib import Path


def marker(code, arguments=b''):
    return bytes([1, len(arguments) + 2, code]) + arguments


def digits(value, count):
    out = []
    for i in range(count):
        out.insert(0, (value if i == count - 1 else value % 64) + 14)
        value //= 64
    return bytes(out)


folder = Path(sys.argv[1])
(folder / 'colours').write_bytes(b'\x02' + b'ab' + marker(2, digits(3, 3) + b'\x01') + b'c\nd' + marker(3, digits(12, 2) + b'\x01'))
(folder / 'ruby').write_bytes(b'\x03' + marker(9) + b'base,ruby]' + marker(22, digits(5, 3)) + marker(23) + b'pic.png]')
(folder / 'layout').write_bytes(b'\x11' + marker(29, digits(5100, 2) + b'\x01') + b'x' + marker(14) + marker(21)
                                + b'y\n' + marker(18, digits(1004, 2)) + 'é漢'.encode())

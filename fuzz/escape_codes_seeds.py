"""Writes a few typed texts: formatting and value codes, nested codes, missing brackets and marker blocks."""
import sys
from pathlib import Path

folder = Path(sys.argv[1])
seeds = {
    'formatting': '\\c[3]a\\f[24]\\-[-5]\\sp[60]\\font[2]\\space[3]\\i[7]\\mx[-8]\\edge\\center\\r[漢字,かんじ]x',
    'values': 'v=\\v[\\v[0]] \\v1[2] \\sys[5] \\s[1] \\sysS[3] \\udb[0:0:1] \\pic[3:1] \\self[2] \\cself[7]',
    'broken': '\\v[3 \\c[10000] \\font[9] \\-[101] \\\\ \\q \\img[a\\b.png',
    'markers': '\x01\x05\x18\\\x0e\x01\\c[1]\x01\x05\x27]\x0e\x01]\x01\x0f',
}
for name, text in seeds.items():
    (folder / name).write_bytes(text.encode('utf-8'))

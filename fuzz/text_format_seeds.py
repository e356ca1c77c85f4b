#!/usr/bin/env python3
"""Writes formats into the corpus folder given: a code index, a room in units, then the format."""
import os
import sys

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
# The third double is the largest one: rounding it up at few places leaves the doubles.
for n, text in enumerate([b"%e|%g|%.0e", b"%f %f %.3e", b"%a%a%a", b"%e%e%.1g", b"%.0f %5.2g %#.0e %-9.4a"]):
    with open(os.path.join(corpus, "seed%d" % n), "wb") as out:
        out.write(bytes([8, 200]) + text)

#!/usr/bin/env python3
"""Turns what CodePageDump.exe recorded under Windows into the table file of the host side.

Usage: make-cp932-table.py <dump written by the Windows build> <table file>

Table file, little-endian 16-bit words:
  256  lead-byte flags
  256  single bytes to UTF-16 (flags 0)
  256  single bytes to UTF-16 with invalid characters failing (0xFFFF: fails)
  60*189  pairs of lead bytes and trails 0x40-0xFC to UTF-16 (0: no character)
  1 + 2n  UTF-16 units whose conversion back is not the lowest code that gives them:
          n, then n pairs (unit, code; code 0: the default character)
  94*94  JIS X 0212 pairs of code page 20932 to UTF-16 (0: fails)
"""
import struct
import sys


def main():
    data = open(sys.argv[1], 'rb').read()
    w = struct.unpack('<%dH' % (len(data) // 2), data)
    pos = 0

    def take(n):
        nonlocal pos
        r = w[pos:pos + n]
        pos += n
        return r

    take(1 + 6 + 2)
    lead = take(256)
    singles, pairs = {}, {}
    for flags in (0, 8):
        singles[flags] = [take(4) for _ in range(256)]
        pairs[flags] = [take(4) for _ in range(65536)]
    take(4 * 65536)  # three-byte probes: checked by comparison only
    back = [take(3) for _ in range(65536)]
    take(4)
    jis0212 = [take(4) for _ in range(94 * 94)]

    leads = [c for c in range(256) if lead[c]]
    out = list(lead)
    out += [singles[0][c][2] for c in range(256)]
    out += [singles[8][c][2] if singles[8][c][1] == 1 else 0xFFFF for c in range(256)]
    forward = {}
    for c in range(256):
        if not lead[c]:
            forward.setdefault(singles[0][c][2], []).append(c)
    for l in leads:
        for t in range(0x40, 0xFD):
            v = (l << 8) | t
            ok = pairs[8][v][1] == 1
            out.append(pairs[0][v][2] if ok else 0)
            if ok:
                forward.setdefault(pairs[0][v][2], []).append(v)
    # Everything outside the trail range must be the default character.
    for l in leads:
        for t in list(range(1, 0x40)) + list(range(0xFD, 0x100)):
            assert pairs[8][(l << 8) | t][1] == 0
    exceptions = []
    for u in range(65536):
        count, code, used = back[u]
        code = code >> 8 if count == 1 else code
        if used:
            assert code == 0x3F and count == 1
            if u in forward:
                exceptions.append((u, 0))
            continue
        cands = forward.get(u, [])
        if not cands or min(cands) != code:
            exceptions.append((u, code))
    out.append(len(exceptions))
    for u, code in exceptions:
        out += [u, code]
    out += [j[2] if j[1] == 1 else 0 for j in jis0212]
    with open(sys.argv[2], 'wb') as f:
        f.write(struct.pack('<%dH' % len(out), *out))


main()

#!/usr/bin/env python3
# The generated database of the BibTeX benchmarks: the entries of TeX Live's xampl.bib and
# jxampl.bib (turned into UTF-8) repeated with fresh keys up to 100 000, their @string and
# @preamble once at the top.
#
#   bench/bibtex_bigdb.py OUT.bib
import re, sys
sources = ["/usr/share/texlive/texmf-dist/pbibtex/bib/jxampl.bib",
           "/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib"]
head, chunks = [], []
for path in sources:
    raw = open(path, "rb").read()
    text = raw.decode("iso2022_jp" if b"\x1b$B" in raw else "ascii")
    # Split at the lines that start an entry.
    for part in re.split(r"(?m)^(?=@)", text):
        m = re.match(r"@\s*(\w+)\s*([{(])\s*([^,\s]*)", part)
        if not m:
            continue
        if m.group(1).lower() in ("string", "preamble", "comment"):
            head.append(part)
        else:
            chunks.append((m.end(3), part))
target = 100000
out = ["".join(head)]
n = 0
while n < target:
    for cut, part in chunks:
        if n == target:
            break
        out.append(part[:cut] + "-%d" % n + part[cut:])
        n += 1
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))

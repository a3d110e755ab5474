#!/usr/bin/env python3
"""Writes the release zip: the four binaries, the guides and the license as texts Notepad
reads well (UTF-8 with a byte-order mark, CR LF), and SHA256SUMS.txt over all of them.

make-release.py VERSION OUT.zip SOURCE_DIR BINARY...
"""
import hashlib
import os
import sys
import zipfile

# Fixed time stamp: the same inputs give the same zip.
STAMP = (2026, 1, 1, 0, 0, 0)


def notepad_text(path, version):
    text = open(path, encoding="utf-8").read().replace("@VERSION@", version)
    text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    return b"\xef\xbb\xbf" + text.encode("utf-8")


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    version, out, source = sys.argv[1], sys.argv[2], sys.argv[3]
    binaries = sys.argv[4:]
    files = []  # (name in the zip, bytes)
    for path in binaries:
        with open(path, "rb") as f:
            files.append((os.path.basename(path), f.read()))
    files.append(("guide-ja.txt", notepad_text(os.path.join(source, "docs", "guide-ja.md"), version)))
    files.append(("guide-en.txt", notepad_text(os.path.join(source, "docs", "guide-en.md"), version)))
    files.append(("LICENSE.txt", notepad_text(os.path.join(source, "LICENSE"), version)))
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\r\n" for name, data in files)
    files.append(("SHA256SUMS.txt", sums.encode("ascii")))

    folder = f"orivel-{version}/"
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            info = zipfile.ZipInfo(folder + name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()

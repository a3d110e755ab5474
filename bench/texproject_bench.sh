#!/usr/bin/env bash
# The project collection of \label{...} over a generated project of 1000 files (about 50 MB,
# Shift_JIS, CR LF) beside ripgrep on the same files. ripgrep is timed here on Linux (best of
# three); texproject_bench.exe runs under the build's winerun with those figures.
#   bench/texproject_bench.sh [build dir [zentrel.dll [component.dll]]]   (default: build/win64 and its
#   zentrel.dll; another zentrel.dll, e.g. an older build's, is measured beside it in the same rounds,
#   with the build's regular-expression component or the one given, e.g. that older build's)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orivel-texproject-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/project" <<'PY'
import os, sys
top = sys.argv[1]
os.makedirs(os.path.join(top, "parts"))
words = ["表示", "ソース", "文献", "図表", "索引", "定理"]
state = 7
main = ["\\documentclass{jsbook}\r\n", "\\begin{document}\r\n"]
for f in range(999):
    main.append("\\input{parts/p%03d}\r\n" % f)
    lines = []
    size = 0
    n = 0
    while size < 50000:
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        r = state >> 33
        if r % 20 == 0:
            line = "\\section{%s %d}\\label{sec:%d:%d}\r\n" % (words[r % 6], r % 1000, f, n)
        else:
            line = "%s of %d is %s, with $x_{%d}$ and \\ref{eq:%d} text text text.\r\n" % (
                words[r % 6], r % 9973, words[(r >> 3) % 6], r % 17, r % 5000)
        n += 1
        data = line.encode("cp932")
        lines.append(data)
        size += len(data)
    open(os.path.join(top, "parts", "p%03d.tex" % f), "wb").write(b"".join(lines))
main.append("\\end{document}\r\n")
open(os.path.join(top, "main.tex"), "wb").write("".join(main).encode("cp932"))
PY
printf 'project: %s MB in %d files\n' "$(du -sm "$work/project" | cut -f1)" "$(find "$work/project" -name '*.tex' | wc -l)"

best=""
for _ in 1 2 3; do
  start=$EPOCHREALTIME
  rg --no-config -o -r '$1' --no-filename --no-line-number '\\label\{([^}]*)\}' "$work/project" >"$work/rg.txt"
  end=$EPOCHREALTIME
  best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
done
count=$(wc -l <"$work/rg.txt")

winpath() { echo "Z:${1//\//\\}"; }
"$build/winerun" "$build/bench/texproject_bench.exe" "$(winpath "$work/project/main.tex")" "$best" "$count" \
  ${2:+"$(winpath "$(realpath "$2")")"} ${3:+"$(winpath "$(realpath "$3")")"} 2>/dev/null

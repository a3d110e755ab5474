#!/usr/bin/env bash
# FILE_SORTFILE beside GNU sort -u on the same 1 M lines, and HASHSTRINT_SET/GET of 1 M names.
# The lines are written here (Shift_JIS, LF), `sort -u` is timed on Linux (best of three), and
# data_bench.exe runs under the build's winerun on the same files with those figures.
#   bench/data_bench.sh [build dir]        (default: build/win64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orivel-data-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/lines.txt" "$work/partner.txt" <<'PY'
import sys
words = ["表示", "ソース", "文献", "図表", "索引", "定理"]
state = 1
lines, partners = [], []
for _ in range(1000000):
    state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
    k = (state >> 33) % 700000
    lines.append("\\cite{key%06u} %s %u\n" % (k, words[k % 6], (k * 7919) % 100003))
    partners.append("%u\n" % k)
open(sys.argv[1], "wb").write("".join(lines).encode("cp932"))
open(sys.argv[2], "wb").write("".join(partners).encode("ascii"))
PY

best=""
for _ in 1 2 3; do
  start=$EPOCHREALTIME
  LC_ALL=C sort -u "$work/lines.txt" >"$work/sorted.txt"
  end=$EPOCHREALTIME
  best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
done
count=$(wc -l <"$work/sorted.txt")
printf 'GNU sort -u (LC_ALL=C, Linux): %.3f s best of 3, %d lines left\n' "$best" "$count"

winpath() { echo "Z:${1//\//\\}"; }
"$build/winerun" "$build/bench/data_bench.exe" "$(winpath "$work/lines.txt")" "$(winpath "$work/partner.txt")" \
  "$best" "$count" 2>/dev/null

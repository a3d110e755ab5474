#!/bin/bash
# ISPELL_CHECKDOWN over a 2000-line English text (ispell_bench.exe under Wine, ispell behind the
# unixtools relay) beside the same lines piped through `ispell -a` directly on Linux, in one run;
# before that, ISPELL_CHECKDOWN with the benchmark's own checker beside bare round trips with it.
# The text: the first 2000 ASCII lines of Debian's license texts, without the leading characters
# that ispell reads as commands, so that both sides send exactly the same lines.
#
#   bench/ispell_bench.sh [BUILD_DIR]      (default build/win64; Wine prefix from ORIVEL_WINEPREFIX)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
bench_exe="$build/bench/ispell_bench.exe"
[ -x "$bench_exe" ] || { echo "build ispell_bench first ($bench_exe)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orivel-ispell-bench.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
text="$work/text.txt"

python3 - "$text" <<'PY'
import glob, sys
lines = []
for path in sorted(glob.glob("/usr/share/common-licenses/*")):
    try:
        data = open(path, "rb").read().decode("ascii")
    except (UnicodeDecodeError, IsADirectoryError):
        continue
    for line in data.splitlines():
        line = line.strip().lstrip("*@#~+-!%`^&. \t")
        if line:
            lines.append(line)
if len(lines) < 2000:
    sys.exit("only %d lines of text" % len(lines))
open(sys.argv[1], "w").write("\n".join(lines[:2000]) + "\n")
PY

# Direct: ispell -a fed all lines at once by a writer thread while the answers are read (each
# ends with an empty line); best of three, the start and greeting not counted. A line-by-line
# figure (write one line, wait for its answer) is printed beside it for information.
read -r direct misses < <(python3 - "$text" <<'PY'
import subprocess, sys, threading, time
lines = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
p = subprocess.Popen(["ispell", "-a", "-d", "american"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
p.stdout.readline()
def answer():
    miss = False
    while True:
        out = p.stdout.readline()
        if out == b"\n":
            return miss
        if not out:
            sys.exit("ispell ended")
        miss = miss or out[:1] in (b"&", b"?", b"#")
best = lockstep = 0.0
for _ in range(3):
    data = b"".join(l + b"\n" for l in lines)
    def write():
        p.stdin.write(data)
        p.stdin.flush()
    t0 = time.perf_counter()
    writer = threading.Thread(target=write)
    writer.start()
    misses = sum(answer() for _ in lines)
    writer.join()
    best = max(best, len(lines) / (time.perf_counter() - t0))
t0 = time.perf_counter()
for l in lines:
    p.stdin.write(l + b"\n")
    p.stdin.flush()
    answer()
lockstep = len(lines) / (time.perf_counter() - t0)
p.stdin.close()
p.wait()
print("%.0f %d" % (best, misses))
print("ispell -a on Linux, one line at a time: %.0f lines/s" % lockstep, file=sys.stderr)
PY
)

(
  source "$root/scripts/wine-session"
  "$build/winerun" "$bench_exe" "Z:${text//\//\\}" "$direct" "$misses"
)

#!/bin/bash
# BIBTEX_ANALYZE's reader (bibtex_bench.exe under Wine) on a 100 000-entry database beside the npm
# parser @retorquere/bibtex-parser under node, on the same file in the same run. The database:
# the entries of TeX Live's xampl.bib and jxampl.bib (turned into UTF-8) repeated with fresh keys,
# their @string and @preamble once at the top. The npm package is installed on first use under
# the build directory (BUILD_DIR/bench/bibtex-parser), never into the source tree.
#
#   bench/bibtex_bench.sh [BUILD_DIR]      (default build/win64; Wine prefix from ORIVEL_WINEPREFIX)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
bench_exe="$build/bench/bibtex_bench.exe"
[ -x "$bench_exe" ] || { echo "build bibtex_bench first ($bench_exe)" >&2; exit 2; }
command -v node >/dev/null || { echo "node is needed for the peer" >&2; exit 2; }

peer_dir="$build/bench/bibtex-parser"
if [ ! -f "$peer_dir/node_modules/@retorquere/bibtex-parser/package.json" ]; then
  mkdir -p "$peer_dir"
  (cd "$peer_dir" && npm install --no-audit --no-fund --loglevel=error @retorquere/bibtex-parser@9 >&2)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orivel-bibtex-bench.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
bib="$work/big.bib"

python3 "$root/bench/bibtex_bigdb.py" "$bib"

# The package is an ES module: the script lives beside its node_modules so that the name resolves.
cat > "$peer_dir/peer.mjs" <<'JS'
import fs from "fs";
import { parse } from "@retorquere/bibtex-parser";
const meta = JSON.parse(fs.readFileSync(new URL("./node_modules/@retorquere/bibtex-parser/package.json", import.meta.url)));
const path = process.argv[2];
let best = Infinity, count = 0, errors = 0;
for (let round = 0; round < 3; ++round) {
  const t0 = process.hrtime.bigint();
  // Its fastest mode: no LaTeX-to-Unicode conversion, no sentence casing.
  const lib = parse(fs.readFileSync(path, "utf8"), { raw: true, english: false, unsupported: "ignore" });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  best = Math.min(best, ms);
  count = lib.entries.length;
  errors = lib.errors.length;
}
console.error(`peer: @retorquere/bibtex-parser ${meta.version} on node ${process.version}, ${errors} parse errors reported`);
console.log(best.toFixed(1) + " " + count);
JS
read -r peer_ms peer_entries < <(node --max-old-space-size=4096 "$peer_dir/peer.mjs" "$bib")

(
  source "$root/scripts/wine-session"
  "$build/winerun" "$bench_exe" "Z:${bib//\//\\}" "$peer_ms" "$peer_entries"
)

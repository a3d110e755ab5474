#!/bin/bash
# BIBTEX_SEARCHDLG and BIBTEX_SHOWRESULT (bibtex_search_bench.exe under Wine and Xvfb) on the
# generated 100 000-entry database of the BibTeX benchmark, beside the bare search of the same
# entries in the same run.
#
#   bench/bibtex_search_bench.sh [BUILD_DIR]      (default build/win64)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
bench_exe="$build/bench/bibtex_search_bench.exe"
[ -x "$bench_exe" ] || { echo "build bibtex_search_bench first ($bench_exe)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orivel-bibtex-search-bench.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
python3 "$root/bench/bibtex_bigdb.py" "$work/big.bib"

(
  source "$root/scripts/wine-session"
  # Xvfb has no window manager: Wine's X11 driver would wait up to two seconds for one whenever a
  # dialog goes away. Run the benchmark's windows unmanaged, as they would be with a manager that
  # answers at once.
  "$build/winerun" reg add 'HKCU\Software\Wine\AppDefaults\bibtex_search_bench.exe\X11 Driver' \
    /v Managed /d N /f >/dev/null 2>&1 || true
  "$build/winerun" "$bench_exe" "Z:${work//\//\\}"
)

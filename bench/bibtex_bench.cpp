// Reading a BibTeX database of 100 000 entries (the entries of TeX Live's xampl.bib and
// jxampl.bib repeated with fresh keys, UTF-8) into the database, beside the npm parser
// @retorquere/bibtex-parser on the same file in the same run (bench/bibtex_bench.sh measures it
// with node and passes its figures).
//
//   bibtex_bench <file.bib> [peer_ms peer_entries]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zentrel/texproject/BibDatabase.h"
#include "BenchClock.h"

namespace {
double nowMs() { return 1000.0 * bench::seconds(); }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bibtex_bench file.bib [peer_ms peer_entries]\n");
    return 2;
  }
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(argv[1], GetFileExInfoStandard, &info)) {
    std::fprintf(stderr, "cannot find %s\n", argv[1]);
    return 2;
  }
  const double mb = (static_cast<double>(info.nFileSizeHigh) * 4294967296.0 + info.nFileSizeLow) / 1e6;

  zentrel::BibDatabase db;
  db.bibFiles().push_back(argv[1]);
  double best = 1e300;
  int entries = 0;
  for (int round = 0; round < 3; ++round) {
    const double t0 = nowMs();
    entries = db.analyze();
    const double t = nowMs() - t0;
    if (t < best) best = t;
  }
  std::size_t withTitle = 0;
  for (const zentrel::BibEntry& e : db.entries()) withTitle += e.title.empty() ? 0 : 1;

  std::printf("database: %.1f MB, UTF-8\n", mb);
  std::printf("BIBTEX_ANALYZE reader (BibDatabase)   : %7d entries in %8.1f ms  (%5.1f MB/s, best of 3; %zu with a title)\n",
              entries, best, mb / (best / 1000.0), withTitle);
  if (argc >= 4) {
    const double peer = std::atof(argv[2]);
    const int peerEntries = std::atoi(argv[3]);
    std::printf("@retorquere/bibtex-parser (node, raw) : %7d entries in %8.1f ms  (%5.1f MB/s, best of 3)\n",
                peerEntries, peer, mb / (peer / 1000.0));
    std::printf("goal: faster than @retorquere/bibtex-parser -> %.1fx faster: %s\n", peer / best,
                best < peer ? "met" : "NOT met");
    if (peerEntries != entries) std::printf("note: the two readers counted different numbers of entries\n");
  }
  return 0;
}

// The .aux checks of the run analysis over any file: the bibliography commands and the keys.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Check.h"
#include "MemFile.h"
#include "zentrel/texproject/AuxCitations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemFile file;
  if (!file.put(data, size)) return 0;
  zentrel::AuxCitations aux;
  if (!zentrel::readAuxCitations(file.path, aux)) return 0;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // Without escapes or NUL bytes the decoded text keeps the raw ASCII runs (an ISO-2022-JP
  // escape is taken out and may join the letters around it).
  if (raw.find_first_of(std::string("\x1b\0", 2)) == std::string::npos && raw.find("bibdata{") == std::string::npos) {
    FUZZ_CHECK(!aux.bibdata);
  }
  // A key ends at the first closing brace of its line.
  for (const auto* keys : {&aux.cites, &aux.citations}) {
    for (const std::string& key : *keys) FUZZ_CHECK(key.find_first_of("}\n") == std::string::npos);
  }
  // A second file adds to what the first gave.
  zentrel::AuxCitations twice = aux;
  FUZZ_CHECK(zentrel::readAuxCitations(file.path, twice));
  FUZZ_CHECK(twice.cites == aux.cites && twice.citations == aux.citations && twice.bibdata == aux.bibdata);
  return 0;
}

#include "zentrel/texproject/AuxCitations.h"

#include <cstring>

#include "rulib/textfile/TextFile.h"

namespace zentrel {

namespace {

// The text after key on the line up to the next "}"; false without the key or the brace.
// On success the line is cut at that brace.
bool takeBraced(std::string& line, const char* key, std::string& value) {
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return false;
  const std::size_t from = at + std::strlen(key);
  const std::size_t close = line.find('}', from);
  if (close == std::string::npos) return false;
  value.assign(line, from, close - from);
  line.resize(close);
  return true;
}

}  // namespace

bool readAuxCitations(const std::string& path, AuxCitations& into) {
  rulib::TextFile aux;
  if (!aux.open(path.c_str())) return false;
  char buffer[4096];
  std::string line, key;
  for (;;) {
    const int n = aux.readLine(buffer, static_cast<int>(sizeof buffer));
    if (n <= 0) break;
    line.assign(buffer, static_cast<std::size_t>(n));
    if (line.find("\\bibdata{") != std::string::npos) into.bibdata = true;
    if (takeBraced(line, "\\bibcite{", key)) into.cites.insert(key);
    if (takeBraced(line, "\\citation{", key)) into.citations.insert(key);
  }
  return true;
}

}  // namespace zentrel

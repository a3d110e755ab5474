// quietrun's command line: the child's part and the dash options rewritten, for any line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Check.h"
#include "quietrun/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The system hands over a zero-terminated line: it ends at the first NUL.
  std::string line(reinterpret_cast<const char*>(data), size);
  line.resize(std::strlen(line.c_str()));
  std::string copy = line;
  char* child = quietrun::childCommandLine(&copy[0]);
  FUZZ_CHECK(child >= copy.data() && child <= copy.data() + copy.size());
  const std::size_t at = static_cast<std::size_t>(child - copy.data());
  FUZZ_CHECK(at == copy.size() || copy[at] != ' ');
  quietrun::dashesToSlashes(child);
  // Only dashes after a blank change, into slashes; nothing else moves.
  FUZZ_CHECK(copy.size() == line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (copy[i] == line[i]) continue;
    FUZZ_CHECK(i > at && line[i] == '-' && copy[i] == '/' && line[i - 1] == ' ');
  }
  return 0;
}

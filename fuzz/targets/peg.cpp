// PEG notation, matching and the values of a parse over any input.
// Input (UTF-8): lines "name = definition" set rules, "skip definition" sets the skip; a line
// "---" ends them, and the rest is the text that is parsed, matched and whose value is walked.
// The start rule is "top".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "rulib/platform/CodePage.h"
#include "zentrel/peg/PegSyntax.h"

namespace {

std::wstring wide(const char* p, std::size_t n) {
  if (n == 0) return {};
  std::vector<wchar_t> w(n + 1);
  const int m = rulib::platform::toWide(rulib::platform::kUtf8, 0, p, static_cast<int>(n), w.data(),
                                        static_cast<int>(w.size()));
  std::wstring out(w.data(), m > 0 ? static_cast<std::size_t>(m) : 0);
  // The exports take zero-terminated texts: a NUL ends one.
  const std::size_t nul = out.find(L'\0');
  if (nul != std::wstring::npos) out.resize(nul);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find("\n---\n");
  const std::string rules = split == std::string::npos ? input : input.substr(0, split);
  const std::string text = split == std::string::npos ? std::string() : input.substr(split + 5);

  zentrel::PegSyntax syntax(L"top");
  std::size_t at = 0;
  while (at <= rules.size()) {
    std::size_t end = rules.find('\n', at);
    if (end == std::string::npos) end = rules.size();
    const std::string line = rules.substr(at, end - at);
    at = end + 1;
    try {
      if (line.compare(0, 5, "skip ") == 0) {
        syntax.setSkip(wide(line.data() + 5, line.size() - 5));
      } else {
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        syntax.setRule(wide(line.data(), eq), wide(line.data() + eq + 3, line.size() - eq - 3));
      }
    } catch (...) {
      // Refused with an exception: the export turns it into the last error.
    }
  }

  const std::wstring w = wide(text.data(), text.size());
  try {
    const int pos = syntax.match(w.c_str());
    FUZZ_CHECK(pos >= -1 && pos <= static_cast<int>(w.size()));
    if (pos >= 0) {
      FUZZ_CHECK(syntax.lastMatchPos() == pos);
      FUZZ_CHECK(syntax.lastMatchLen() >= 0 && pos + syntax.lastMatchLen() <= static_cast<int>(w.size()));
    }
  } catch (...) {
  }
  bool parsed = false;
  try {
    parsed = syntax.parse(w.c_str());
  } catch (...) {
  }
  if (parsed) {
    PEGspace::ParseResult* result = syntax.parseResult();
    FUZZ_CHECK(result != nullptr);
    // The walk hands out each action once: it ends.
    std::size_t steps = 0;
    while (!result->execute().empty()) {
      FUZZ_CHECK(++steps <= 4 * (w.size() + rules.size()) + 64);
      result->setValue0(L"v");
    }
  }
  return 0;
}

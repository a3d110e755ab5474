// The profile file model and the settings read from it, over any file text: parse, read every
// key the settings read, write them back, and parse what was written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Check.h"
#include "pelbrin_p/IniFile.h"
#include "pelbrin_p/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  pelbrin::IniFile ini;
  ini.parse(text);
  for (const std::string& name : ini.sectionNames()) {
    (void)ini.text(name, "name");
    (void)ini.number(name, "count");
  }
  pelbrin::Settings settings;
  const bool loaded = settings.load(ini);

  // Writing into the file the model came from, then into a fresh one.
  if (loaded) settings.write(ini);
  const std::string bytes = ini.bytes();
  pelbrin::IniFile copy;
  copy.parse(bytes);
  if (loaded) {
    pelbrin::IniFile fresh;
    FUZZ_CHECK(settings.write(fresh));
    pelbrin::Settings back;
    FUZZ_CHECK(back.load(fresh));
    // What was written reads back to the same file.
    pelbrin::IniFile again;
    FUZZ_CHECK(back.write(again));
    FUZZ_CHECK(again.bytes() == fresh.bytes());
  }
  return 0;
}

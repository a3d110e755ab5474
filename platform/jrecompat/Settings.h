// The fuzzy search settings under HKCU\Software\Hidemaruo\HmJre.
#pragma once

#include <cstdint>
#include <string>

namespace jrecompat {

namespace flag {
constexpr std::uint32_t kCase = 0x01;       // upper and lower case letters
constexpr std::uint32_t kWidth = 0x02;      // full-width and half-width letters, digits, symbols, space
constexpr std::uint32_t kKanaWidth = 0x04;  // half-width and full-width katakana
constexpr std::uint32_t kKana = 0x08;       // hiragana and katakana
constexpr std::uint32_t kCustom = 0x10;     // the equivalences of Custom1-Custom4
constexpr std::uint32_t kIgnore = 0x20;     // the characters of CustomIgnore
constexpr std::uint32_t kAll = 0x3F;
constexpr std::uint32_t kDefault = kCase | kWidth | kKanaWidth | kKana;
}  // namespace flag

constexpr int kCustomCount = 4;

struct Settings {
  std::uint32_t flags = flag::kDefault;
  std::wstring custom[kCustomCount];
  std::wstring ignore;
};

// The settings in effect: read from the registry when first asked for.
Settings currentSettings();
// Reads the registry again.
void reloadSettings();
// Writes all values; false when the key or a value cannot be written.
bool saveSettings(const Settings& settings);

}  // namespace jrecompat

/*
 * Holds a profile file in memory as sections of lines. Each line keeps its raw text beside the
 * lower-case key parsed from it. index_ and each Section's keys map names to positions in the
 * vectors. text and number look values up through these maps. write edits or inserts single lines
 * and keeps the stored positions in step, and bytes joins everything back in file order.
 */
#include "pelbrin_p/IniFile.h"

#include "rulib/platform/CodePage.h"

#include <cstdint>

#include "rulib/text/Ansi.h"

namespace pelbrin {

namespace {

std::string lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// [from, to) without blanks at either end.
std::string trimmed(const std::string& s, std::size_t from, std::size_t to) {
  while (from < to && isProfileBlank(s[from])) ++from;
  while (to > from && isProfileBlank(s[to - 1])) --to;
  return s.substr(from, to - from);
}

}  // namespace

// Each call starts over, with an unnamed section at position 0 for the lines before any header.
// Example: "a\r\n[S]\r\nk = v" puts line "a" (key "a", no value) in the unnamed section and "k =
// v" (key "k", valueAt 3) under S.
void IniFile::parse(const std::string& text) {
  sections_.clear();
  index_.clear();
  sections_.emplace_back();  // lines before the first section
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // A final LF ends the loop, so text ending in a line break adds no empty last line.
    at = end + 1;

    std::size_t first = 0;
    while (first < raw.size() && isProfileBlank(raw[first])) ++first;
    // A header needs a ']' after the '['. The last ']' on the line closes the name, and a '[' line
    // without one is read as a key line.
    if (first < raw.size() && raw[first] == '[') {
      const std::size_t close = raw.rfind(']');
      if (close != std::string::npos && close > first) {
        Section s;
        s.name = trimmed(raw, first + 1, close);
        s.header = raw;
        s.hasHeader = true;
        // emplace leaves an existing entry, so a repeated section name is reachable only through
        // its first occurrence. The later section's lines are still kept and written back.
        index_.emplace(lower(s.name), sections_.size());  // the first of a name counts
        sections_.push_back(std::move(s));
        continue;
      }
    }
    Line line;
    line.text = raw;
    // Blank lines get no key. Any other line is a key, with no value when it has no '='.
    if (first < raw.size()) {
      const std::size_t eq = raw.find('=', first);
      line.isKey = true;
      line.key = lower(trimmed(raw, first, eq == std::string::npos ? raw.size() : eq));
      line.valueAt = eq == std::string::npos ? std::string::npos : eq + 1;
    }
    addLine(sections_.back(), std::move(line));
  }
}

void IniFile::addLine(Section& s, Line line) {
  if (line.isKey) s.keys.emplace(line.key, s.lines.size());
  s.lines.push_back(std::move(line));
}

const IniFile::Line* IniFile::find(const std::string& section, const std::string& key) const {
  const auto s = index_.find(lower(section));
  if (s == index_.end()) return nullptr;
  const Section& sec = sections_[s->second];
  const auto k = sec.keys.find(lower(key));
  return k == sec.keys.end() ? nullptr : &sec.lines[k->second];
}

std::string IniFile::text(const std::string& section, const std::string& key) {
  const Line* line = find(section, key);
  if (!line || line->valueAt == std::string::npos) return {};
  std::string value = trimmed(line->text, line->valueAt, line->text.size());
  // One pair of matching quotes is removed, so "\"  a \"" reads as "  a ". A lone quote or a
  // mismatched pair stays.
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

// Reads leading blanks, an optional sign, then digits up to the first other character: "12ab"
// gives 12, and "" gives 0. The digits add up in 32 unsigned bits, so an overlong number wraps
// modulo 2^32, and "-5" comes back as -5 through the same wrap.
int IniFile::number(const std::string& section, const std::string& key) {
  const std::string value = text(section, key);
  std::size_t i = 0;
  while (i < value.size() && isProfileBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  std::uint32_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

std::vector<std::string> IniFile::sectionNames() {
  std::vector<std::string> names;
  for (const Section& s : sections_)
    if (s.hasHeader) names.push_back(s.name);
  return names;
}

IniFile::Section& IniFile::sectionFor(const std::string& name) {
  const std::string key = lower(name);
  const auto found = index_.find(key);
  if (found != index_.end()) return sections_[found->second];
  if (sections_.empty()) sections_.emplace_back();
  // A blank line before a new section, as after the others.
  Section& last = sections_.back();
  // No blank line is added when the file holds nothing yet or its last line is already empty. A
  // last section holding only its header does get one.
  if ((last.hasHeader || !last.lines.empty()) && (last.lines.empty() || !last.lines.back().text.empty()))
    last.lines.push_back(Line{});
  Section s;
  s.name = name;
  s.header = "[" + name + "]";
  s.hasHeader = true;
  index_.emplace(key, sections_.size());
  sections_.push_back(std::move(s));
  return sections_.back();
}

bool IniFile::write(const std::string& section, const std::string& key, const std::string& value) {
  Section& s = sectionFor(section);
  const auto found = s.keys.find(lower(key));
  if (found != s.keys.end()) {
    Line& line = s.lines[found->second];
    const std::size_t eq = line.text.find('=');
    // The name keeps the file's spelling without its surrounding blanks, and the blanks around '='
    // are dropped, so "Key = old" becomes "Key=new".
    const std::string name = trimmed(line.text, 0, eq == std::string::npos ? line.text.size() : eq);
    line.text = name + "=" + value;
    line.valueAt = name.size() + 1;
    return true;
  }
  // A new key goes after the section's last line that is not blank.
  std::size_t at = s.lines.size();
  while (at > 0 && s.lines[at - 1].text.find_first_not_of(" \t") == std::string::npos) --at;
  Line line;
  line.text = key + "=" + value;
  line.key = lower(key);
  line.isKey = true;
  line.valueAt = key.size() + 1;
  // Keys at or after the insertion point move down one line with it. Example: with lines "a=1",
  // "", "" the new key goes to position 1, before both blank lines.
  for (auto& [k, index] : s.keys)
    if (index >= at) ++index;
  s.keys.emplace(line.key, at);
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  return true;
}

std::string IniFile::bytes() const {
  std::string text;
  for (const Section& s : sections_) {
    if (s.hasHeader) text += s.header + "\r\n";
    for (const Line& line : s.lines) text += line.text + "\r\n";
  }
  switch (encoding_) {
    case Encoding::Ansi: return text;
    case Encoding::Utf8Bom: {
      const std::wstring wide = rulib::ansi::toWide(text);
      // The first call, with no buffer, sizes utf8 and the second fills it; a length of 0 leaves
      // only the byte order mark.
      const int n = rulib::platform::fromWide(rulib::platform::kUtf8, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr);
      std::string utf8(static_cast<std::size_t>(n), '\0');
      if (n) rulib::platform::fromWide(rulib::platform::kUtf8, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr);
      return "\xEF\xBB\xBF" + utf8;
    }
    case Encoding::Utf16LeBom: {
      const std::wstring wide = rulib::ansi::toWide(text);
      std::string out = "\xFF\xFE";
      for (wchar_t c : wide) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
      }
      return out;
    }
  }
  return text;
}

}  // namespace pelbrin

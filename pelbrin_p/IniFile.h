// A profile (INI) file held in memory, read and written the way the system's profile functions
// read and write it: section and key names match without regard to case (the first section and
// the first key of a name count), values lose the blanks around them and one enclosing pair of
// quotes, a missing key reads as "" or 0, and writing a key changes that line only (or adds it
// at the end of its section), so every other line of the file stays as it was.
//
// One pass over the file instead of a file access per key: a settings file of thousands of keys
// loads and saves in milliseconds.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "pelbrin_p/Settings.h"

namespace pelbrin {

class IniFile : public ProfileReader, public ProfileWriter {
 public:
  // How the file's text is stored; a save keeps it.
  enum class Encoding { Ansi, Utf8Bom, Utf16LeBom };

  // Reads the file through the text file reader; a missing or unreadable file is empty.
  // False only when the file exists and cannot be read.
  bool load(const std::string& path);
  // Parses text in the ANSI code page, lines ended by LF (a CR before it is dropped).
  void parse(const std::string& text);

  std::string text(const std::string& section, const std::string& key) override;
  int number(const std::string& section, const std::string& key) override;
  std::vector<std::string> sectionNames() override;
  bool write(const std::string& section, const std::string& key, const std::string& value) override;

  // The file's bytes: its lines ended by CR LF, in its encoding.
  std::string bytes() const;
  Encoding encoding() const { return encoding_; }

 private:
  struct Line {
    std::string text;  // the line as it stands in the file
    std::string key;   // lower-case key name; empty for blank and other lines
    bool isKey = false;
    std::size_t valueAt = 0;  // where the value starts in text (npos: no '=')
  };
  struct Section {
    std::string name;    // as written; the part before the first section has none
    std::string header;  // its line in the file
    bool hasHeader = false;
    std::vector<Line> lines;
    std::unordered_map<std::string, std::size_t> keys;  // first line of each key
  };

  const Line* find(const std::string& section, const std::string& key) const;
  Section& sectionFor(const std::string& name);
  void addLine(Section& s, Line line);

  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> index_;  // first section of each name
  Encoding encoding_ = Encoding::Ansi;
};

}  // namespace pelbrin

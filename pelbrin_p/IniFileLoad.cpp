// Reading a profile file from disk into the model.
#include "pelbrin_p/IniFile.h"

#include <windows.h>

#include "rulib/textfile/TextFile.h"

namespace pelbrin {

bool IniFile::load(const std::string& path) {
  sections_.clear();
  index_.clear();
  encoding_ = Encoding::Ansi;
  // A missing file loads as empty and succeeds. A file that exists but will not open fails unless
  // its size is zero.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  rulib::TextFile file;
  if (!file.open(path.c_str())) {
    // An empty file is no error.
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) && !data.nFileSizeLow &&
           !data.nFileSizeHigh;
  }
  // Both UTF-16 byte orders are saved back as little-endian with a mark. Anything else except
  // UTF-8 with a BOM is saved as ANSI.
  if (file.code() == rulib::TextFile::kUTF16LE || file.code() == rulib::TextFile::kUTF16BE)
    encoding_ = Encoding::Utf16LeBom;
  else if (file.code() == rulib::TextFile::kUTF8BOM)
    encoding_ = Encoding::Utf8Bom;
  std::string text;
  std::string block(1 << 16, '\0');
  // Reads in 64 KiB blocks until readBlock returns zero or less.
  for (int n; (n = file.readBlock(&block[0], static_cast<int>(block.size()))) > 0;) text.append(block.data(), n);
  const Encoding kept = encoding_;
  parse(text);
  encoding_ = kept;
  return true;
}

}  // namespace pelbrin

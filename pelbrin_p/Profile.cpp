/*
 * Connects the settings to the system's profile functions through a reader and a writer bound to
 * one file path, plus Settings::save. save rejects values holding CR, LF or NUL. It then copies
 * the current file to a temporary file in the same folder, writes every setting into the copy,
 * flushes it and renames it over the original. The original therefore changes only after every
 * step succeeded, and any failure deletes the temporary file.
 */
#include "pelbrin_p/Profile.h"

#include <windows.h>

#include "rulib/text/Mbcs.h"

namespace pelbrin {

namespace {

// Calls read(buffer, size) with a growing buffer until the answer was not cut short (the
// functions answer size - 1 or size - 2 when the buffer was too small).
template <class Read>
std::string readWhole(Read read) {
  std::string buffer(4096, '\0');
  for (;;) {
    const DWORD n = read(&buffer[0], static_cast<DWORD>(buffer.size()));
    // An answer of size - 2 or more counts as cut short, so the buffer grows fourfold from 4096
    // bytes. At 2^30 bytes the answer is taken as it stands. Example: 4093 from 4096 is whole,
    // while 4094 costs one more call with 16384.
    if (n + 2 < buffer.size() || buffer.size() >= (1u << 30)) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(buffer.size() * 4, '\0');
  }
}

// The folder part of a path ("." when it has none); backslashes inside double-byte characters
// are not separators.
std::string folderOf(const std::string& path) {
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i < path.size(); i = rulib::mbcs::nextChar(path.data(), path.size(), i))
    if (path[i] == '\\' || path[i] == '/') cut = i;
  if (cut == std::string::npos) return ".";
  // Roots keep their separator: "\a.ini" gives "\", "C:\a.ini" gives "C:\", and "C:\d\a.ini" gives
  // "C:\d".
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

// The first value that no profile file can hold, as "[section] key" ("" when all can).
std::string unstorable(const Settings& settings) {
  const auto& commands = settings.commands();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const CommandData& c = commands[i];
    // Uses the same keys and numbering as Settings::write, so the reported section is the one the
    // value would be written to.
    const std::pair<const char*, const std::string*> keys[] = {
        {"Title", &c.Title}, {"ExecType", &c.ExecType}, {"Program", &c.Program}, {"Argument", &c.Argument},
        {"Dir", &c.Dir},     {"Macro", &c.Macro},       {"Set", &c.Set}};
    for (const auto& [key, value] : keys)
      if (!storableValue(*value)) return "[Command" + std::to_string(i) + "] " + key;
  }
  const auto& menus = settings.menus();
  for (std::size_t i = 0; i < menus.size(); ++i) {
    if (!storableValue(menus[i].Title)) return "[Menu" + std::to_string(i) + "] Title";
    for (std::size_t j = 0; j < menus[i].items.size(); ++j) {
      if (!storableValue(menus[i].items[j].Command)) return "[Menu" + std::to_string(i) + "] Command" + std::to_string(j);
      if (!storableValue(menus[i].items[j].CommandArg))
        return "[Menu" + std::to_string(i) + "] CommandArg" + std::to_string(j);
    }
  }
  return {};
}

SaveResult failed(DWORD error) {
  SaveResult r;
  r.ok = false;
  // A zero code becomes ERROR_WRITE_FAULT, so a failure always carries a nonzero code.
  r.error = error ? error : ERROR_WRITE_FAULT;
  return r;
}

}  // namespace

std::string Win32ProfileReader::text(const std::string& section, const std::string& key) {
  return readWhole([&](char* buffer, DWORD size) {
    return GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, size, path_.c_str());
  });
}

int Win32ProfileReader::number(const std::string& section, const std::string& key) {
  return static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.c_str(), 0, path_.c_str()));
}

std::vector<std::string> Win32ProfileReader::sectionNames() {
  const std::string all = readWhole(
      [&](char* buffer, DWORD size) { return GetPrivateProfileSectionNamesA(buffer, size, path_.c_str()); });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < all.size();) {
    const std::size_t end = all.find('\0', i);
    const std::size_t stop = end == std::string::npos ? all.size() : end;
    // Names arrive separated by NULs, and empty pieces are skipped.
    if (stop > i) names.push_back(all.substr(i, stop - i));
    i = stop + 1;
  }
  return names;
}

bool Win32ProfileWriter::write(const std::string& section, const std::string& key, const std::string& value) {
  if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_.c_str())) return true;
  error_ = GetLastError();
  return false;
}

bool Win32ProfileWriter::flush() {
  if (WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str())) return true;
  error_ = GetLastError();
  return false;
}

SaveResult Settings::save(const std::string& path) const {
  const std::string bad = unstorable(*this);
  if (!bad.empty()) {
    SaveResult r;
    r.ok = false;
    r.reason = bad + " の値に改行が含まれているため書き込めません．";
    return r;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A read-only file or a directory fails before any temporary file is made.
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return failed(ERROR_ACCESS_DENIED);

  // The copy is written beside the file, so that putting it in place is a rename.
  char copy[MAX_PATH + 16];
  // Unique number 0 makes the function create the empty file under a new name itself, so the name
  // cannot be taken between choosing it and writing.
  if (!GetTempFileNameA(folderOf(path).c_str(), "pel", 0, copy)) return failed(GetLastError());
  const auto discard = [&](DWORD error) {
    SetFileAttributesA(copy, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(copy);
    return failed(error);
  };
  if (exists) {
    // The copy starts as the current file, so sections, keys and comments that the settings do not
    // write survive the save.
    if (!CopyFileA(path.c_str(), copy, FALSE)) return discard(GetLastError());
    SetFileAttributesA(copy, attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  Win32ProfileWriter writer(copy);
  if (!write(writer) || !writer.flush()) return discard(writer.error());
  // MOVEFILE_WRITE_THROUGH returns only after the move has been flushed to disk.
  if (!MoveFileExA(copy, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return discard(GetLastError());
  return {};
}

}  // namespace pelbrin

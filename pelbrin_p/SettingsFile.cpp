// Loading and saving the settings through the file.
#include <windows.h>

#include <algorithm>

#include "pelbrin_p/IniFile.h"
#include "pelbrin_p/Settings.h"
#include "rulib/Scoped.h"
#include "rulib/text/Mbcs.h"

namespace pelbrin {

namespace {

// The folder part of a path ("." when it has none); a 0x5C inside a double-byte character is
// not a separator.
std::string folderOf(const std::string& path) {
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i < path.size(); i = rulib::mbcs::nextChar(path.data(), path.size(), i))
    if (path[i] == '\\' || path[i] == '/') cut = i;
  if (cut == std::string::npos) return ".";
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

// The first value that no profile file can hold, as "[section] key" ("" when all can).
std::string unstorable(const Settings& settings) {
  const auto& commands = settings.commands();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const CommandData& c = commands[i];
    const std::pair<const char*, const std::string*> keys[] = {
        {"Title", &c.Title}, {"ExecType", &c.ExecType}, {"Program", &c.Program}, {"Argument", &c.Argument},
        {"Dir", &c.Dir},     {"Macro", &c.Macro},       {"Set", &c.Set}};
    for (const auto& [key, value] : keys)
      if (!storableValue(*value)) return "[Command" + std::to_string(i) + "] " + key;
  }
  const auto& menus = settings.menus();
  for (std::size_t i = 0; i < menus.size(); ++i) {
    const std::string section = "[Menu" + std::to_string(i) + "] ";
    if (!storableValue(menus[i].Title)) return section + "Title";
    for (std::size_t j = 0; j < menus[i].items.size(); ++j) {
      if (!storableValue(menus[i].items[j].Command)) return section + "Command" + std::to_string(j);
      if (!storableValue(menus[i].items[j].CommandArg)) return section + "CommandArg" + std::to_string(j);
    }
  }
  return {};
}

SaveResult failed(DWORD error) {
  SaveResult r;
  r.ok = false;
  r.error = error ? error : ERROR_WRITE_FAULT;
  return r;
}

bool writeAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return FlushFileBuffers(file) != FALSE;
}

}  // namespace

bool Settings::load(const std::string& path) {
  IniFile file;
  if (!file.load(path)) file.parse("");  // unreadable: empty
  return load(file);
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
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return failed(ERROR_ACCESS_DENIED);

  // The file as it is now: keys that macros keep in it stay.
  IniFile file;
  if (!file.load(path)) return failed(GetLastError());
  write(file);
  const std::string bytes = file.bytes();

  // The new text goes into a copy beside the file, which replaces it by a rename once complete.
  char copy[MAX_PATH + 16];
  if (!GetTempFileNameA(folderOf(path).c_str(), "pel", 0, copy)) return failed(GetLastError());
  rulib::ScopedHandle out(CreateFileA(copy, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) {
    const DWORD error = GetLastError();
    DeleteFileA(copy);
    return failed(error);
  }
  const bool written = writeAll(out.get(), bytes);
  const DWORD writeError = written ? 0 : GetLastError();
  const bool closed = out.close();
  const DWORD closeError = closed ? 0 : GetLastError();
  if (!written || !closed) {
    DeleteFileA(copy);
    return failed(written ? closeError : writeError);
  }
  if (exists) SetFileAttributesA(copy, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!MoveFileExA(copy, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    SetFileAttributesA(copy, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(copy);
    return failed(error);
  }
  return {};
}

}  // namespace pelbrin

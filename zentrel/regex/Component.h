// The editor's regular-expression component, loaded by path at run time: its records, its
// functions and the process-wide path it is loaded from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "rulib/Scoped.h"

namespace HmJre {

// A record owned by the caller: zeroed, its size in the first 32-bit field. Only the fields the
// caller reads or writes are named; the rest belongs to the component.
template <std::size_t Size>
class Record {
 public:
  Record() noexcept { reset(); }
  void reset() noexcept {
    std::memset(bytes_, 0, Size);
    setInt(0, static_cast<std::int32_t>(Size));
  }
  std::int32_t getInt(std::size_t offset) const noexcept {
    std::int32_t v;
    std::memcpy(&v, bytes_ + offset, sizeof v);
    return v;
  }
  void setInt(std::size_t offset, std::int32_t v) noexcept { std::memcpy(bytes_ + offset, &v, sizeof v); }
  const char* getText(std::size_t offset) const noexcept {
    const char* p;
    std::memcpy(&p, bytes_ + offset, sizeof p);
    return p;
  }
  void* data() noexcept { return bytes_; }

 private:
  alignas(8) unsigned char bytes_[Size];
};

struct Jre2Record : Record<54> {
  static constexpr std::size_t kStart = 8, kError = 16, kLength = 20, kPosition = 24;
  std::int32_t start() const noexcept { return getInt(kStart); }
  void setStart(std::int32_t v) noexcept { setInt(kStart, v); }
  std::int32_t error() const noexcept { return getInt(kError); }
  std::int32_t length() const noexcept { return getInt(kLength); }
  std::int32_t position() const noexcept { return getInt(kPosition); }
};

struct FuzzyRecord : Record<84> {
  static constexpr std::size_t kFlags = 4, kPattern = 8, kTarget = 16;
  std::uint32_t flags() const noexcept { return static_cast<std::uint32_t>(getInt(kFlags)); }
  void setFlags(std::uint32_t v) noexcept { setInt(kFlags, static_cast<std::int32_t>(v)); }
  const char* pattern() const noexcept { return getText(kPattern); }
  const char* target() const noexcept { return getText(kTarget); }
};

// The component's functions (the system's calling convention).
struct Functions {
  BOOL(WINAPI* open)(void*) = nullptr;                                // Jre2Open
  BOOL(WINAPI* compile)(void*, const char*) = nullptr;                // Jre2Compile
  BOOL(WINAPI* close)(void*) = nullptr;                               // Jre2Close
  BOOL(WINAPI* matchInfo)(void*, const char*, int) = nullptr;         // Jre2GetMatchInfo_HmJre
  int(WINAPI* message)(int, int, char*, int) = nullptr;               // GetJreMessage
  int(WINAPI* tagPosition)(void*, char, int*) = nullptr;              // JreGetTagPosition
  BOOL(WINAPI* fuzzyOpen)(void*, int) = nullptr;                      // Fuzzy_Open
  BOOL(WINAPI* fuzzyClose)(void*) = nullptr;                          // Fuzzy_Close
  BOOL(WINAPI* convertTarget)(void*, const char*) = nullptr;          // Fuzzy_ConvertTarget
  BOOL(WINAPI* convertFindString)(void*, const char*, int) = nullptr; // Fuzzy_ConvertFindString
  int(WINAPI* findPosToRealPos)(void*, int) = nullptr;                // Fuzzy_FindPos2RealPos
  int(WINAPI* findAreaToRealArea)(void*, int, int*) = nullptr;        // Fuzzy_FindArea2RealArea
  int(WINAPI* realPosToFindPos)(void*, int) = nullptr;                // Fuzzy_RealPos2FindPos, optional
  void(WINAPI* envChanged)() = nullptr;                               // EnvChanged, resolved on demand
};

// The loaded component. Loading fails (loaded() false) when the module cannot be loaded or lacks
// one of the required functions.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() { unload(); }

  bool load(const std::string& path);
  void unload() noexcept;
  bool loaded() const noexcept { return static_cast<bool>(module_); }
  const Functions& fn() const noexcept { return fn_; }
  // Resolves "EnvChanged" on first use; false when the component has none.
  bool resolveEnvChanged() noexcept;
  // Any other function by name (null when absent or not loaded).
  FARPROC proc(const char* name) const noexcept;

 private:
  rulib::ScopedModule module_;
  Functions fn_;
};

// The process-wide component path, empty until SETHMJREDLL stores one.
std::string& componentPath() noexcept;

// Loads the component at path, asks "JreGetVersion" and frees it: the low 16 bits, 0 when the
// component or the function is missing.
int probeVersion(const std::string& path) noexcept;

// The version of the component at the process-wide path.
inline int componentVersion() noexcept { return probeVersion(componentPath()); }

// Version value as the component shows it: major = v / 256, minor in BCD-like form.
inline int versionMajor(int v) noexcept { return v / 256; }
inline int versionMinor(int v) noexcept { return ((v / 16) % 16) * 10 + (v % 16); }

}  // namespace HmJre

/*
 * Loads the component module, resolves its exports into a Functions table, and holds the module
 * while the Component stays loaded; probeVersion takes its own handle only to read the version.
 * The table is filled in a local and stored only once every required export is found, so a
 * Component is either fully loaded or not loaded at all.
 */
#include "zentrel/regex/Component.h"

#include <utility>

namespace HmJre {

namespace {

// The pointer is cast through void* to the function type; `out` is written even when the export is
// missing.
template <class F>
bool resolve(HMODULE module, const char* name, F& out) noexcept {
  FARPROC p = GetProcAddress(module, name);
  out = reinterpret_cast<F>(reinterpret_cast<void*>(p));
  return p != nullptr;
}

}  // namespace

bool Component::load(const std::string& path) {
  // Already loaded: the path is ignored and nothing is reloaded.
  if (module_) return true;
  if (path.empty()) return false;
  rulib::ScopedModule loaded(LoadLibraryA(path.c_str()));
  if (!loaded) return false;
  const HMODULE module = loaded.get();
  Functions f;
  bool complete = resolve(module, "Jre2Open", f.open) && resolve(module, "Jre2Compile", f.compile) &&
                  resolve(module, "Jre2Close", f.close) &&
                  resolve(module, "Jre2GetMatchInfo_HmJre", f.matchInfo) &&
                  resolve(module, "GetJreMessage", f.message) &&
                  resolve(module, "JreGetTagPosition", f.tagPosition) &&
                  resolve(module, "Fuzzy_Open", f.fuzzyOpen) && resolve(module, "Fuzzy_Close", f.fuzzyClose) &&
                  resolve(module, "Fuzzy_ConvertTarget", f.convertTarget) &&
                  resolve(module, "Fuzzy_ConvertFindString", f.convertFindString) &&
                  resolve(module, "Fuzzy_FindPos2RealPos", f.findPosToRealPos) &&
                  resolve(module, "Fuzzy_FindArea2RealArea", f.findAreaToRealArea);
  if (!complete) return false;
  // Optional: when absent it stays null, which callers test before use.
  resolve(module, "Fuzzy_RealPos2FindPos", f.realPosToFindPos);
  module_ = std::move(loaded);
  fn_ = f;
  return true;
}

void Component::unload() noexcept {
  if (!module_) return;
  module_.reset();
  // Clearing the table also drops a resolved envChanged, so no pointer into the freed module is
  // kept.
  fn_ = Functions{};
}

bool Component::resolveEnvChanged() noexcept {
  if (fn_.envChanged) return true;
  return module_ && resolve(module_.get(), "EnvChanged", fn_.envChanged);
}

FARPROC Component::proc(const char* name) const noexcept {
  return module_ ? GetProcAddress(module_.get(), name) : nullptr;
}

std::string& componentPath() noexcept {
  static std::string path;
  return path;
}

int probeVersion(const std::string& path) noexcept {
  if (path.empty()) return 0;
  const rulib::ScopedModule module(LoadLibraryA(path.c_str()));
  if (!module) return 0;
  DWORD(WINAPI * version)() = nullptr;
  return resolve(module.get(), "JreGetVersion", version) ? static_cast<int>(version() & 0xFFFF) : 0;
}

}  // namespace HmJre

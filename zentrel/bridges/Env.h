// The ENV_ family: environment variables of this process changed with a way back.
#pragma once

#include <map>
#include <string>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

// The variable's current value; false when it does not exist.
bool environmentValue(const char* name, std::string& value);
// The text with %NAME% references expanded by the system; false with the error in
// GetLastError() when that fails.
bool expandEnvironment(const char* text, std::string& expanded);

class EnvContext : public FamilyContext {
 public:
  static constexpr Family family = Family::Env;

  // Remembers the variable's value before its first change, expands %NAME% references in
  // `value` and sets it. False with the system's message in the last error.
  bool set(const char* name, const char* value);
  // Puts every remembered variable back (deletes those that did not exist), in name order.
  // The remembered values stay for later restores.
  void restore() noexcept;

  void release() noexcept override { restore(); }

 private:
  // Variable names compare as Windows compares them: without regard to ASCII case.
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const noexcept;
  };
  struct Remembered {
    std::string value;
    bool existed = false;
  };
  std::map<std::string, Remembered, NameLess> remembered_;
};

}  // namespace zentrel

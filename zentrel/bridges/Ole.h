// The OLE_ family: automation objects known to macros by small numbers, calls through IDispatch,
// and the result of the latest method call.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

// Arguments one call may carry after its type text: more letters than this are refused
// before any argument is read.
constexpr int kMaxOleArguments = 32;

// The argument array of one call, last argument first (the order automation expects).
// Owns its strings and object references.
class OleArguments {
 public:
  OleArguments() = default;
  OleArguments(const OleArguments&) = delete;
  OleArguments& operator=(const OleArguments&) = delete;
  ~OleArguments();

  void addText(const char* text);
  void addObject(IDispatch* object);  // null passes an empty object reference
  void addInt(int value);

  VARIANT* data() noexcept { return values_.empty() ? nullptr : values_.data(); }
  UINT count() const noexcept { return static_cast<UINT>(values_.size()); }

 private:
  VARIANT& prepend();
  std::vector<VARIANT> values_;
};

class OleContext : public FamilyContext {
 public:
  static constexpr Family family = Family::Ole;

  enum class Kind { Method, Get, Put };

  OleContext();
  ~OleContext() override;
  OleContext(const OleContext&) = delete;
  OleContext& operator=(const OleContext&) = delete;

  // A new object of the class that `name` names (program identifier or class identifier in
  // braces): its handle, or 0 with the message in the last error.
  int create(const char* name);
  // A running object: by class through the running object table, else through a moniker
  // parsed from `name` (a file path, for one). Its handle, or 0.
  int connect(const char* name);

  // The object of a handle and a member name are usable; else false with the message.
  bool checkTarget(int handle, const char* name);
  // Reads one argument per letter of `types` (s: text, d: object handle, any other: integer).
  bool readArguments(const char* types, va_list& args, OleArguments& out);

  // Calls method `name`; its result becomes the last result (an object in it is registered
  // and becomes the last object result).
  bool invoke(int handle, const char* name, OleArguments& args);
  // Reads property `name` into `value` (cleared by the caller). An object in it is registered
  // and its handle stored in `objectHandle` (0 for other values).
  bool get(int handle, const char* name, OleArguments& args, VARIANT& value, int& objectHandle);
  // Sets property `name` to `value`.
  bool put(int handle, const char* name, OleArguments& value);

  const VARIANT& lastResult() const noexcept { return lastResult_; }
  int lastObject() const noexcept { return lastObject_; }

  // Releases every object of the table; handles start again at 1.
  void clear() noexcept;

  // Releases the objects and the last result, then ends COM for this thread.
  void release() noexcept override;

 private:
  IDispatch* objectAt(int handle) const noexcept;
  int registerObject(IDispatch* object);
  int registerResult(const VARIANT& value);
  bool call(int handle, const char* name, Kind kind, OleArguments& args, VARIANT* result);

  // Each slot holds one reference; an empty slot is reused by the next object.
  std::vector<IDispatch*> table_;
  VARIANT lastResult_;
  int lastObject_ = 0;
  bool comInitialized_ = false;
};

// The value as text in the ANSI code page: strings converted, dates as "yyyy/mm/dd hh:mm:ss",
// other types through the system's conversion. False with the message in the last error.
bool oleValueToText(const VARIANT& value, std::string& text);
// The value as a 32-bit integer through the system's conversion. False with the message.
bool oleValueToInt(const VARIANT& value, int& number);

extern const char kBadOleObject[];

}  // namespace zentrel

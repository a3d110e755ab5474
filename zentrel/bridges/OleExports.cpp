// OLE_INITIALIZE, OLE_CONNECT, OLE_INVOKE, OLE_GETPROPERTYDISP, OLE_GETPROPERTYINT,
// OLE_GETPROPERTYSTR, OLE_SETPROPERTYINT, OLE_SETPROPERTYSTR, OLE_GETLASTRESULTINT,
// OLE_GETLASTRESULTSTR, OLE_GETLASTRESULTDISP, OLE_CLEAR.
#include <cstdarg>
#include <cstring>
#include <string>

#include "zentrel/bridges/Ole.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

namespace {

// The context (and with it COM) comes only with the first call whose texts pass the check.
constexpr FrameRules kOleRules{FrameRules::Clear::BeforeCheck, FrameRules::Create::AfterCheck};

// Refused means the target check or the argument reading failed and no get was made. Failed means
// the get failed or `use` rejected the value. Done means both succeeded.
enum class GetOutcome { Refused, Failed, Done };

// A property get with its arguments; `use` receives the value and the handle of an object in it
// and says whether it could use them. Refused: no call was made (bad object, name or arguments).
template <class Use>
GetOutcome getProperty(OleContext& ole, int handle, const char* prop, const char* types, va_list& args,
                       Use&& use) {
  if (!ole.checkTarget(handle, prop)) return GetOutcome::Refused;
  OleArguments arguments;
  if (!ole.readArguments(types, args, arguments)) return GetOutcome::Refused;
  VARIANT value;
  // The value starts zeroed (VT_EMPTY), so VariantClear below is correct on every path, including
  // a get that failed before writing it.
  std::memset(&value, 0, sizeof value);
  int object = 0;
  const bool got = ole.get(handle, prop, arguments, value, object);
  try {
    // `use` runs only after a successful get. The value is cleared on both the return and the
    // exception path, so a string or object reference it holds is released exactly once.
    const bool used = got && use(value, object);
    VariantClear(&value);
    return used ? GetOutcome::Done : GetOutcome::Failed;
  } catch (...) {
    VariantClear(&value);
    throw;
  }
}

}  // namespace

ZENTREL_EXPORT int OLE_INITIALIZE(const char* obj) {
  trace("zentrel.dll:OLE_INITIALIZE: obj = `%s'", obj);
  // Under kOleRules the context, and COM with it, is created only after obj passes the text check.
  // Returns the new object's handle, or 0.
  return runExport<OleContext>(0, {obj}, [&](OleContext& ole) { return ole.create(obj); }, kOleRules);
}

ZENTREL_EXPORT int OLE_CONNECT(const char* obj) {
  trace("zentrel.dll:OLE_CONNECT: obj = `%s'", obj);
  return runExport<OleContext>(0, {obj}, [&](OleContext& ole) { return ole.connect(obj); }, kOleRules);
}

// One variadic argument is read per letter of `types`. The list is started before runExport and
// ended after it, so the lambda reads it through the captured reference. Returns 1 or 0; the
// method's own result is fetched afterwards with the OLE_GETLASTRESULT calls.
ZENTREL_EXPORT int OLE_INVOKE(int handle, const char* func, const char* types, ...) {
  trace("zentrel.dll:OLE_INVOKE: handle = %d, func = `%s'", handle, func);
  va_list args;
  va_start(args, types);
  // No texts go to the frame's check here; the handle and func are checked by checkTarget inside
  // the lambda.
  const int result = runExport<OleContext>(0, {}, [&](OleContext& ole) {
    if (!ole.checkTarget(handle, func)) return 0;
    OleArguments arguments;
    if (!ole.readArguments(types, args, arguments)) return 0;
    return ole.invoke(handle, func, arguments) ? 1 : 0;
  }, kOleRules);
  va_end(args);
  return result;
}

ZENTREL_EXPORT int OLE_GETPROPERTYDISP(int handle, const char* prop, const char* types, ...) {
  trace("zentrel.dll:OLE_GETPROPERTYDISP: handle = %d, prop = `%s'...", handle, prop);
  va_list args;
  va_start(args, types);
  const int result = runExport<OleContext>(0, {}, [&](OleContext& ole) {
    int handleOut = 0;
    // The handle is kept only when the value held an object; any other value makes the outcome
    // Failed.
    const GetOutcome outcome = getProperty(ole, handle, prop, types, args, [&](const VARIANT&, int object) {
      handleOut = object;
      return object != 0;
    });
    // The handle was registered by get, so it stays usable in later calls.
    if (outcome == GetOutcome::Done) return handleOut;
    // A failed get reads as a value of the wrong type.
    if (outcome == GetOutcome::Failed)
      lastError().set(std::string("プロパティ") + prop + "の型がVT_IDISPATCHではありませんでした．");
    return 0;
  }, kOleRules);
  va_end(args);
  return result;
}

ZENTREL_EXPORT int OLE_GETPROPERTYINT(int handle, const char* prop, const char* types, ...) {
  trace("zentrel.dll:OLE_GETPROPERTYINT: handle = %d, prop = `%s'...", handle, prop);
  va_list args;
  va_start(args, types);
  const int result = runExport<OleContext>(0, {}, [&](OleContext& ole) {
    int number = 0;
    // The outcome is not checked: a refused or failed get leaves number at 0. That looks the same
    // as a real 0 to the macro, and only the last error tells them apart.
    getProperty(ole, handle, prop, types, args,
                [&](const VARIANT& value, int) { return oleValueToInt(value, number); });
    return number;
  }, kOleRules);
  va_end(args);
  return result;
}

ZENTREL_EXPORT const char* OLE_GETPROPERTYSTR(int handle, const char* prop, const char* types, ...) {
  trace("zentrel.dll:OLE_GETPROPERTYSTR: handle = %d, prop = `%s'...", handle, prop);
  va_list args;
  va_start(args, types);
  const char* result = runExport<OleContext>(kEmptyText, {}, [&](OleContext& ole) -> const char* {
    std::string text;
    if (getProperty(ole, handle, prop, types, args,
                    [&](const VARIANT& value, int) { return oleValueToText(value, text); }) != GetOutcome::Done)
      return kEmptyText;
    // The text moves into the shared result and the pointer into it is returned, because the local
    // string ends with the lambda. Every outcome other than Done gives kEmptyText.
    return sharedResult().set(std::move(text));
  }, kOleRules);
  va_end(args);
  return result;
}

ZENTREL_EXPORT int OLE_SETPROPERTYINT(int handle, const char* prop, int val) {
  trace("zentrel.dll:OLE_SETPROPERTYINT: handle = %d, prop = `%s', val = %d", handle, prop, val);
  // Only prop goes to the text check. The integer travels as the single argument of the put.
  return runExport<OleContext>(0, {prop}, [&](OleContext& ole) {
    OleArguments value;
    value.addInt(val);
    return ole.put(handle, prop, value) ? 1 : 0;
  }, kOleRules);
}

ZENTREL_EXPORT int OLE_SETPROPERTYSTR(int handle, const char* prop, const char* val) {
  trace("zentrel.dll:OLE_SETPROPERTYSTR: handle = %d, prop = `%s', val = `%s'", handle, prop, val);
  return runExport<OleContext>(0, {prop, val}, [&](OleContext& ole) {
    // The target is checked before the string argument is built.
    if (!ole.checkTarget(handle, prop)) return 0;
    OleArguments value;
    value.addText(val);
    return ole.put(handle, prop, value) ? 1 : 0;
  }, kOleRules);
}

ZENTREL_EXPORT int OLE_GETLASTRESULTINT() {
  trace("zentrel.dll:OLE_GETLASTRESULTINT:");
  return runExport<OleContext>(0, {}, [&](OleContext& ole) {
    // The first four bytes of the value, whatever its type.
    int number = 0;
    // lVal lies at the start of the VARIANT's value union. A VT_I4 result therefore comes out
    // unchanged, while other types yield the first four bytes of their own member.
    std::memcpy(&number, &ole.lastResult().lVal, sizeof number);
    return number;
  });
}

ZENTREL_EXPORT const char* OLE_GETLASTRESULTSTR() {
  trace("zentrel.dll:OLE_GETLASTRESULTSTR:");
  return runExport<OleContext>(kEmptyText, {}, [&](OleContext& ole) -> const char* {
    std::string text;
    // A value that cannot be converted leaves its message in the last error and returns empty
    // text.
    if (!oleValueToText(ole.lastResult(), text)) return kEmptyText;
    return sharedResult().set(std::move(text));
  });
}

ZENTREL_EXPORT int OLE_GETLASTRESULTDISP() {
  trace("zentrel.dll:OLE_GETLASTRESULTDISP:");
  // lastObject starts at 0 until a method result holds an object.
  return runExport<OleContext>(0, {}, [&](OleContext& ole) { return ole.lastObject(); });
}

ZENTREL_EXPORT int OLE_CLEAR() {
  trace("zentrel.dll:OLE_CLEAR:");
  return runExport<OleContext>(0, {}, [&](OleContext& ole) {
    // Handles start again at 1 afterwards, so a number a macro kept from before can name a newly
    // registered object.
    ole.clear();
    return 1;
  });
}

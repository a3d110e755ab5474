/*
 * Keeps a table of IDispatch objects that are named by 1-based handles, and drives them by late
 * binding. create and connect find a class from a program identifier or a braced class identifier
 * (connect also binds any other name as a moniker), then register the IDispatch they get and
 * return its handle. readArguments turns a type string and a va_list into VARIANTs kept in reverse
 * order. call looks up the member's DISPID and invokes it as a method, a property get or a
 * property put, and on failure puts a message in the last error. Object results get handles of
 * their own, and oleValueToText and oleValueToInt convert results. release frees everything and
 * balances CoInitialize, except while the process is exiting.
 */
#include "zentrel/bridges/Ole.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstring>
#include <new>
#include <optional>

#include "rulib/text/Ansi.h"
#include "zentrel/bridges/OleDate.h"
#include "zentrel/frame/LastError.h"

namespace zentrel {

const char kBadOleObject[] = "オブジェクトが無効です．";

namespace {

constexpr LCID kLocale = 0x400;  // LOCALE_USER_DEFAULT

// A counted interface reference, released at destruction.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  // Copying is deleted, so each held reference is released exactly once, and only when it is
  // non-null.
  ~ComRef() {
    if (p_) p_->Release();
  }
  // out() and outVoid() hand over the slot without releasing what it holds, so they are meant for
  // an empty ComRef.
  Interface** out() noexcept { return &p_; }
  void** outVoid() noexcept { return reinterpret_cast<void**>(&p_); }
  Interface* get() const noexcept { return p_; }
  Interface* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  Interface* p_ = nullptr;
};

// strlen requires a non-null text, and callers check for null before this is reached.
std::wstring wide(const char* text) { return rulib::ansi::toWide(text, std::strlen(text)); }

// A null BSTR gives an empty string.
std::string ansi(BSTR text) { return text ? rulib::ansi::toAnsi(text, SysStringLen(text)) : std::string(); }

// Program identifier, else class identifier in braces.
bool classOf(const std::wstring& name, CLSID& clsid) {
  if (SUCCEEDED(CLSIDFromProgID(name.c_str(), &clsid))) return true;
  // The brace test keeps other names from being parsed as class identifiers, so that connect
  // passes them on to MkParseDisplayName.
  return !name.empty() && name[0] == L'{' && SUCCEEDED(CLSIDFromString(name.c_str(), &clsid));
}

// Cleared and zeroed, so that no bytes of an earlier value remain.
void resetVariant(VARIANT& value) noexcept {
  VariantClear(&value);
  std::memset(&value, 0, sizeof value);
}

// At process exit the servers' modules may already be gone: nothing is called into them then.
bool processExiting() noexcept {
  using Query = BOOLEAN(WINAPI*)();
  // The lookup runs once, on the first call. When ntdll lacks the export, query stays null and the
  // process is never treated as exiting.
  static const Query query = [] {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll ? reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")))
                 : nullptr;
  }();
  return query && query();
}

// "<source>において，コード<code>でエラー．" with the description on its own line.
std::string exceptionText(EXCEPINFO& info, HRESULT status) {
  // A server may fill the record lazily, so the deferred fill-in runs before any field is read.
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  std::string text = info.bstrSource ? ansi(info.bstrSource) : std::string("不明なsource");
  text += "において，コード";
  // An exception record the server left empty still gets the status of the failed call.
  long code = info.wCode != 0 ? info.wCode : info.scode != 0 ? info.scode : status;
  text += std::to_string(code);
  text += "でエラー．";
  if (info.bstrDescription && SysStringLen(info.bstrDescription) > 0) {
    text += '\n';
    text += ansi(info.bstrDescription);
  }
  return text;
}

void freeException(EXCEPINFO& info) noexcept {
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // The record is zeroed after freeing, so a second freeException frees nothing (SysFreeString
  // ignores null).
  std::memset(&info, 0, sizeof info);
}

}  // namespace

// ---- arguments

OleArguments::~OleArguments() {
  // Clearing each VARIANT frees its BSTR or releases the object reference that addObject took.
  for (VARIANT& value : values_) VariantClear(&value);
}

VARIANT& OleArguments::prepend() {
  // Each argument goes in front, so the last argument added becomes rgvarg[0], the reverse order
  // that DISPPARAMS requires. The insert can move earlier elements, so the returned reference is
  // used at once.
  values_.insert(values_.begin(), VARIANT{});
  VARIANT& value = values_.front();
  VariantInit(&value);
  return value;
}

void OleArguments::addText(const char* text) {
  const std::wstring converted = wide(text);
  VARIANT& value = prepend();
  value.bstrVal = SysAllocStringLen(converted.data(), static_cast<UINT>(converted.size()));
  // On allocation failure the slot stays VT_EMPTY, so the destructor clears it without effect.
  if (!value.bstrVal) throw std::bad_alloc();
  value.vt = VT_BSTR;
}

void OleArguments::addObject(IDispatch* object) {
  VARIANT& value = prepend();
  value.vt = VT_DISPATCH;
  // An unknown handle gives a null object, which is passed as a null VT_DISPATCH without AddRef.
  value.pdispVal = object;
  if (object) object->AddRef();
}

void OleArguments::addInt(int number) {
  VARIANT& value = prepend();
  value.vt = VT_I4;
  value.lVal = number;
}

// ---- the context

OleContext::OleContext() {
  // Zeroing gives VT_EMPTY, so the first resetVariant or VariantClear has nothing to free.
  std::memset(&lastResult_, 0, sizeof lastResult_);
  // S_FALSE (already initialised) is counted too; a thread in another apartment model keeps it.
  comInitialized_ = SUCCEEDED(CoInitialize(nullptr));
}

OleContext::~OleContext() = default;

void OleContext::release() noexcept {
  // Only the table is dropped here: its objects are not released, lastResult_ is not cleared and
  // CoUninitialize is not called.
  if (processExiting()) {
    table_.clear();
    return;
  }
  clear();
  resetVariant(lastResult_);
  lastObject_ = 0;
  // CoUninitialize balances the constructor's CoInitialize only when that call succeeded, and
  // S_FALSE counts as success.
  if (comInitialized_) CoUninitialize();
  comInitialized_ = false;
}

void OleContext::clear() noexcept {
  // Taken out first: a server's Release may call back into the library.
  std::vector<IDispatch*> objects;
  // After the swap table_ is empty, so any handle looked up during a Release finds no object.
  objects.swap(table_);
  for (IDispatch* object : objects) {
    if (object) object->Release();
  }
  // The number would name whatever object is registered next.
  lastObject_ = 0;
}

IDispatch* OleContext::objectAt(int handle) const noexcept {
  // Handles start at 1, so 0 and negative numbers are never valid and 0 can mean "no object".
  if (handle < 1 || static_cast<std::size_t>(handle) > table_.size()) return nullptr;
  return table_[static_cast<std::size_t>(handle) - 1];
}

int OleContext::registerObject(IDispatch* object) {
  std::size_t slot = 0;
  while (slot < table_.size() && table_[slot]) ++slot;
  if (slot == table_.size()) table_.push_back(nullptr);
  // The table holds its own reference, so the object outlives the caller's ComRef until clear().
  object->AddRef();
  table_[slot] = object;
  return static_cast<int>(slot + 1);
}

int OleContext::registerResult(const VARIANT& value) {
  // Only VT_DISPATCH, and VT_UNKNOWN that answers to IDispatch, yield a handle. Every other type,
  // and a null pointer, gives 0.
  if (value.vt == VT_DISPATCH) return value.pdispVal ? registerObject(value.pdispVal) : 0;
  if (value.vt == VT_UNKNOWN && value.punkVal) {
    ComRef<IDispatch> object;
    if (SUCCEEDED(value.punkVal->QueryInterface(IID_IDispatch, object.outVoid())) && object)
      return registerObject(object.get());
  }
  return 0;
}

int OleContext::create(const char* name) {
  CLSID clsid;
  if (!classOf(wide(name), clsid)) {
    lastError().set(std::string(name) + "は知らないOLEサーバです．");
    return 0;
  }
  ComRef<IDispatch> object;
  // Only in-process and local servers are tried.
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              object.outVoid())) ||
      !object) {
    lastError().set(std::string(name) + "の初期化に失敗．");
    return 0;
  }
  return registerObject(object.get());
}

int OleContext::connect(const char* name) {
  const std::wstring displayName = wide(name);
  CLSID clsid;
  // A class name is looked up among running objects. Any other name, such as a file path, is
  // parsed as a moniker display name and bound.
  if (classOf(displayName, clsid)) {
    ComRef<IUnknown> running;
    if (FAILED(GetActiveObject(clsid, nullptr, running.out())) || !running) {
      lastError().set(std::string(name) + "は動いてません．");
      return 0;
    }
    ComRef<IDispatch> object;
    if (FAILED(running->QueryInterface(IID_IDispatch, object.outVoid())) || !object) {
      lastError().set(std::string(name) + "との接続に失敗．");
      return 0;
    }
    return registerObject(object.get());
  }
  ComRef<IBindCtx> context;
  if (FAILED(CreateBindCtx(0, context.out())) || !context) {
    lastError().set("CreateBindCtxに失敗");
    return 0;
  }
  ComRef<IMoniker> moniker;
  ULONG eaten = 0;
  if (FAILED(MkParseDisplayName(context.get(), displayName.c_str(), &eaten, moniker.out())) || !moniker) {
    lastError().set(std::string(name) + "に対し，MkParseDisplayNameで失敗．");
    return 0;
  }
  ComRef<IDispatch> object;
  if (FAILED(moniker->BindToObject(context.get(), nullptr, IID_IDispatch, object.outVoid())) || !object) {
    lastError().set(std::string(name) + "にbind失敗．");
    return 0;
  }
  return registerObject(object.get());
}

bool OleContext::checkTarget(int handle, const char* name) {
  if (!objectAt(handle)) {
    lastError().set(kBadOleObject);
    return false;
  }
  // The handle is checked first, so a bad handle reports kBadOleObject even when the name is null
  // too.
  if (!name) {
    lastError().set(kBadTextPointer);
    return false;
  }
  return true;
}

bool OleContext::readArguments(const char* types, va_list& args, OleArguments& out) {
  if (!types) return true;
  int letters = 0;
  // A double-byte character counts as one letter. A lead byte at the very end counts alone.
  for (const char* p = types; *p; ++p) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) ++p;
    ++letters;
  }
  // The count is checked before any va_arg is read, so a type string that is too long takes no
  // arguments.
  if (letters > kMaxOleArguments) {
    lastError().set("型の文字が多すぎます（引数は" + std::to_string(kMaxOleArguments) + "個まで）．");
    return false;
  }
  for (const char* p = types; *p; ++p) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) ++p;
    // Each letter takes exactly one argument: 's' a text, 'd' an object handle (an unknown handle
    // passes a null object) and every other letter an int.
    if (*p == 's') {
      const char* text = va_arg(args, const char*);
      if (!text) {
        lastError().set(kBadTextPointer);
        return false;
      }
      // addText may throw bad_alloc. Values added before that stay in out and are cleared by its
      // destructor.
      out.addText(text);
    } else if (*p == 'd') {
      out.addObject(objectAt(va_arg(args, int)));
    } else {
      out.addInt(va_arg(args, int));
    }
  }
  return true;
}

bool OleContext::call(int handle, const char* name, Kind kind, OleArguments& args, VARIANT* result) {
  if (!checkTarget(handle, name)) return false;
  IDispatch* object = objectAt(handle);
  std::string description;
  WORD flags = DISPATCH_METHOD;
  switch (kind) {
    case Kind::Method:
      description = std::string(name) + "の実行に失敗";
      break;
    case Kind::Get:
      description = std::string("プロパティ") + name + "が取得できませんでした";
      flags = DISPATCH_PROPERTYGET;
      break;
    case Kind::Put:
      description = std::string("プロパティ") + name + "が設定できませんでした";
      flags = DISPATCH_PROPERTYPUT;
      break;
  }
  std::wstring member = wide(name);
  // GetIDsOfNames takes a non-const name, hence the writable local copy.
  LPOLESTR names[1] = {&member[0]};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, kLocale, &id))) {
    lastError().set(description + "（GetIDsOfNamesで失敗）．");
    return false;
  }
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.data(), nullptr, args.count(), 0};
  if (kind == Kind::Put) {
    // With the named DISPID_PROPERTYPUT, rgvarg[0] (the last letter of the type string) is the new
    // value, and any earlier arguments are passed as the property's other arguments.
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  EXCEPINFO info;
  std::memset(&info, 0, sizeof info);
  // Clearing the result first frees any value it still holds, and for invoke that drops the
  // previous lastResult_.
  if (result) resetVariant(*result);
  const HRESULT status = object->Invoke(id, IID_NULL, kLocale, flags, &params, result, &info, nullptr);
  if (SUCCEEDED(status)) {
    // The record is freed on success too, because a server may have filled it anyway.
    freeException(info);
    return true;
  }
  std::string message;
  // Building the message can throw, so the record is freed before the rethrow to keep its strings
  // from leaking.
  try {
    message = description + "（Invokeで失敗）．\n" + exceptionText(info, status);
  } catch (...) {
    freeException(info);
    throw;
  }
  freeException(info);
  lastError().set(message);
  return false;
}

bool OleContext::invoke(int handle, const char* name, OleArguments& args) {
  if (!call(handle, name, Kind::Method, args, &lastResult_)) return false;
  // Every object result takes a new handle, even for an object that is already registered. A
  // non-object result leaves lastObject_ as it was.
  if (const int registered = registerResult(lastResult_)) lastObject_ = registered;
  return true;
}

bool OleContext::get(int handle, const char* name, OleArguments& args, VARIANT& value, int& objectHandle) {
  objectHandle = 0;
  if (!call(handle, name, Kind::Get, args, &value)) return false;
  // objectHandle stays 0 when the value is not an object.
  objectHandle = registerResult(value);
  return true;
}

bool OleContext::put(int handle, const char* name, OleArguments& value) {
  // A null result pointer means no value is asked for.
  return call(handle, name, Kind::Put, value, nullptr);
}

// ---- values

bool oleValueToText(const VARIANT& value, std::string& text) {
  text.clear();
  // A BSTR is read directly, and a null one gives the empty text.
  if (value.vt == VT_BSTR) {
    text = ansi(value.bstrVal);
    return true;
  }
  if (value.vt == VT_DATE) {
    // A date that formatOleDate cannot format falls through to the general conversion under the
    // user's locale.
    if (std::optional<std::string> date = formatOleDate(value.date)) {
      text = std::move(*date);
      return true;
    }
  }
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeTypeEx(&converted, const_cast<VARIANT*>(&value), kLocale, 0, VT_BSTR))) {
    lastError().set("得た結果の文字列への変換に失敗．");
    return false;
  }
  try {
    // If the copy throws, the converted BSTR is freed before rethrowing.
    text = ansi(converted.bstrVal);
  } catch (...) {
    VariantClear(&converted);
    throw;
  }
  VariantClear(&converted);
  return true;
}

bool oleValueToInt(const VARIANT& value, int& number) {
  number = 0;
  VARIANT converted;
  VariantInit(&converted);
  // A value that does not fit in 32 bits, or cannot be read as a number, makes the conversion
  // fail.
  if (FAILED(VariantChangeTypeEx(&converted, const_cast<VARIANT*>(&value), kLocale, 0, VT_I4))) {
    lastError().set("得た結果の整数への変換に失敗．");
    return false;
  }
  // On failure number keeps the 0 set above.
  number = converted.lVal;
  VariantClear(&converted);
  return true;
}

}  // namespace zentrel

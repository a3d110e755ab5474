/*
 * Implements a scriptable test object and a class factory that hands it out through COM.
 * GetIDsOfNames maps names case-insensitively through a fixed table to member ids, and Invoke
 * branches on the id. Property puts reach only Name and Number, while gets and calls return ids,
 * reference counts, new objects, an echo of the arguments, typed values or a raised exception. Two
 * counters shared by every instance give each object a rising id and count the objects still
 * alive.
 */
#include "TestDispatch.h"

#include <cwchar>
#include <string>

namespace orivel::test {

namespace {

// The constructor raises it and the destructor lowers it, so it counts objects not yet released to
// zero.
int liveObjects = 0;
int lastId = 0;

// Ids start at 1, so no member has DISPID_VALUE (0) and Invoke with 0 gives DISP_E_MEMBERNOTFOUND.
enum Member : DISPID { kId = 1, kSelf, kMake, kEcho, kValue, kNothing, kFail, kPlain, kName, kNumber, kRefs };

struct Name {
  const wchar_t* name;
  DISPID id;
};
const Name kMembers[] = {{L"Id", kId},         {L"Self", kSelf},     {L"Make", kMake},   {L"Echo", kEcho},
                         {L"Value", kValue},   {L"Nothing", kNothing}, {L"Fail", kFail}, {L"Plain", kPlain},
                         {L"Name", kName},     {L"Number", kNumber}, {L"Refs", kRefs}};

// The i-th argument as the caller wrote it (automation passes the last one first).
VARIANT* argument(DISPPARAMS* params, UINT i) {
  // With arguments a, b, c, rgvarg holds c, b, a, so i = 0 picks rgvarg[2], which is a. Any i past
  // the count gives null.
  return i < params->cArgs ? &params->rgvarg[params->cArgs - 1 - i] : nullptr;
}

std::wstring text(VARIANT* value) {
  if (!value || value->vt != VT_BSTR || !value->bstrVal) return L"";
  return std::wstring(value->bstrVal, SysStringLen(value->bstrVal));
}

// Only a plain VT_I4 counts; any other type, by-reference included, reads as 0.
int number(VARIANT* value) { return value && value->vt == VT_I4 ? value->lVal : 0; }

void setText(VARIANT* result, const std::wstring& value) {
  if (!result) return;
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
}

// Takes over one reference to object; with no result to receive it, that reference is released at
// once so nothing leaks.
void setObject(VARIANT* result, VARTYPE type, IDispatch* object) {
  if (!result) {
    if (object) object->Release();
    return;
  }
  result->vt = type;
  result->pdispVal = object;
}

// Runs only when the caller calls pfnDeferredFillIn, so the description is filled in late instead
// of by Invoke.
HRESULT STDAPICALLTYPE fillLater(EXCEPINFO* exception) {
  exception->bstrDescription = SysAllocString(L"後から埋めた説明");
  return S_OK;
}

// Echo: "s:text|i:5|d:2|d:null|d:obj", in the caller's order.
std::wstring describe(DISPPARAMS* params) {
  std::wstring out;
  for (UINT i = 0; i < params->cArgs; ++i) {
    VARIANT* value = argument(params, i);
    if (i) out += L"|";
    switch (value->vt) {
      case VT_BSTR:
        out += L"s:" + text(value);
        break;
      case VT_I4:
        out += L"i:" + std::to_wstring(value->lVal);
        break;
      case VT_DISPATCH:
        if (!value->pdispVal) {
          out += L"d:null";
        } else if (TestDispatch* object = TestDispatch::from(value->pdispVal)) {
          out += L"d:" + std::to_wstring(object->id());
        } else {
          out += L"d:obj";
        }
        break;
      default:
        // Any other type shows as its VARTYPE number, such as ?:5 for a VT_R8.
        out += L"?:" + std::to_wstring(value->vt);
    }
  }
  return out;
}

// Value(kind, text): a value of the named type.
HRESULT makeValue(const std::wstring& kind, const std::wstring& value, VARIANT* result) {
  // With no result wanted the kind is never checked, so even an unknown kind returns S_OK.
  if (!result) return S_OK;
  if (kind == L"date") {
    result->vt = VT_DATE;
    result->date = std::wcstod(value.c_str(), nullptr);
  } else if (kind == L"r8") {
    result->vt = VT_R8;
    result->dblVal = std::wcstod(value.c_str(), nullptr);
  } else if (kind == L"i4") {
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(std::wcstoul(value.c_str(), nullptr, 0));
  } else if (kind == L"i2") {
    result->vt = VT_I2;
    result->iVal = static_cast<SHORT>(std::wcstol(value.c_str(), nullptr, 0));
  } else if (kind == L"bool") {
    result->vt = VT_BOOL;
    result->boolVal = value == L"1" ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (kind == L"bstr") {
    setText(result, value);
  } else if (kind == L"null") {
    result->vt = VT_NULL;
  } else if (kind == L"empty") {
    result->vt = VT_EMPTY;
  } else if (kind == L"unknown") {
    setObject(result, VT_UNKNOWN, new TestDispatch);
  } else if (kind == L"nulldisp") {
    setObject(result, VT_DISPATCH, nullptr);
  } else if (kind == L"array") {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!array) return E_OUTOFMEMORY;
    result->vt = VT_ARRAY | VT_I4;
    result->parray = array;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

}  // namespace

TestDispatch::TestDispatch() : id_(++lastId) { ++liveObjects; }
TestDispatch::~TestDispatch() { --liveObjects; }

int TestDispatch::live() { return liveObjects; }

TestDispatch* TestDispatch::from(IUnknown* unknown) {
  TestDispatch* object = nullptr;
  // Works only with an object whose QueryInterface answers IID_NULL with its own pointer and adds
  // no reference, as TestDispatch's does, so the caller must not release what this returns.
  if (unknown && SUCCEEDED(unknown->QueryInterface(IID_NULL, reinterpret_cast<void**>(&object)))) return object;
  return nullptr;
}

HRESULT TestDispatch::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // IID_NULL: the object itself, without a reference (how from() recognises one of these).
  if (IsEqualIID(iid, IID_NULL)) {
    *out = this;
    return S_OK;
  }
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// references_ starts at 1, so a new object comes with its creator's reference already counted.
ULONG TestDispatch::AddRef() { return ++references_; }

ULONG TestDispatch::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT TestDispatch::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT TestDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  *info = nullptr;
  return E_NOTIMPL;
}

// Takes only one name per call, so argument names cannot be resolved. _wcsicmp makes "echo" and
// "ECHO" both find Echo.
HRESULT TestDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (count != 1) return E_INVALIDARG;
  for (const Name& member : kMembers) {
    if (_wcsicmp(member.name, names[0]) == 0) {
      ids[0] = member.id;
      return S_OK;
    }
  }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TestDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, UINT*) {
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  if (put) {
    // A put names its one value DISPID_PROPERTYPUT.
    if (params->cArgs != 1 || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTFOUND;
    // VariantChangeType accepts any convertible type, so putting 5 into Name stores "5" and
    // putting "7" into Number stores 7.
    VARIANT converted;
    VariantInit(&converted);
    if (id == kName) {
      if (FAILED(VariantChangeType(&converted, &params->rgvarg[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
      name_ = text(&converted);
      // Frees the BSTR the conversion made; the VT_I4 branch has nothing to free.
      VariantClear(&converted);
      return S_OK;
    }
    if (id == kNumber) {
      if (FAILED(VariantChangeType(&converted, &params->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
      number_ = converted.lVal;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  switch (id) {
    case kId:
      if (result) {
        result->vt = VT_I4;
        result->lVal = id_;
      }
      return S_OK;
    case kRefs:
      if (result) {
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(references_);
      }
      return S_OK;
    case kSelf:
      // The added reference goes to the caller, and setObject drops it again when there is no
      // result.
      AddRef();
      setObject(result, VT_DISPATCH, this);
      return S_OK;
    case kMake:
      setObject(result, VT_DISPATCH, new TestDispatch);
      return S_OK;
    case kEcho:
      setText(result, describe(params));
      return S_OK;
    case kValue:
      return makeValue(text(argument(params, 0)), text(argument(params, 1)), result);
    case kNothing:
      return S_OK;
    case kName:
      setText(result, name_);
      return S_OK;
    case kNumber:
      if (result) {
        result->vt = VT_I4;
        result->lVal = number_;
      }
      return S_OK;
    case kPlain:
      return E_NOTIMPL;
    case kFail: {
      // Fail(source, wCode, scode, description, fill in later)
      if (!exception) return DISP_E_EXCEPTION;
      const std::wstring source = text(argument(params, 0));
      const std::wstring description = text(argument(params, 3));
      if (!source.empty()) exception->bstrSource = SysAllocString(source.c_str());
      // Only VT_I4 arguments count as numbers, and wCode keeps the low 16 bits.
      exception->wCode = static_cast<WORD>(number(argument(params, 1)));
      exception->scode = number(argument(params, 2));
      // A nonzero fifth argument sets the deferred fill-in, and the description argument is then
      // ignored. An empty source or description leaves its field unset.
      if (number(argument(params, 4))) {
        exception->pfnDeferredFillIn = fillLater;
      } else if (!description.empty()) {
        exception->bstrDescription = SysAllocString(description.c_str());
      }
      return DISP_E_EXCEPTION;
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

TestFactory::TestFactory(const CLSID& clsid) {
  // The factory is offered in process and out of process to any number of clients. A failed
  // registration leaves cookie_ at 0, so registered() is false and the destructor revokes nothing.
  if (FAILED(CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie_)))
    cookie_ = 0;
}

TestFactory::~TestFactory() {
  if (cookie_) CoRevokeClassObject(cookie_);
}

HRESULT TestFactory::QueryInterface(REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT TestFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // The object starts with one reference. A successful QueryInterface makes it 2 and the Release
  // brings it back to 1, which the caller keeps; a failed one lets the Release reach 0 and delete
  // the object.
  TestDispatch* object = new TestDispatch;
  const HRESULT status = object->QueryInterface(iid, out);
  object->Release();
  return status;
}

}  // namespace orivel::test

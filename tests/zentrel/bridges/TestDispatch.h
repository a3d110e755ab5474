// An automation object of the tests' own: it counts its references and the live objects, tells
// what arguments reach it, returns values of any type and raises exceptions on request.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <string>

namespace orivel::test {

class TestDispatch : public IDispatch {
 public:
  TestDispatch();
  virtual ~TestDispatch();
  TestDispatch(const TestDispatch&) = delete;
  TestDispatch& operator=(const TestDispatch&) = delete;

  // Objects alive now, in this process.
  static int live();
  // The object behind an interface pointer if it is one of these, else null.
  static TestDispatch* from(IUnknown* unknown);

  int id() const { return id_; }
  ULONG references() const { return references_; }

  // IUnknown, IDispatch
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;

 private:
  ULONG references_ = 1;
  int id_;
  std::wstring name_;
  int number_ = 0;
};

// Makes TestDispatch objects; registered for a class identifier of the tests while it lives.
class TestFactory : public IClassFactory {
 public:
  explicit TestFactory(const CLSID& clsid);
  ~TestFactory();
  TestFactory(const TestFactory&) = delete;
  TestFactory& operator=(const TestFactory&) = delete;
  bool registered() const { return cookie_ != 0; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  DWORD cookie_ = 0;
};

}  // namespace orivel::test

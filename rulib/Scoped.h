// Scoped owners of Win32 handles and C files (only the C files on a host that is not Windows). Each closes what it holds when it goes, when it is
// reset, or when another owner is moved onto it; none can be copied. get() lends the value,
// release() gives it up without closing it, close() closes it now and says whether that worked.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <utility>

namespace rulib {

// Owner of one value of Traits::Value; Traits says which value holds nothing (empty), which
// values are real (valid) and how one is closed (close, true on success).
template <class Traits>
class Scoped {
 public:
  using Value = typename Traits::Value;

  Scoped() noexcept = default;
  explicit Scoped(Value value) noexcept : value_(value) {}
  ~Scoped() { reset(); }
  Scoped(Scoped&& other) noexcept : value_(other.release()) {}
  Scoped& operator=(Scoped&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::valid(value_); }

  Value release() noexcept {
    const Value value = value_;
    value_ = Traits::empty();
    return value;
  }
  // Closes the held value (if real) and takes the new one.
  void reset(Value value = Traits::empty()) noexcept {
    const Value old = value_;
    value_ = value;
    if (Traits::valid(old)) Traits::close(old);
  }
  // Closes the held value now; true when there was none or closing it succeeded.
  bool close() noexcept {
    const Value old = release();
    return !Traits::valid(old) || Traits::close(old);
  }
  // The address of the (now empty) value, for a call that stores a new one there.
  Value* put() noexcept {
    reset();
    return &value_;
  }

 private:
  Value value_ = Traits::empty();
};

namespace scoped_traits {

struct File {
  using Value = std::FILE*;
  static std::FILE* empty() noexcept { return nullptr; }
  static bool valid(std::FILE* file) noexcept { return file != nullptr; }
  static bool close(std::FILE* file) noexcept { return std::fclose(file) == 0; }
};

}  // namespace scoped_traits

// fclose. A file written to is closed with close(), whose answer says whether it was flushed.
using ScopedFile = Scoped<scoped_traits::File>;

#ifdef _WIN32

namespace scoped_traits {

// Kernel objects answer null or INVALID_HANDLE_VALUE on failure, depending on the call.
struct Kernel {
  using Value = HANDLE;
  static HANDLE empty() noexcept { return nullptr; }
  static bool valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool close(HANDLE h) noexcept { return CloseHandle(h) != FALSE; }
};

struct Find {
  using Value = HANDLE;
  static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool close(HANDLE h) noexcept { return FindClose(h) != FALSE; }
};

struct Key {
  using Value = HKEY;
  static HKEY empty() noexcept { return nullptr; }
  static bool valid(HKEY key) noexcept { return key != nullptr; }
  static bool close(HKEY key) noexcept { return RegCloseKey(key) == ERROR_SUCCESS; }
};

template <class Object>
struct Gdi {
  using Value = Object;
  static Object empty() noexcept { return nullptr; }
  static bool valid(Object object) noexcept { return object != nullptr; }
  static bool close(Object object) noexcept { return DeleteObject(object) != FALSE; }
};

struct MemoryDC {
  using Value = HDC;
  static HDC empty() noexcept { return nullptr; }
  static bool valid(HDC dc) noexcept { return dc != nullptr; }
  static bool close(HDC dc) noexcept { return DeleteDC(dc) != FALSE; }
};

struct Module {
  using Value = HMODULE;
  static HMODULE empty() noexcept { return nullptr; }
  static bool valid(HMODULE module) noexcept { return module != nullptr; }
  static bool close(HMODULE module) noexcept { return FreeLibrary(module) != FALSE; }
};

struct Menu {
  using Value = HMENU;
  static HMENU empty() noexcept { return nullptr; }
  static bool valid(HMENU menu) noexcept { return menu != nullptr; }
  static bool close(HMENU menu) noexcept { return DestroyMenu(menu) != FALSE; }
};

// Memory the system allocated with LocalAlloc for the caller (FormatMessage's buffer).
template <class Pointer>
struct Local {
  using Value = Pointer;
  static Pointer empty() noexcept { return nullptr; }
  static bool valid(Pointer p) noexcept { return p != nullptr; }
  static bool close(Pointer p) noexcept { return LocalFree(reinterpret_cast<HLOCAL>(p)) == nullptr; }
};

}  // namespace scoped_traits

// CloseHandle: processes, threads, pipes, files, events, mutexes.
using ScopedHandle = Scoped<scoped_traits::Kernel>;
// FindClose: a FindFirstFile search.
using ScopedFind = Scoped<scoped_traits::Find>;
// RegCloseKey: a key opened or created (never a predefined root key).
using ScopedKey = Scoped<scoped_traits::Key>;
// DeleteObject: a GDI object no DC has selected any more.
template <class Object>
using ScopedGdi = Scoped<scoped_traits::Gdi<Object>>;
using ScopedFont = ScopedGdi<HFONT>;
using ScopedBrush = ScopedGdi<HBRUSH>;
using ScopedPen = ScopedGdi<HPEN>;
using ScopedBitmap = ScopedGdi<HBITMAP>;
// DeleteDC: a DC from CreateCompatibleDC.
using MemoryDC = Scoped<scoped_traits::MemoryDC>;
// FreeLibrary: a module loaded by LoadLibrary.
using ScopedModule = Scoped<scoped_traits::Module>;
// DestroyMenu (with its submenus): a menu no window holds.
using ScopedMenu = Scoped<scoped_traits::Menu>;
// LocalFree.
template <class Pointer>
using ScopedLocal = Scoped<scoped_traits::Local<Pointer>>;

// Owner of a value that is given back to another one it belongs to (Traits::close(context, value)):
// the window of a DC, the DC an object was selected into. Null holds nothing.
template <class Traits>
class ScopedIn {
 public:
  using Context = typename Traits::Context;
  using Value = typename Traits::Value;

  ScopedIn() noexcept = default;
  ScopedIn(Context context, Value value) noexcept : context_(context), value_(value) {}
  ~ScopedIn() { reset(); }
  ScopedIn(ScopedIn&& other) noexcept : context_(other.context_), value_(other.release()) {}
  ScopedIn& operator=(ScopedIn&& other) noexcept {
    if (this != &other) {
      reset();
      context_ = other.context_;
      value_ = other.release();
    }
    return *this;
  }
  ScopedIn(const ScopedIn&) = delete;
  ScopedIn& operator=(const ScopedIn&) = delete;

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }

  // Gives the value up; giving it back is the caller's then.
  Value release() noexcept {
    const Value value = value_;
    value_ = nullptr;
    return value;
  }
  void reset() noexcept {
    if (const Value value = release()) Traits::close(context_, value);
  }

 protected:
  Context context() const noexcept { return context_; }

 private:
  Context context_ = nullptr;
  Value value_ = nullptr;
};

namespace scoped_traits {

struct WindowDC {
  using Context = HWND;
  using Value = HDC;
  static void close(HWND window, HDC dc) noexcept { ReleaseDC(window, dc); }
};

struct Selection {
  using Context = HDC;
  using Value = HGDIOBJ;
  static void close(HDC dc, HGDIOBJ previous) noexcept { SelectObject(dc, previous); }
};

}  // namespace scoped_traits

// A window's DC from GetDC, given back with ReleaseDC.
class WindowDC : public ScopedIn<scoped_traits::WindowDC> {
 public:
  WindowDC() noexcept = default;
  explicit WindowDC(HWND window) noexcept : ScopedIn(window, GetDC(window)) {}
  HWND window() const noexcept { return context(); }
};

// An object selected into a DC; get() is the object it replaced, which is selected again when
// this goes. Selecting null, or a failed selection, holds nothing.
class SelectedObject : public ScopedIn<scoped_traits::Selection> {
 public:
  SelectedObject() noexcept = default;
  SelectedObject(HDC dc, HGDIOBJ object) noexcept : ScopedIn(dc, select(dc, object)) {}

 private:
  static HGDIOBJ select(HDC dc, HGDIOBJ object) noexcept {
    if (!dc || !object) return nullptr;
    const HGDIOBJ previous = SelectObject(dc, object);
    return previous == HGDI_ERROR ? nullptr : previous;
  }
};

#endif  // _WIN32

}  // namespace rulib

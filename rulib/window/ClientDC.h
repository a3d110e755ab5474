// The DC of a window's client area from GetDC, released with the object.
#pragma once

#include <windows.h>

namespace rulib::window {

class ClientDC {
 public:
  explicit ClientDC(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
  ~ClientDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  ClientDC(const ClientDC&) = delete;
  ClientDC& operator=(const ClientDC&) = delete;

  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

}  // namespace rulib::window

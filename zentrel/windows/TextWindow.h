// TEXTWINDOW_: a small bordered popup beside the editor that shows a few lines of text with
// bold passages, sized to its text unless a size is stored. It never keeps the activation.
#pragma once

#include <windows.h>

#include <string>

#include "platform/atl/AtlLite.h"
#include "rulib/Scoped.h"
#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class TextWindow : public atl::CWindowImpl<TextWindow>, public FamilyContext {
 public:
  static constexpr Family family = Family::TextWindow;
  static constexpr DWORD kStyle = WS_POPUP | WS_VISIBLE | WS_BORDER;

  DECLARE_WND_CLASS_EX("PelbrinTextWindow", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

  BEGIN_MSG_MAP(TextWindow)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  TextWindow() = default;
  ~TextWindow() override;

  void release() noexcept override;

  // Stores owner and position and creates the window (a window that exists is replaced).
  // False with the system's message in the last error when it cannot be created.
  bool create(HWND owner, int x, int y);
  // False with the system's message when there is no window.
  bool destroy();
  bool exists() const noexcept { return m_hWnd != nullptr; }

  void setText(std::string text) { text_ = std::move(text); }
  const std::string& text() const noexcept { return text_; }
  void setShow(bool show) noexcept { show_ = show; }
  void setSize(int height, int width) noexcept {
    height_ = height;
    width_ = width;
  }
  void setPosition(int x, int y) noexcept {
    x_ = x;
    y_ = y;
  }
  // Stores face and size; the fonts are made again at once when the window exists.
  void setFont(const std::string& face, int size);
  // Shows or hides, moves and sizes, repaints; false when there is no window.
  bool update();

  // The stored size when width or height is set (>= 0), else the measured one.
  int windowHeight();
  int windowWidth();

 private:
  using Font = rulib::ScopedFont;

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

  bool sizeIsStored() const noexcept { return width_ >= 0 || height_ >= 0; }
  void makeFonts();
  Font createFont(int weight) const;
  // Lays the text out on dc, drawing it when draw is set; the measured window size.
  SIZE layOut(HDC dc, bool draw, HFONT normal, HFONT bold, const TEXTMETRICA& metrics);
  SIZE measured();

  bool show_ = true;
  std::string text_;
  int x_ = 0;
  int y_ = 0;
  int width_ = -1;
  int height_ = -1;
  std::string face_;
  int size_ = 0;
  TEXTMETRICA metrics_{};
  Font normal_;
  Font bold_;
  HWND owner_ = nullptr;
};

}  // namespace zentrel

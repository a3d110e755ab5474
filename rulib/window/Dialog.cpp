/*
 * Reads and writes the text, font and items of existing controls through their window messages,
 * each wrapper holding only the handle it was given. Error returns become false or empty strings;
 * fitHorizontalExtent and row combine several calls, reading items through itemText or counting
 * columns through the list view's header control.
 */
#include "rulib/window/Dialog.h"

#include <commctrl.h>

namespace rulib::window {

Dialog::~Dialog() = default;

std::string Dialog::text() const {
  const int length = GetWindowTextLengthA(handle_);
  if (length <= 0) return {};
  // Ten spare characters beyond the reported length: a length of 5 gives a 15-character buffer,
  // which is then cut to the 5 characters actually copied, or emptied when the read returns 0.
  std::string buffer(static_cast<std::size_t>(length) + 10, '\0');
  const int got = GetWindowTextA(handle_, buffer.data(), static_cast<int>(buffer.size()));
  buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return buffer;
}

std::string Dialog::textFixed() const {
  std::string buffer(65535, '\0');
  const int got = GetWindowTextA(handle_, buffer.data(), static_cast<int>(buffer.size()));
  buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return buffer;
}

void Dialog::setOwnedFont(HFONT font) {
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The old font goes once the window no longer uses it.
  if (font_.get() != font) font_.reset(font);
}

bool List::add(const std::string& text) const {
  return SendMessageA(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())) != LB_ERR;
}

bool List::insert(int index, const std::string& text) const {
  return SendMessageA(handle_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())) !=
         LB_ERR;
}

std::string List::itemText(int index) const {
  const LRESULT length = SendMessageA(handle_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return {};
  std::string buffer(static_cast<std::size_t>(length) + 10, '\0');
  const LRESULT got = SendMessageA(handle_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  buffer.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
  return buffer;
}

void List::fitHorizontalExtent() const {
  const LRESULT count = SendMessageA(handle_, LB_GETCOUNT, 0, 0);
  std::string longest;
  std::size_t longestChars = 0;
  for (LRESULT i = 0; i < count; ++i) {
    std::string text = itemText(static_cast<int>(i));
    // Wide characters of the ANSI text are counted, so the longest item is the one with the most
    // characters, not the most bytes.
    const int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    const std::size_t n = chars > 0 ? static_cast<std::size_t>(chars) : 0;
    // i == 0 takes the first item even when it has no characters; an empty list measures the empty
    // string, giving an extent of just the scroll-bar width.
    if (i == 0 || n > longestChars) {
      longestChars = n;
      longest = std::move(text);
    }
  }
  SIZE size{0, 0};
  {
    // The block's scope ends the font selection and the DC before the extent is sent; a missing DC
    // or a failed measurement leaves the extent unchanged.
    const WindowDC dc(handle_);
    if (!dc) return;
    const SelectedObject font(dc.get(), reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)));
    if (!GetTextExtentPoint32A(dc.get(), longest.c_str(), static_cast<int>(longest.size()), &size)) return;
  }
  // The vertical scroll bar's width is added so the longest item still fits when that bar is
  // shown.
  SendMessageA(handle_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(size.cx + GetSystemMetrics(SM_CXVSCROLL)), 0);
}

bool Combo::add(const std::string& text) const {
  const LRESULT r = SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return r != CB_ERR && r != CB_ERRSPACE;
}

HWND Combo::editHandle() const {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(handle_, &info)) return nullptr;
  return info.hwndItem;
}

HWND ListView::headerHandle() const {
  return reinterpret_cast<HWND>(SendMessageA(handle_, LVM_GETHEADER, 0, 0));
}

std::vector<std::string> ListView::row(int index) const {
  std::vector<std::string> cells;
  // The column count comes from the header, so a list view with no columns yields an empty row.
  const int columns = Header(headerHandle()).itemCount();
  std::string buffer(4096, '\0');
  for (int c = 0; c < columns; ++c) {
    LVITEMA item{};
    item.mask = 0x1001;  // LVIF_TEXT with LVIF_COLUMNS
    item.iItem = index;
    item.iSubItem = c;
    buffer.assign(4096, '\0');
    item.pszText = buffer.data();
    item.cchTextMax = 4095;
    SendMessageA(handle_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // The control may point pszText at its own storage instead of the buffer, so the cell is
    // copied from pszText rather than from buffer.
    cells.emplace_back(item.pszText ? item.pszText : "");
  }
  return cells;
}

bool ListView::addRow(const std::vector<std::string>& cells) const {
  if (cells.empty()) return false;
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(SendMessageA(handle_, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(cells[0].c_str());
  const int row = static_cast<int>(SendMessageA(handle_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return false;
  // Cells after the first become subitems 1, 2, and so on; their results are ignored, so only
  // inserting the row decides the return value.
  for (std::size_t c = 1; c < cells.size(); ++c) {
    LVITEMA cell{};
    cell.mask = LVIF_TEXT;
    cell.iItem = row;
    cell.iSubItem = static_cast<int>(c);
    cell.pszText = const_cast<char*>(cells[c].c_str());
    SendMessageA(handle_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&cell));
  }
  LVITEMA state{};
  state.stateMask = 0xF000;
  state.state = 0x1000;
  SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  return true;
}

bool ListView::insertColumns(const std::vector<std::pair<int, std::string>>& columns) const {
  bool ok = true;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    LVCOLUMNA column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = columns[i].first;
    column.pszText = const_cast<char*>(columns[i].second.c_str());
    // A failed column makes the result false, but the remaining columns are still inserted; column
    // i goes to position i.
    if (SendMessageA(handle_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)) < 0) ok = false;
  }
  return ok;
}

}  // namespace rulib::window

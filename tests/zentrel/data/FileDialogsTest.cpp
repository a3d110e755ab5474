// FILE_OPENFILEDIALOG and FILE_OPENDIRDIALOG of zentrel.dll, opened for real and driven from a
// second thread while the export runs the dialog's loop: the thread finds the dialog owned by
// the test's window, checks its title, initial folder and filter, then picks an entry or cancels.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

using FileDialogFn = const char*(int, const char*, const char*, const char*);
using DirDialogFn = const char*(int, const char*, const char*);

const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

std::string windowText(HWND w) {
  char buffer[1024] = {};
  GetWindowTextA(w, buffer, sizeof buffer);
  return buffer;
}

std::string className(HWND w) {
  char buffer[256] = {};
  GetClassNameA(w, buffer, sizeof buffer);
  return buffer;
}

struct DialogSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK matchDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<DialogSearch*>(p);
  if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == s->owner && className(w) == "#32770") {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog owned by owner, waited for up to thirty seconds.
HWND waitForDialog(HWND owner) {
  DialogSearch search{owner, nullptr};
  for (int i = 0; i < 600 && !search.found; ++i) {
    EnumWindows(&matchDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(50);
  }
  return search.found;
}

struct ChildSearch {
  const std::string& cls;
  const std::string& text;
  HWND found;
};

BOOL CALLBACK matchChild(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<ChildSearch*>(p);
  if ((s->cls.empty() || className(w) == s->cls) && (s->text.empty() || windowText(w) == s->text)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// The first descendant of a class, or with a text.
HWND findChild(HWND parent, const std::string& cls, const std::string& text = std::string()) {
  ChildSearch search{cls, text, nullptr};
  EnumChildWindows(parent, &matchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void press(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id))); }

// The text of a tree item.
std::string itemText(HWND tree, HTREEITEM item) {
  char text[MAX_PATH] = {};
  TVITEMA data{};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = sizeof text;
  if (!item || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data))) return std::string();
  return text;
}

// The folder dialog's selected tree item once it is the one named, waited for up to ten
// seconds (the dialog's callback selects the initial folder after the dialog shows); null when
// it never is.
HTREEITEM waitForSelection(HWND tree, const std::string& name) {
  for (int i = 0; i < 200; ++i) {
    const auto selected = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected && itemText(tree, selected) == name) return selected;
    Sleep(50);
  }
  return nullptr;
}

// Runs `open` on this thread while `drive` works the dialog from another. The dialog is
// cancelled when the driver did not close it, so that a failing check cannot hang the test.
class DialogRun {
 public:
  explicit DialogRun(HWND owner) : owner_(owner) {}
  std::string run(const std::function<const char*()>& open, const std::function<void(HWND)>& drive) {
    std::atomic<bool> done{false};
    std::thread driver([&] {
      HWND dialog = waitForDialog(owner_);
      found_ = dialog != nullptr;
      if (!dialog) return;
      drive(dialog);
      for (int i = 0; i < 200 && !done; ++i) Sleep(50);
      if (!done && IsWindow(dialog)) press(dialog, IDCANCEL);
    });
    const char* result = open();
    done = true;
    driver.join();
    return result ? result : "<null>";
  }
  bool found() const { return found_; }

 private:
  HWND owner_;
  std::atomic<bool> found_{false};
};

class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryA(MAX_PATH, cwd);
    owner = CreateWindowExA(0, "STATIC", "Orivel owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, owner);
    folder = dir.file("表示");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((folder + "\\ソース").c_str(), nullptr));
    dir.write("表示\\a.tex", "a");
    dir.write("表示\\b.bib", "b");
  }
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    // The open dialog moves the current directory into the folder it showed, which goes with
    // the temporary folder.
    SetCurrentDirectoryA(cwd);
  }
  const char* lastError() { return dll.fn<const char*()>("GETLASTERROR")(); }
  int ownerHandle() const { return static_cast<int>(reinterpret_cast<INT_PTR>(owner)); }

  Dll dll{zentrelPath()};
  TempDir dir;
  std::string folder;
  HWND owner = nullptr;
  char cwd[MAX_PATH] = {};
};

TEST_F(Dialogs, OpenFileDialogShowsTitleFolderAndFilterAndReturnsThePick) {
  struct Seen {
    std::string title, folder;
    std::vector<std::string> types;
  } seen;
  DialogRun run(owner);
  const std::string chosen = run.run(
      [&] {
        return dll.fn<FileDialogFn>("FILE_OPENFILEDIALOG")(ownerHandle(), "ファイルを開く", "TeX (*.tex)|*.tex|BibTeX (*.bib)|*.bib|",
                                                           folder.c_str());
      },
      [&](HWND dialog) {
        seen.title = windowText(dialog);
        char path[MAX_PATH * 2] = {};
        SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof path, reinterpret_cast<LPARAM>(path));
        seen.folder = path;
        HWND types = GetDlgItem(dialog, cmb1);
        const int count = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
          char item[256] = {};
          if (SendMessageA(types, CB_GETLBTEXTLEN, i, 0) < 255) SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
          seen.types.push_back(item);
        }
        HWND name = GetDlgItem(dialog, edt1);
        if (!name) name = GetDlgItem(dialog, cmb13);
        SetWindowTextA(name, "a.tex");
        press(dialog, IDOK);
      });
  ASSERT_TRUE(run.found());
  EXPECT_EQ("ファイルを開く", seen.title);
  EXPECT_EQ(0, lstrcmpiA(folder.c_str(), seen.folder.c_str())) << seen.folder;
  EXPECT_EQ((std::vector<std::string>{"TeX (*.tex)", "BibTeX (*.bib)"}), seen.types);
  EXPECT_EQ(0, lstrcmpiA((folder + "\\a.tex").c_str(), chosen.c_str())) << chosen;
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, OpenFileDialogCancelled) {
  DialogRun run(owner);
  const std::string chosen = run.run(
      [&] { return dll.fn<FileDialogFn>("FILE_OPENFILEDIALOG")(ownerHandle(), "開く", "*.*|*.*|", folder.c_str()); },
      [&](HWND dialog) { press(dialog, IDCANCEL); });
  ASSERT_TRUE(run.found());
  EXPECT_EQ("", chosen);

  EXPECT_STREQ("", dll.fn<FileDialogFn>("FILE_OPENFILEDIALOG")(ownerHandle(), "開く", nullptr, folder.c_str()));
  EXPECT_STREQ(kBadPointer, lastError());
}

// Wine's folder dialog now and then leaves the initial folder unselected when it comes right
// after open dialogs in the same process (its walk down the tree to the folder gives up); one
// more opening tells that apart from a fault of the export.
constexpr int kFolderDialogAttempts = 2;

TEST_F(Dialogs, FolderDialogStartsAtTheFolderAndReturnsThePick) {
  struct Seen {
    bool titleShown = false;
    std::string selected, picked;
  } seen;
  std::string chosen;
  for (int attempt = 0; attempt < kFolderDialogAttempts; ++attempt) {
    seen = Seen{};
    DialogRun run(owner);
    chosen = run.run(
        [&] { return dll.fn<DirDialogFn>("FILE_OPENDIRDIALOG")(ownerHandle(), "フォルダの選択：表示", folder.c_str()); },
        [&](HWND dialog) {
          seen.titleShown = findChild(dialog, "", "フォルダの選択：表示") != nullptr;
          HWND tree = findChild(dialog, WC_TREEVIEWA);
          const HTREEITEM selected = tree ? waitForSelection(tree, "表示") : nullptr;
          if (!selected) {
            press(dialog, IDCANCEL);
            return;
          }
          seen.selected = itemText(tree, selected);
          // Pick its subfolder in the tree.
          SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(selected));
          const auto child =
              reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(selected)));
          if (!child) return;
          SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
          seen.picked = itemText(tree, child);
          press(dialog, IDOK);
        });
    ASSERT_TRUE(run.found());
    if (!seen.selected.empty()) break;
  }
  EXPECT_TRUE(seen.titleShown);
  EXPECT_EQ("表示", seen.selected);
  EXPECT_EQ("ソース", seen.picked);
  EXPECT_EQ(0, lstrcmpiA((folder + "\\ソース").c_str(), chosen.c_str())) << chosen;
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, FolderDialogOkKeepsTheInitialFolderAndCancelGivesNothing) {
  std::string chosen;
  for (int attempt = 0; attempt < kFolderDialogAttempts; ++attempt) {
    bool selected = false;
    DialogRun ok(owner);
    chosen = ok.run(
        [&] { return dll.fn<DirDialogFn>("FILE_OPENDIRDIALOG")(ownerHandle(), "選択", folder.c_str()); },
        [&](HWND dialog) {
          HWND tree = findChild(dialog, WC_TREEVIEWA);
          selected = tree && waitForSelection(tree, "表示");
          press(dialog, selected ? IDOK : IDCANCEL);
        });
    ASSERT_TRUE(ok.found());
    if (selected) break;
  }
  EXPECT_EQ(0, lstrcmpiA(folder.c_str(), chosen.c_str())) << chosen;

  DialogRun cancel(owner);
  const std::string none = cancel.run(
      [&] { return dll.fn<DirDialogFn>("FILE_OPENDIRDIALOG")(ownerHandle(), "選択", folder.c_str()); },
      [&](HWND dialog) { press(dialog, IDCANCEL); });
  ASSERT_TRUE(cancel.found());
  EXPECT_EQ("", none);

  EXPECT_STREQ("", dll.fn<DirDialogFn>("FILE_OPENDIRDIALOG")(ownerHandle(), nullptr, folder.c_str()));
  EXPECT_STREQ(kBadPointer, lastError());
}

}  // namespace

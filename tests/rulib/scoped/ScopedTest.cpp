// The scoped owners close what they hold exactly once: at scope end, on reset, when another owner
// is moved onto them; never after release(). Whether a handle is gone is asked of the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "rulib/Scoped.h"
#include "support/TestPaths.h"

namespace {

using namespace rulib;

// GetHandleInformation fails for a value that is not an open handle of this process, which is how
// a closed handle is told.
bool handleOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

// GetObjectType returns 0 once the GDI object is deleted.
bool gdiAlive(HGDIOBJ object) { return GetObjectType(object) != 0; }

// An unnamed, manual-reset, unsignaled event: any open kernel handle serves.
HANDLE newEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

TEST(ScopedHandle, ClosesAtScopeEndOnResetAndOnMoveOnto) {
  HANDLE first = newEvent(), second = newEvent(), third = newEvent();
  ASSERT_TRUE(first && second && third);
  {
    ScopedHandle a(first);
    EXPECT_TRUE(a);
    EXPECT_EQ(first, a.get());
    ScopedHandle b(std::move(a));  // a gives up, b holds
    EXPECT_FALSE(a);
    EXPECT_TRUE(handleOpen(first));
    b = ScopedHandle(second);  // first goes now
    EXPECT_FALSE(handleOpen(first));
    EXPECT_TRUE(handleOpen(second));
    // reset closes the handle held and takes the new one.
    b.reset(third);
    EXPECT_FALSE(handleOpen(second));
    EXPECT_TRUE(handleOpen(third));
  }
  // Leaving the scope closes the one handle still held.
  EXPECT_FALSE(handleOpen(third));
}

TEST(ScopedHandle, ReleaseKeepsTheHandleOpen) {
  HANDLE h = newEvent();
  {
    ScopedHandle a(h);
    // release hands the handle out and empties the owner, so nothing closes it; the test closes it
    // itself.
    EXPECT_EQ(h, a.release());
    EXPECT_FALSE(a);
  }
  EXPECT_TRUE(handleOpen(h));
  EXPECT_TRUE(CloseHandle(h));
}

TEST(ScopedHandle, FailureValuesHoldNothing) {
  // CreateFile fails with INVALID_HANDLE_VALUE, CreateEvent with null: neither is a handle.
  orivel::test::TempDir dir;
  // The path lies in a folder that does not exist, so CreateFileA fails.
  ScopedHandle missing(CreateFileA(dir.file("none\\x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(INVALID_HANDLE_VALUE, missing.get());
  EXPECT_FALSE(missing);
  // Closing an owner that holds nothing reports success.
  EXPECT_TRUE(missing.close());
  // A default-made owner holds nothing.
  EXPECT_FALSE(ScopedHandle());
}

TEST(ScopedHandle, CloseSaysWhetherClosingWorked) {
  ScopedHandle a(newEvent());
  const HANDLE h = a.get();
  EXPECT_TRUE(a.close());
  EXPECT_FALSE(a);
  EXPECT_FALSE(handleOpen(h));
  EXPECT_TRUE(a.close());  // nothing held: nothing to fail
}

TEST(ScopedFind, EndsTheSearch) {
  orivel::test::TempDir dir;
  dir.write("a.txt", "a");
  dir.write("b.txt", "b");
  WIN32_FIND_DATAA data;
  HANDLE h;
  {
    const ScopedFind find(FindFirstFileA((dir.path() + "\\*.txt").c_str(), &data));
    ASSERT_TRUE(find);
    h = find.get();
    EXPECT_TRUE(FindNextFileA(h, &data));
  }
  // After the scope the search is ended, so FindNextFileA on its handle fails.
  EXPECT_FALSE(FindNextFileA(h, &data));
  // No match gives INVALID_HANDLE_VALUE, which the owner counts as holding nothing.
  const ScopedFind none(FindFirstFileA((dir.path() + "\\*.none").c_str(), &data));
  EXPECT_FALSE(none);
}

TEST(ScopedKey, ClosesTheKey) {
  const char* const name = "Software\\OrivelScopedTest";
  HKEY raw = nullptr;
  {
    ScopedKey key;
    // put() gives RegCreateKeyExA the address to store the new key in.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             key.put(), nullptr));
    raw = key.get();
    const DWORD value = 7;
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExA(raw, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
  }
  DWORD got = 0, size = sizeof got;
  // The key was closed at scope end, so reading through the old value fails.
  EXPECT_NE(ERROR_SUCCESS, RegQueryValueExA(raw, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size));
  // Removes the test key from the current user's registry.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, name));
}

TEST(ScopedGdi, DeletesFontsAndMemoryDCs) {
  HFONT raw = nullptr;
  HDC rawDC = nullptr;
  {
    const ScopedFont font(CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
    const MemoryDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(font && dc);
    raw = font.get();
    rawDC = dc.get();
    EXPECT_TRUE(gdiAlive(raw));
    // OBJ_MEMDC confirms a memory DC and not a window DC.
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(rawDC));
  }
  EXPECT_FALSE(gdiAlive(raw));
  EXPECT_FALSE(gdiAlive(rawDC));
}

TEST(SelectedObject, PutsTheReplacedObjectBack) {
  const MemoryDC dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  const ScopedFont a(CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
  const ScopedFont b(CreateFontA(20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
  const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_FONT);
  {
    SelectedObject first(dc.get(), a.get());
    // get() holds the object the select replaced, here the DC's original font.
    EXPECT_EQ(original, first.get());
    EXPECT_EQ(a.get(), GetCurrentObject(dc.get(), OBJ_FONT));
    {
      const SelectedObject second(dc.get(), b.get());
      EXPECT_EQ(b.get(), GetCurrentObject(dc.get(), OBJ_FONT));
    }
    // The inner owner put a back when it went.
    EXPECT_EQ(a.get(), GetCurrentObject(dc.get(), OBJ_FONT));
    // Moved: the original comes back once, when the new owner goes.
    SelectedObject moved(std::move(first));
    EXPECT_FALSE(first);
    // The move itself puts nothing back; a stays selected.
    EXPECT_EQ(a.get(), GetCurrentObject(dc.get(), OBJ_FONT));
  }
  // Only moved, on going, put the original back; the emptied first did nothing.
  EXPECT_EQ(original, GetCurrentObject(dc.get(), OBJ_FONT));
  // Nothing selected: nothing to put back.
  const SelectedObject none(dc.get(), nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(original, GetCurrentObject(dc.get(), OBJ_FONT));
}

TEST(WindowDC, GivesTheDCBackOnce) {
  const HWND desktop = GetDesktopWindow();
  WindowDC dc(desktop);
  ASSERT_TRUE(dc);
  EXPECT_EQ(desktop, dc.window());
  WindowDC moved(std::move(dc));
  EXPECT_FALSE(dc);
  ASSERT_TRUE(moved);
  const HDC raw = moved.release();
  EXPECT_FALSE(moved);
  // After release the owner gives nothing back, so the DC is still out and ReleaseDC here returns
  // 1.
  EXPECT_EQ(1, ReleaseDC(desktop, raw));
}

TEST(ScopedModule, UnloadsTheLibrary) {
  const char* const name = "cabinet.dll";
  // If anything else in the process held cabinet.dll, the unload would not show after the owner
  // frees it.
  ASSERT_EQ(nullptr, GetModuleHandleA(name)) << "the test needs a library nothing else loads";
  {
    const ScopedModule module(LoadLibraryA(name));
    ASSERT_TRUE(module);
    EXPECT_EQ(module.get(), GetModuleHandleA(name));
  }
  EXPECT_EQ(nullptr, GetModuleHandleA(name));
}

TEST(ScopedFile, CloseFlushesAndEmpties) {
  orivel::test::TempDir dir;
  const std::string path = dir.file("f.txt");
  {
    ScopedFile file(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(file);
    ASSERT_EQ(5u, std::fwrite("hello", 1, 5, file.get()));
    // close flushes the written bytes, which the reopen below reads back.
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file);
  }
  ScopedFile in(std::fopen(path.c_str(), "rb"));
  ASSERT_TRUE(in);
  // Zeroed, so the 5 bytes read are followed by a terminator for EXPECT_STREQ.
  char buffer[8] = {};
  EXPECT_EQ(5u, std::fread(buffer, 1, sizeof buffer, in.get()));
  EXPECT_STREQ("hello", buffer);
}

TEST(ScopedMenu, DestroysTheMenuWithItsSubmenus) {
  // sub is made outside the scope and never owned, so it goes only when the owned menu takes it
  // down.
  HMENU raw = nullptr, sub = CreatePopupMenu();
  {
    const ScopedMenu menu(CreatePopupMenu());
    ASSERT_TRUE(menu && sub);
    raw = menu.get();
    ASSERT_TRUE(AppendMenuA(raw, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), "sub"));
  }
  // Destroying the menu destroyed its submenu too.
  EXPECT_FALSE(IsMenu(raw));
  EXPECT_FALSE(IsMenu(sub));
}

}  // namespace

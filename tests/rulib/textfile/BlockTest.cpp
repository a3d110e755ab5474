// Where the reader's 64 KB read blocks meet, Ctrl-Z in the text-mode reader, and the ANSI forms of
// UTF-16 units that the converting readers take from the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rulib/textfile/TextFile.h"
#include "rulib/textfile/TextFileDetail.h"
#include "support/TestPaths.h"
#include "tests/rulib/textfile/ReadHelpers.h"

namespace {

using orivel::test::TempDir;
using rulib::TextFile;
using textfile_test::ansi;
using textfile_test::join;
using textfile_test::readAll;
using textfile_test::readerName;
using textfile_test::utf16;

constexpr std::size_t kBlock = 65536;
constexpr int kSize = 4095;

// A character or a line end that starts `before` bytes ahead of the first block's end, after a
// line of filler from the head on; lines and blocks must give the same text as anywhere else.
TEST(TextFileBlocks, CharactersAndLineEndsAcrossTheReadBlock) {
  struct Case {
    const char* name;
    std::string head;      // decides encoding and line ends
    std::string headText;  // what the head gives
    std::string across;    // what lies across the border
    std::string acrossText;
    std::string tail;
    std::string tailText;
    int code;
    const char* reader;
    bool wide;  // UTF-16: the filler is of units
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::wstring smile = L"\U0001F600";
  const std::vector<Case> cases = {
      {"text mode, CR LF", "", "", "\r\n", "\n", "b\r\n", "b\n", 932, "rDirect", false},
      {"text mode, lone CR", "", "", "\r", "\r", "b\r\n", "b\n", 932, "rDirect", false},
      {"text mode, double-byte", "", "", "日", "日", "\r\n", "\n", 932, "rDirect", false},
      {"byte reader, CR LF", "\r\r\r", "\n\n\n", "\r\n", "\n", "b\r", "b\n", 932, "rSJIS", false},
      {"byte reader, double-byte", "\r\r\r", "\n\n\n", "日", "日", "\r", "\n", 932, "rSJIS", false},
      {"EUC-JP, double-byte", "\xA4\xA2\n", "あ\n", "\xC6\xFC", "日", "\n", "\n", TextFile::kEUCJP, "rEUC", false},
      {"EUC-JP, CR LF", "\xA4\xA2\n", "あ\n", "\r\n", "\n", "b\n", "b\n", TextFile::kEUCJP, "rEUC", false},
      {"UTF-8, three bytes", bom, "", u8"日", "日", "\n", "\n", TextFile::kUTF8BOM, "rUTF7_8", false},
      {"UTF-8, CR LF", bom, "", "\r\n", "\n", "b", "b", TextFile::kUTF8BOM, "rUTF7_8", false},
      {"UTF-16, surrogate pair", "\xFF\xFE", "", utf16(smile, false, false), ansi(smile), utf16(L"\r\n", false, false),
       "\n", TextFile::kUTF16LE, "rUTF16", true},
      {"UTF-16, CR LF", "\xFF\xFE", "", utf16(L"\r\n", false, false), "\n", utf16(L"b", false, false), "b",
       TextFile::kUTF16LE, "rUTF16", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    for (const std::size_t before : {1u, 2u, 3u}) {
      if (c.wide && before != 2) continue;  // units lie on even offsets
      const std::size_t filler = kBlock - before - c.head.size();
      const std::string fill = c.wide ? utf16(std::wstring(filler / 2, L'a'), false, false) : std::string(filler, 'a');
      const std::string path = dir.write("border.txt", c.head + fill + c.across + c.tail);
      const std::string expected = c.headText + std::string(c.wide ? filler / 2 : filler, 'a') + c.acrossText + c.tailText;
      for (const int size : {kSize, 200000}) {
        for (const bool block : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(before) + " before the border" +
                       (block ? ", blocks of " : ", lines of ") + std::to_string(size));
          TextFile file;
          ASSERT_TRUE(file.open(path.c_str()));
          EXPECT_EQ(c.code, file.code());
          EXPECT_EQ(c.reader, readerName(file));
          const std::string text = join(readAll(file, size, block));
          EXPECT_EQ(expected.size(), text.size());
          EXPECT_TRUE(expected == text);
        }
      }
    }
  }
}

// Text mode ends the text at Ctrl-Z, also past the first block; to the byte reader it is a byte.
TEST(TextFileRead, CtrlZEndsTheTextModeReadersText) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reader;
    std::vector<std::string> lines;
    std::string blockText;
  };
  const std::string longLine(70000, 'x');
  const std::vector<Case> cases = {
      {"text mode", "ab\r\ncd\x1A" "ef\r\n", "rDirect", {"ab\n", "cd"}, "ab\ncd"},
      {"text mode, at a line start", "ab\r\n\x1A\r\ncd\r\n", "rDirect", {"ab\n"}, "ab\n"},
      {"text mode, after the first block", longLine + "\r\n\x1Ayz\r\n", "rDirect", {}, longLine + "\n"},
      {"byte reader", "\r\r\ra\x1A" "b\r", "rSJIS", {"\n", "\n", "\n", "a\x1A" "b\n"}, "\n\n\na\x1A" "b\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("ctrlz.txt", c.bytes);
    TextFile lines;
    ASSERT_TRUE(lines.open(path.c_str()));
    EXPECT_EQ(c.reader, readerName(lines));
    const std::vector<std::string> got = readAll(lines, kSize, false);
    if (!c.lines.empty()) {
      EXPECT_EQ(c.lines, got);
    }
    EXPECT_EQ(c.blockText, join(got));
    TextFile blocks;
    ASSERT_TRUE(blocks.open(path.c_str()));
    EXPECT_EQ(c.blockText, join(readAll(blocks, 100000, true)));
  }
}

// Every unit but the surrogates, against the system's conversion of the unit alone.
TEST(TextFileDetail, UnitFormsAreTheSystemsOwn) {
  int mismatches = 0;
  for (unsigned u = 0; u <= 0xFFFF && mismatches < 5; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const wchar_t w = static_cast<wchar_t>(u);
    char expected[8] = {};
    const int n = WideCharToMultiByte(CP_ACP, 0, &w, 1, expected, sizeof expected, nullptr, nullptr);
    const auto first = static_cast<unsigned char>(expected[0]);
    const int want = (n == 1 || (n == 2 && first >= 0x81 && first != 0xFF)) ? n : 0;
    char form[2] = {};
    const int got = rulib::textfile_detail::UnitForms::put(u, form);
    if (got != want || (got > 0 && std::string(form, got) != std::string(expected, got))) {
      ADD_FAILURE() << "unit " << std::hex << u << ": " << got << " bytes, the system " << n;
      ++mismatches;
    }
  }
}

}  // namespace

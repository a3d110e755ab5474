// The parts of tarnello that need no other process: reading log lines, building the report,
// the log path of a document and the cutting of texts into chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestPaths.h"
#include "tarnello/LogReport.h"
#include "tarnello/Shared.h"
#include "tarnello/Writer.h"

using namespace tarnello;

namespace {

// Feeds a text to LogLines in pieces of `step` bytes.
LogLines linesOf(const std::string& text, std::size_t step) {
  // The read position sits behind a shared_ptr because the lambda is not mutable, so its own
  // captures are const. It also lets every copy of the reader share one position.
  auto at = std::make_shared<std::size_t>(0);
  return LogLines([text, step, at](char* buffer, std::size_t size) -> std::size_t {
    // Each read gives at most `step` bytes and at most what the buffer holds. Once the text is
    // used up it gives 0.
    std::size_t n = std::min({step, size, text.size() - *at});
    text.copy(buffer, n, *at);
    *at += n;
    return n;
  });
}

std::vector<std::string> allLines(const std::string& text, std::size_t step) {
  LogLines lines = linesOf(text, step);
  std::vector<std::string> result;
  for (std::string line; lines.next(line);) result.push_back(line);
  return result;
}

// Takes the array length minus its terminating NUL, so embedded NULs stay: bytes("ab\0c") is 4
// bytes, where std::string("ab\0c") would stop at 2.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::string report(const std::string& log) {
  LogLines lines = linesOf(log, 4096);
  return reportFromLog(lines);
}

}  // namespace

TEST(LogLines, LineEndsNulBytesAndLongLines) {
  // A line of 1500 bytes is over the limit, so LogLines keeps its first kMaxLineBytes bytes and
  // drops the rest up to the line end.
  const std::string longLine(1500, 'x');
  // 表 is 0x95 0x5C: a cut after 1021 bytes must not leave its lead byte alone.
  const std::string dbcs = std::string(1021, 'y') + "\x95\x5C" + "zz";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF and CR LF end lines", "a\nb\r\nc", {"a", "b", "c"}},
      {"a lone CR stays", "a\rb\n", {"a\rb"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"NUL bytes go", bytes("ab\0c\n\0\0\0\n"), {"abc", ""}},
      {"only NUL bytes", std::string(5000, '\0'), {""}},
      {"a long line is cut, its rest is no line", longLine + "\nnext:1:", {longLine.substr(0, kMaxLineBytes), "next:1:"}},
      {"the cut keeps double-byte characters whole", dbcs + "\n", {std::string(1021, 'y')}},
      {"exactly the limit", std::string(kMaxLineBytes, 'q') + "\r\n", {std::string(kMaxLineBytes, 'q')}},
  };
  for (const Case& c : cases) {
    // Reading 1 byte at a time splits every CR LF and double-byte pair across reads, 3 bytes
    // splits them at other places, and 16384 reads everything at once. All three must give the
    // same lines.
    for (std::size_t step : {1u, 3u, 16384u}) {
      EXPECT_EQ(c.lines, allLines(c.text, step)) << c.name << ", read in pieces of " << step;
    }
  }
}

TEST(Report, FileLineErrorMessages) {
  struct Case {
    const char* name;
    std::string log;
    std::string report;
  } cases[] = {
      {"message, context and continuation",
       "(./main.tex\n./main.tex:12: Undefined control sequence.\nl.12 \\foo\n          bar\nmore\n",
       "./main.tex(12): Undefined control sequence.\nl.12 \\foo\n          bar\n"},
      {"a blank continuation is dropped", "./a.tex:3: Bad.\nl.3 x\n     \n./a.tex:4: Worse.\n",
       "./a.tex(3): Bad.\nl.3 x\n./a.tex(4): Worse.\n"},
      {"a drive letter is no message", "C:\\doc\\main.tex:12: Undefined control sequence.\n", ""},
      {"two messages in a row: the second is taken as the context line and dropped",
       "./a.tex:1: First.\n./a.tex:2: Second.\n./a.tex:3: Third.\n", "./a.tex(1): First.\n./a.tex(3): Third.\n"},
      {"an l. line is never a message", "l.5 x:12: y\n", ""},
      {"l. without a space is no context", "./a.tex:5: E.\nl.5\nnext:6: F.\n", "./a.tex(5): E.\nnext(6): F.\n"},
      {"no digits, or no second colon", "a.tex:: x\na.tex:12 x\na.tex:1x: y\nab:12", ""},
      {"an empty message", "a.tex:7:\n", "a.tex(7):\n"},
      {"CR LF log", "./b.tex:2: Oops.\r\nl.2 \\bar\r\n  x\r\n", "./b.tex(2): Oops.\nl.2 \\bar\n  x\n"},
      {"double-byte file name", "./\x95\x5C\x8E\xA6.tex:9: Undefined.\n", "./\x95\x5C\x8E\xA6.tex(9): Undefined.\n"},
      {"NUL bytes inside the line", bytes("./c.tex:\0" "4: Bad\0.\n"), "./c.tex(4): Bad.\n"},
      {"no message at all", "This is pdfTeX\nOutput written on main.pdf (1 page).\n", ""},
      {"the last line has no line end", "x.tex:1: End", "x.tex(1): End\n"},
  };
  // Each log goes through the report builder with 4096-byte reads, and the whole report text is
  // compared.
  for (const Case& c : cases) EXPECT_EQ(c.report, report(c.log)) << c.name;
}

TEST(Report, LongLinesAreNotReadAsMessages) {
  // The 1100-byte line's rest would look like a message if it became a line of its own.
  const std::string log = std::string(1100 - 13, 'x') + "./d.tex:8: no\n./d.tex:9: yes\n";
  EXPECT_EQ("./d.tex(9): yes\n", report(log));
  // A message longer than a line keeps its first kMaxLineBytes bytes.
  const std::string message = "./e.tex:1:" + std::string(2000, 'm');
  // "./e.tex:1:" is 10 bytes, so the cut line holds kMaxLineBytes-10 m's. The report rewrites the
  // prefix as "./e.tex(1):".
  EXPECT_EQ("./e.tex(1):" + std::string(kMaxLineBytes - 10, 'm') + "\n", report(message + "\n"));
}

TEST(Report, MissingLogFile) {
  // The directory and everything written into it is removed when the test ends.
  orivel::test::TempDir dir;
  EXPECT_EQ("", reportFromLogFile(dir.file("none.log")));
  // A folder path must also give an empty report instead of failing.
  EXPECT_EQ("", reportFromLogFile(dir.path()));  // a folder
  const std::string log = dir.write("x.log", "./x.tex:3: Here.\n");
  EXPECT_EQ("./x.tex(3): Here.\n", reportFromLogFile(log));
}

TEST(Report, LogPathOfTheDocument) {
  struct Case {
    const char* document;
    const char* log;
  } cases[] = {
      {"main.tex", "main.log"},
      {"C:\\doc\\main.pdf", "C:\\doc\\main.log"},
      {"main", "main.log"},
      {"dir.v2\\main", "dir.v2\\main.log"},
      {"out.d/main", "out.d/main.log"},
      {"\"out/\"\"main\"", "out/main.log"},  // latexmk's %Z%R
      {"a.b.tex", "a.b.log"},
      {"\"C:\\my doc\\main.tex\"", "C:\\my doc\\main.log"},
      {"  \"main.dvi\"  ", "main.log"},
      {"\x95\x5C\x8E\xA6\\\x83\x5C\x81\x5B\x83\x58.tex", "\x95\x5C\x8E\xA6\\\x83\x5C\x81\x5B\x83\x58.log"},
      {"", ".log"},
      {nullptr, ".log"},
  };
  // A null document is printed as "null" in the failure message, because streaming a null char
  // pointer is not allowed.
  for (const Case& c : cases) EXPECT_EQ(c.log, logPathFor(c.document)) << (c.document ? c.document : "null");
}

TEST(Chunks, LineEndsAndBoundaries) {
  std::string text3000;
  // Builds 3000 bytes of a to z repeated, with no line ends, so only the size limit cuts the
  // chunks.
  for (int i = 0; text3000.size() < 3000; ++i) text3000 += static_cast<char>('a' + i % 26);
  const std::string kanji = "\x95\x5C";  // 表
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> sizes;
    // sizes lists the expected length of each chunk in order, and joined is the expected
    // concatenation after line ends are rewritten.
    std::string joined;
  } cases[] = {
      {"empty text: one empty chunk", "", {0}, ""},
      {"line ends become CR LF", "a\rb\nc\r\nd\n\re", {15}, "a\r\nb\r\nc\r\nd\r\n\r\ne"},
      {"3000 bytes in three chunks", text3000, {1021, 1021, 958}, text3000},
      {"exactly one chunk: no empty one after it", std::string(1021, 'q'), {1021}, std::string(1021, 'q')},
      {"a CR LF ends the chunk whole", std::string(1020, 'q') + "\r\nz", {1022, 1}, std::string(1020, 'q') + "\r\nz"},
      {"a double-byte character stays whole", std::string(1020, 'q') + kanji + "z", {1022, 1},
       std::string(1020, 'q') + kanji + "z"},
      {"a lead byte before a line end is a byte of its own", "\x95\n", {3}, "\x95\r\n"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> chunks = chunksOf(c.text);
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const std::string& chunk : chunks) {
      sizes.push_back(chunk.size());
      joined += chunk;
      // Every chunk plus one more byte must fit in kTextCapacity - 1. A CR LF or a double-byte
      // character kept whole can push a chunk from 1021 to 1022 bytes, and text of nothing but
      // line ends is the worst case for this.
      EXPECT_LE(chunk.size() + 1, kTextCapacity - 1) << c.name;
    }
    EXPECT_EQ(c.sizes, sizes) << c.name;
    // Joining the chunks must give back the text with only its line ends rewritten, so no byte is
    // lost or doubled at a cut.
    EXPECT_EQ(c.joined, joined) << c.name;
  }
  // Line ends only: the worst growth.
  for (const std::string& chunk : chunksOf(std::string(5000, '\n'))) EXPECT_LE(chunk.size(), 1022u);
}

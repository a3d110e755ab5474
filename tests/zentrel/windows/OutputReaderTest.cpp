// The child output decoders on chosen chunks: line ends across chunk borders, characters split
// between reads in every encoding, what is held back when the child ends, NUL bytes and long
// lines. Each case feeds its chunks one read at a time, as the pipe would give them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zentrel/windows/OutputReader.h"

using namespace zentrel::output;

namespace {

struct Delivery {
  std::string bytes;
  std::string ansi;
  std::wstring wide;
};

// Gives one queued chunk per read.
class ChunkSource : public ByteSource {
 public:
  explicit ChunkSource(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  std::size_t read(char* buffer, std::size_t max) override {
    if (next_ >= chunks_.size()) return 0;
    std::string& chunk = chunks_[next_];
    const std::size_t n = std::min(max, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    chunk.erase(0, n);
    if (chunk.empty()) ++next_;
    return n;
  }
  bool done() const { return next_ >= chunks_.size(); }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

struct Decoded {
  std::vector<Delivery> deliveries;
  Delivery all() const {
    Delivery d;
    for (const Delivery& x : deliveries) {
      d.bytes += x.bytes;
      d.ansi += x.ansi;
      d.wide += x.wide;
    }
    return d;
  }
};

Decoded decode(int code, std::vector<std::string> chunks, bool flush) {
  Decoded run;
  auto reader = makeReader(code, [&run](const char* bytes, std::size_t n, const char* ansi,
                                        const wchar_t* wide) {
    run.deliveries.push_back({std::string(bytes, n), ansi, wide});
  });
  ChunkSource source(std::move(chunks));
  while (!source.done()) reader->Read(source);
  EXPECT_EQ(reader->Read(source), 0u);
  if (flush) reader->Flush();
  return run;
}

std::string bytes(const char* data, std::size_t n) { return std::string(data, n); }

struct Case {
  const char* name;
  int code;
  std::vector<std::string> chunks;
  bool flush;
  std::string log;      // normalised bytes in the child's encoding
  std::wstring wide;    // what the box shows
  std::string ansi;     // code page 932 (narrow literals are compiled to it)
};

TEST(OutputReader, DecodesEveryCodeAcrossChunkBorders) {
  const std::vector<Case> cases = {
      {"sjis CR | LF gives one LF", 0, {"ab\r", "\ncd"}, false, "ab\ncd", L"ab\ncd", "ab\ncd"},
      {"sjis lone CR and CR LF", 0, {"a\rb\r\nc\n"}, false, "a\nb\nc\n", L"a\nb\nc\n", "a\nb\nc\n"},
      {"sjis lead byte | trail byte", 0, {"x\x82", "\xa0y"}, false, "x\x82\xa0y", L"xあy", "xあy"},
      {"sjis trail byte 0x5C is not split off", 0, {"\x95", "\x5c\r\n"}, false, "\x95\x5c\n",
       L"表\n", "表\n"},
      {"utf-8 character split in two", 6, {"a\xe3\x81", "\x82z"}, false, "a\xe3\x81\x82z",
       L"aあz", "aあz"},
      {"utf-8 four bytes in three reads", 6, {"\xf0\x9f", "\x98", "\x80!"}, false,
       "\xf0\x9f\x98\x80!", L"\U0001F600!", ""},
      {"utf-8 CR | LF", 6, {"\xe3\x81\x82\r", "\n"}, false, "\xe3\x81\x82\n", L"あ\n", "あ\n"},
      {"utf-16le odd byte held back", 2, {bytes("\x42\x30\x44", 3), bytes("\x30\x0d\x00", 3)}, false,
       bytes("\x42\x30\x44\x30", 4), L"あい", "あい"},
      {"utf-16le CR | LF", 2, {bytes("a\0\r\0", 4), bytes("\n\0b\0", 4)}, false,
       bytes("a\0\n\0b\0", 6), L"a\nb", "a\nb"},
      {"utf-16be with CR LF", 7, {bytes("\0a\0\r\0\n\x30\x42", 8)}, false,
       bytes("\0a\0\n\x30\x42", 6), L"a\nあ", "a\nあ"},
      {"utf-16be odd split and lone CR", 7, {bytes("\0a\0", 3), bytes("\r\0b", 3)}, false,
       bytes("\0a\0\n\0b", 6), L"a\nb", "a\nb"},
      {"utf-7 run whole", 5, {"+MEIwRA-"}, false, "+MEIwRA-", L"あい", "あい"},
      {"utf-7 run split inside a group", 5, {"x+MEIw", "RA-y"}, false, "x+MEIwRA-y",
       L"xあいy", "xあいy"},
      {"utf-7 long run split after whole groups", 5, {"+MEIwRDBGMEgw", "SjBL-"}, false,
       "+MEIwRDBG+MEgwSjBL-", L"あいうえおか", "あいうえおか"},
      {"utf-7 plus sign split from its dash", 5, {"a+", "-b"}, false, "a+-b", L"a+b", "a+b"},
      {"euc-jp pair split", 3, {"a\xa4", "\xa2" "b\r", "\n"}, false, "a\xa4\xa2" "b\n", L"aあb\n", "aあb\n"},
      {"euc-jp half-width katakana split", 3, {"\x8e", "\xb1!"}, false, "\x8e\xb1!", L"\uff71!", "\xb1!"},
      {"euc-jp JIS X 0212 outside code page 932", 3, {"\x8f\xb0", "\xa1."}, false, "\x8f\xb0\xa1.", L"?.",
       "?."},
      {"iso-2022-jp escapes and pair split", 4, {"\x1b$", "B$\"I", "=\x1b(Bz"}, false, "\x1b$B$\"I=\x1b(Bz",
       L"あ表z", "あ表z"},
      {"iso-2022-jp line end returns to ASCII", 4, {"\x1b$B$\"\r\n$\""}, false, "\x1b$B$\"\n$\"", L"あ\n$\"",
       "あ\n$\""},
      {"held CR reaches the end", 0, {"end\r"}, true, "end\n", L"end\n", "end\n"},
      {"held lead byte reaches the end", 0, {"a\x82"}, true, "a\x82", L"", "a\x82"},
      {"incomplete utf-8 reaches the end", 6, {"a\xe3\x81"}, true, "a\xe3\x81", L"", ""},
      {"utf-16 odd last byte goes to the log only", 2, {bytes("a\0b", 3)}, true, bytes("a\0b", 3),
       L"a", "a"},
      {"NUL bytes stay in the log, leave the texts", 0, {bytes("a\0b\0", 4), "c"}, false,
       bytes("a\0b\0c", 5), L"abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Delivery d = decode(c.code, c.chunks, c.flush).all();
    EXPECT_EQ(d.bytes, c.log);
    // Some cases do not pin a text (a character outside code page 932, a sequence left
    // incomplete): the default character is the system's choice.
    if (!c.wide.empty()) {
      EXPECT_EQ(d.wide, c.wide);
    }
    if (!c.ansi.empty()) {
      EXPECT_EQ(d.ansi, c.ansi);
    }
  }
}

TEST(OutputReader, LineEndIsDeliveredWithTheChunkThatCompletesIt) {
  const Decoded run = decode(0, {"ab\r", "\ncd"}, false);
  ASSERT_EQ(run.deliveries.size(), 2u);
  EXPECT_EQ(run.deliveries[0].wide, L"ab");
  EXPECT_EQ(run.deliveries[1].wide, L"\ncd");
}

TEST(OutputReader, HeldBackUnitIsLostWithoutFlushAndKeptWithIt) {
  // Without the end-of-run call the last CR would never be shown; with it, it is.
  EXPECT_EQ(decode(0, {"last\r"}, false).all().wide, L"last");
  EXPECT_EQ(decode(0, {"last\r"}, true).all().wide, L"last\n");
  // A lone lead byte or an incomplete UTF-8 sequence at the end still shows as a character.
  EXPECT_EQ(decode(0, {"a\x82"}, true).all().wide.size(), 2u);
  EXPECT_EQ(decode(6, {"a\xe3\x81"}, true).all().wide.substr(0, 2).size(), 2u);
  // A sequence held inside the JIS conversions is settled at the end too.
  EXPECT_EQ(decode(3, {"a\xa4"}, true).all().wide, L"a?");
  EXPECT_EQ(decode(3, {"a\xa4"}, false).all().wide, L"a");
  // Nothing held back: the end-of-run call delivers nothing.
  EXPECT_EQ(decode(0, {"plain"}, true).deliveries.size(), 1u);
}

TEST(OutputReader, EveryUtf8SplitPointDecodesWhole) {
  const std::string text = "a\xe3\x81\x82\xf0\x9f\x98\x80\xc3\xa9z\r\n";
  const std::wstring expected = L"aあ\U0001F600\u00e9z\n";
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(decode(6, {text.substr(0, cut), text.substr(cut)}, true).all().wide, expected);
  }
}

TEST(OutputReader, EveryUtf7SplitPointDecodesWhole) {
  const std::string text = "a+MEIwRDBGMEgwSjBL-b+-c";
  const std::wstring expected = L"aあいうえおかb+c";
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(decode(5, {text.substr(0, cut), text.substr(cut)}, true).all().wide, expected);
  }
}

TEST(OutputReader, ReadsAtMostOneChunkAndPassesLongLinesWhole) {
  // A 1 MB line without line end, given in one piece: read in chunks of at most 4093 bytes,
  // every byte delivered, the double-byte characters never cut.
  std::string line;
  while (line.size() < (1u << 20)) line += "x\x82\xa0";
  std::vector<std::size_t> sizes;
  std::string log;
  std::wstring wide;
  auto reader = makeReader(0, [&](const char* b, std::size_t n, const char*, const wchar_t* w) {
    sizes.push_back(n);
    log.append(b, n);
    wide += w;
  });
  reader->Feed(line.data(), line.size());
  reader->Flush();
  EXPECT_EQ(log, line);
  EXPECT_EQ(wide.size(), line.size() / 3 * 2);
  for (std::size_t n : sizes) EXPECT_LE(n, Reader::kReadMax + 1);
  EXPECT_EQ(wide.find(L'\u30fb'), std::wstring::npos);
}

TEST(OutputReader, IncompleteTails) {
  struct Tail {
    const char* text;
    std::size_t utf8;
  };
  for (const Tail& t : std::vector<Tail>{{"abc", 0},
                                         {"a\xe3", 1},
                                         {"a\xe3\x81", 2},
                                         {"a\xe3\x81\x82", 0},
                                         {"\xf0\x9f\x98", 3},
                                         {"\x80\x80", 0},
                                         {"\xc3", 1},
                                         {"\xc0", 0}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(incompleteUtf8(t.text, std::strlen(t.text)), t.utf8);
  }
  std::string carry;
  EXPECT_EQ(incompleteUtf7("ab", 2, carry), 0u);
  EXPECT_EQ(incompleteUtf7("a+MEI", 5, carry), 4u);
  EXPECT_EQ(carry, "+MEI");
  EXPECT_EQ(incompleteUtf7("+MEIwRDBGM", 10, carry), 1u);
  EXPECT_EQ(carry, "+M");
  EXPECT_EQ(incompleteUtf7("+MEIwRDBG", 9, carry), 9u);  // one whole group: keep a character
  EXPECT_EQ(carry, "+MEIwRDBG");
  EXPECT_EQ(incompleteUtf7("+MEI-", 5, carry), 0u);
}

}  // namespace

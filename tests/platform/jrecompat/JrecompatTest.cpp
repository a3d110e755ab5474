// jrecompat.dll through its exports, loaded by path as zentrel loads it. Narrow literals are
// code page 932 (the texts the editor passes); records sit at odd addresses on purpose.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/jrecompat/OptionDialogIds.h"
#include "support/TestPaths.h"

using orivel::test::windowsPath;

namespace {

using VersionFn = DWORD WINAPI();
using RecordFn = BOOL WINAPI(void*);
using CompileFn = BOOL WINAPI(void*, const char*);
using MatchFn = BOOL WINAPI(void*, const char*, int);
using TagFn = int WINAPI(void*, char, int*);
using MessageFn = int WINAPI(int, int, char*, int);
using FuzzyOpenFn = BOOL WINAPI(void*, int);
using ConvertFindFn = BOOL WINAPI(void*, const char*, int);
using ConvertTargetFn = BOOL WINAPI(void*, const char*);
using PosFn = int WINAPI(void*, int);
using AreaFn = int WINAPI(void*, int, int*);
using EnvFn = void WINAPI();
using DialogFn = BOOL WINAPI(HWND, int);

// The component loaded by path, its exports by name, as zentrel loads it.
class Dll {
 public:
  // Throws if the library does not load, so a Dll never holds a null module. Because api() builds
  // its Api as a function-local static, the exception leaves that static unbuilt, and the next
  // call to api() tries the load again.
  explicit Dll(const std::string& path) : module_(LoadLibraryA(path.c_str())) {
    if (!module_) throw std::runtime_error("LoadLibrary failed: " + path);
  }
  // Copying is deleted, so each loaded module is freed exactly once, by its single owner.
  ~Dll() { FreeLibrary(module_); }
  Dll(const Dll&) = delete;
  Dll& operator=(const Dll&) = delete;
  // Looks an export up by name and throws if it is absent, so a missing entry point fails the test
  // at once instead of leaving a null pointer. The cast goes through void* to turn the generic
  // FARPROC into the requested function type.
  template <class Signature>
  Signature* fn(const char* name) const {
    FARPROC proc = GetProcAddress(module_, name);
    if (!proc) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Signature*>(reinterpret_cast<void*>(proc));
  }

 private:
  HMODULE module_;
};

// Members initialise in declaration order. dll must stay first so that every lookup below runs
// against a module that is already loaded; any missing export makes construction throw.
struct Api {
  Dll dll{windowsPath(JRECOMPAT_DLL)};
  VersionFn* version = dll.fn<VersionFn>("JreGetVersion");
  RecordFn* open = dll.fn<RecordFn>("Jre2Open");
  RecordFn* close = dll.fn<RecordFn>("Jre2Close");
  CompileFn* compile = dll.fn<CompileFn>("Jre2Compile");
  MatchFn* match = dll.fn<MatchFn>("Jre2GetMatchInfo_HmJre");
  TagFn* tag = dll.fn<TagFn>("JreGetTagPosition");
  MessageFn* message = dll.fn<MessageFn>("GetJreMessage");
  FuzzyOpenFn* fuzzyOpen = dll.fn<FuzzyOpenFn>("Fuzzy_Open");
  RecordFn* fuzzyClose = dll.fn<RecordFn>("Fuzzy_Close");
  ConvertFindFn* convertFind = dll.fn<ConvertFindFn>("Fuzzy_ConvertFindString");
  ConvertTargetFn* convertTarget = dll.fn<ConvertTargetFn>("Fuzzy_ConvertTarget");
  PosFn* findToReal = dll.fn<PosFn>("Fuzzy_FindPos2RealPos");
  AreaFn* areaToReal = dll.fn<AreaFn>("Fuzzy_FindArea2RealArea");
  PosFn* realToFind = dll.fn<PosFn>("Fuzzy_RealPos2FindPos");
  EnvFn* envChanged = dll.fn<EnvFn>("EnvChanged");
  DialogFn* optionDialog = dll.fn<DialogFn>("Fuzzy_OptionDialog");
};

// Builds one Api per process on first use. Every test shares that loaded module and whatever state
// it keeps across calls, such as the settings it read last, which is why the fuzzy tests call
// EnvChanged when they change or restore them.
Api& api() {
  static Api instance;
  return instance;
}

// Reads through memcpy because Record puts the bytes at an odd address. Dereferencing a cast
// pointer there would be a misaligned access; memcpy works at any offset.
template <class T>
T getField(const unsigned char* record, std::size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// Writes through memcpy for the same reason as getField: the record's fields are not aligned.
template <class T>
void setField(unsigned char* record, std::size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}

// A zeroed record of the given size at an odd address, with its size set.
template <int Size>
struct Record {
  // Stores Size as the int32 at offset 0. Open checks that field: the lifecycle test shows a
  // 54-byte record whose field says 53 being refused.
  Record() { setField<std::int32_t>(bytes(), 0, Size); }
  // Skips the first storage byte, so the record starts one byte past the array's alignment.
  unsigned char* bytes() { return storage + 1; }
  // Holds the record plus one byte for the odd shift, with 8 more zero bytes after its end.
  unsigned char storage[Size + 1 + 8] = {};
};

// A byte position and byte length within the text that was searched. kNone, {-1, 0}, stands for
// "no match" and "no group".
struct Found {
  int position;
  int length;
  bool operator==(const Found& o) const { return position == o.position && length == o.length; }
};

// Lets gtest print a Found in failure messages.
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << "{" << f.position << ", " << f.length << "}";
}

// A JRE2 record as zentrel drives it: Close, Open, Compile; then start at +8 and search.
class Regex {
 public:
  // Closes before opening, as the caller does. Closing the zeroed record first succeeds, as the
  // lifecycle test checks, so this order is harmless on a fresh record.
  Regex() {
    api().close(record_.bytes());
    EXPECT_TRUE(api().open(record_.bytes()));
  }
  // Delegates to the default constructor so the record is already open, then reports a failed
  // compile together with the error code the export left.
  explicit Regex(const std::string& pattern) : Regex() { EXPECT_TRUE(compile(pattern)) << pattern << " " << error(); }
  ~Regex() { api().close(record_.bytes()); }

  // Leaves a status at offset 16 that error() reads: 0 after success, the pattern's error code
  // after failure.
  bool compile(const std::string& pattern) { return api().compile(record_.bytes(), pattern.c_str()) != FALSE; }
  // Reads the int32 status at offset 16. The tests see 0 after a good compile or search, and 1
  // when a search runs with nothing compiled.
  int error() { return getField<std::int32_t>(record_.bytes(), 16); }
  // Writes the start offset into the record before every call, so each search uses exactly the
  // given start. On success the match position is read from offset 24 and its length from offset
  // 20, in that order. For example, "表示" in kSample gives {8, 4}.
  std::optional<Found> findIn(const char* text, int length, int start = 0) {
    setField<std::int32_t>(record_.bytes(), 8, start);
    if (!api().match(record_.bytes(), text, length)) return std::nullopt;
    return Found{getField<std::int32_t>(record_.bytes(), 24), getField<std::int32_t>(record_.bytes(), 20)};
  }
  // Passes the string's size, so the search ends at that length rather than at a terminator.
  std::optional<Found> find(const std::string& text, int start = 0) {
    return findIn(text.data(), static_cast<int>(text.size()), start);
  }
  // Seeds the length with 12345 so that an untouched value would show up in a failure. The
  // expected {-1, 0} for absent groups shows the export also writes 0 there.
  Found tag(char t) {
    int length = 12345;
    const int position = api().tag(record_.bytes(), t, &length);
    return Found{position, length};
  }
  unsigned char* record() { return record_.bytes(); }

 private:
  // 54 bytes is the size Open accepts; the lifecycle test shows 53 being refused.
  Record<54> record_;
};

// The result for no match and for a group that did not take part.
constexpr Found kNone{-1, 0};

TEST(JreExports, VersionAndRecordsLifecycle) {
  // The value must equal 0x0190, which is 400 and so also satisfies the lower bound on its low
  // word.
  const DWORD v = api().version();
  EXPECT_GE(v & 0xFFFF, 369u);
  EXPECT_EQ(0x0190u, v);

  Record<54> r;
  unsigned char* rec = r.bytes();
  // Compiling into a record that was never opened fails, but still writes status 1 at offset 16.
  EXPECT_FALSE(api().compile(rec, "a")) << "never opened";
  EXPECT_EQ(1, getField<std::int32_t>(rec, 16));
  // This success is what lets Regex and Fuzzy always close before they open.
  EXPECT_TRUE(api().close(rec)) << "closing a zeroed record";
  EXPECT_TRUE(api().open(rec));
  EXPECT_FALSE(api().match(rec, "a", 1)) << "nothing compiled";
  EXPECT_EQ(1, getField<std::int32_t>(rec, 16));
  EXPECT_TRUE(api().compile(rec, "a"));
  EXPECT_EQ(0, getField<std::int32_t>(rec, 16));
  EXPECT_TRUE(api().match(rec, "a", 1));
  EXPECT_TRUE(api().close(rec));
  // Closing is repeatable. Afterwards searches fail, and tag returns -1 without touching a null
  // length pointer.
  EXPECT_TRUE(api().close(rec)) << "closing twice";
  EXPECT_FALSE(api().match(rec, "a", 1));
  EXPECT_EQ(-1, api().tag(rec, '0', nullptr));

  // A stale state pointer (a closed record's copy) and garbage are never followed.
  Record<54> copy;
  // Copies the bytes of an open record, then closes the original, so the copy's state pointer at
  // offset 32 refers to state that has been released.
  EXPECT_TRUE(api().open(rec));
  std::memcpy(copy.bytes(), rec, 54);
  EXPECT_TRUE(api().close(rec));
  EXPECT_FALSE(api().compile(copy.bytes(), "a"));
  // Overwrites all 8 bytes of the pointer at offset 32 with an arbitrary value; compile must still
  // refuse the record.
  setField<std::uint64_t>(copy.bytes(), 32, 0x1234567890ABCDEFull);
  EXPECT_FALSE(api().compile(copy.bytes(), "a"));
  // Closing the corrupted copy still reports success.
  EXPECT_TRUE(api().close(copy.bytes()));

  // Each export refuses a null record.
  EXPECT_FALSE(api().open(nullptr));
  EXPECT_FALSE(api().close(nullptr));
  EXPECT_FALSE(api().compile(nullptr, "a"));
  EXPECT_FALSE(api().match(nullptr, "a", 1));
  EXPECT_EQ(-1, api().tag(nullptr, '0', nullptr));
  Record<54> small;
  // The size field is one less than the 54 bytes the record really has, and Open refuses it.
  setField<std::int32_t>(small.bytes(), 0, 53);
  EXPECT_FALSE(api().open(small.bytes()));
}

TEST(JreCompile, ErrorsHaveCodesAndMessages) {
  struct Case {
    const char* pattern;
    int code;
  };
  // Each pattern fails to compile with its own code. The codes' meanings are not relied on here;
  // the test only requires each code to have a message longer than 8 bytes.
  const Case cases[] = {
      {"", 2},           {"(表示", 108},   {"表示)", 108}, {"[ソ", 107},     {"a{2,1}", 110},
      {"*ソ", 113},      {"ソ\\", 105},    {"(a)\\2", 106}, {"[[:nosuch:]]", 104}, {"(?<n", 120},
      {"[z-a]", 104},    {"[\\d-z]", 111}, {"\\x{41", 110},   {"\\N{nope}", 103}, {"(?(1)a|b|c)", 102},
  };
  for (const Case& c : cases) {
    // Starts each case from a successful compile, so the failure below must also discard the
    // earlier compiled pattern.
    Regex re("表");
    EXPECT_FALSE(re.compile(c.pattern)) << c.pattern;
    EXPECT_EQ(c.code, re.error()) << c.pattern;
    // A search after the failed compile fails with status 1, the same status as a record that
    // never compiled anything.
    EXPECT_FALSE(re.findIn("表示", 4)) << "a failed compile leaves nothing compiled: " << c.pattern;
    EXPECT_EQ(1, re.error()) << c.pattern;
    char buffer[129];
    // Returns 0 on success.
    EXPECT_EQ(0, api().message(c.code, 0, buffer, sizeof buffer)) << c.pattern;
    EXPECT_GT(std::strlen(buffer), 8u) << c.pattern;
  }
  // Exact texts, byte for byte in code page 932.
  char buffer[129];
  // The exact texts are compared only for these three codes; code 0 has a message too.
  ASSERT_EQ(0, api().message(108, 0, buffer, sizeof buffer));
  EXPECT_STREQ("( と ) の対応が取れていません。", buffer);
  ASSERT_EQ(0, api().message(2, 1, buffer, sizeof buffer));
  EXPECT_STREQ("検索文字列が空です。", buffer);
  ASSERT_EQ(0, api().message(0, 0, buffer, sizeof buffer));
  EXPECT_STREQ("エラーはありません。", buffer);
}

TEST(JreCompile, MessagesKeepToTheBuffer) {
  // Fetches the full message once, as the reference for every truncated copy.
  char full[129];
  ASSERT_EQ(0, api().message(108, 0, full, sizeof full));
  const std::size_t length = std::strlen(full);
  // Every size: a prefix that ends on a character boundary, terminated, nothing written beyond.
  for (int size = 1; size <= static_cast<int>(length) + 2; ++size) {
    char buffer[160];
    // Fills the buffer with 0x7F so that any byte written at or past size can be detected.
    std::memset(buffer, 0x7F, sizeof buffer);
    ASSERT_EQ(0, api().message(108, 0, buffer, size)) << size;
    const std::size_t got = std::strlen(buffer);
    // Fewer bytes than size, so the terminator always fits.
    EXPECT_LT(got, static_cast<std::size_t>(size));
    EXPECT_EQ(0, std::memcmp(buffer, full, got)) << size;
    // Nothing at or beyond size may change; ASSERT stops at the first stray byte.
    for (std::size_t i = static_cast<std::size_t>(size); i < sizeof buffer; ++i) ASSERT_EQ(0x7F, buffer[i]) << size;
    // A character that fits is written, one that does not is left out whole.
    std::size_t boundary = 0;
    // Walks the reference text one code page 932 character at a time, taking two bytes after a
    // lead byte and one otherwise, and stops before a character that would not fit in size - 1
    // bytes. For example, with size 4 and a text that begins with two one-byte characters and then
    // a two-byte one, the walk stops at 2, so exactly 2 bytes are expected.
    while (boundary < length) {
      const std::size_t n = IsDBCSLeadByteEx(932, static_cast<BYTE>(full[boundary])) ? 2 : 1;
      if (boundary + n > static_cast<std::size_t>(size - 1)) break;
      boundary += n;
    }
    EXPECT_EQ(boundary, got) << size;
  }
  char buffer[8];
  std::memset(buffer, 0x7F, sizeof buffer);
  // Size 0 is an error, and the buffer is not touched.
  EXPECT_NE(0, api().message(108, 0, buffer, 0));
  EXPECT_EQ(0x7F, buffer[0]);
  EXPECT_NE(0, api().message(108, 0, nullptr, 129));
  // An unknown code fails, but the usable buffer is still left holding an empty string.
  EXPECT_NE(0, api().message(9999, 0, buffer, sizeof buffer));
  EXPECT_EQ('\0', buffer[0]);
  // Negative codes are refused as well.
  EXPECT_NE(0, api().message(-1, 0, buffer, sizeof buffer));
}

// Sample text: 表 (95 5C) and ソ (83 5C) end in the byte of a backslash.
const std::string kSample = "これは「表示」と「ソース」の例です。\\section{はじめに}";

TEST(JreSearch, BytePositionsOfMatchesAndGroups) {
  struct Case {
    const char* pattern;
    std::string text;
    int start;
    Found match;
  };
  // Positions are byte offsets in code page 932. "表示" is at 8 because the four two-byte characters
  // before it take 8 bytes. A negative expected position means no match: "例です。$" fails because
  // text follows. "。$" matches before the CR at 6, after the three two-byte characters of 一行目.
  const Case cases[] = {
      {"表示", kSample, 0, {8, 4}},
      {"ソ.ス", kSample, 0, {18, 6}},
      {"「[^」]*」", kSample, 0, {6, 8}},
      {"「[^」]*」", kSample, 7, {16, 10}},
      {"[ぁ-ん]+", kSample, 0, {0, 6}},
      {"\\\\section\\{([^}]*)\\}", kSample, 0, {36, 18}},
      {"第\\d+章", "序文 第12章", 0, {5, 6}},
      {"(?i)SECTION", kSample, 0, {37, 7}},
      {"\\x{8868}", kSample, 0, {8, 2}},
      {"例です。$", kSample, 0, {-1, 0}},
      {"。$", "一行目。\r\n二行目", 0, {6, 2}},
  };
  for (const Case& c : cases) {
    Regex re(c.pattern);
    const std::optional<Found> got = re.find(c.text, c.start);
    if (c.match.position < 0) {
      EXPECT_FALSE(got) << c.pattern;
    } else {
      ASSERT_TRUE(got) << c.pattern;
      EXPECT_EQ(c.match, *got) << c.pattern;
      // Tag '0' reports the same area as the match itself.
      EXPECT_EQ(c.match, re.tag('0')) << c.pattern;
    }
  }

  Regex groups("(「)([^」]+)(」)(x)?");
  // 「 takes 2 bytes at 6, 表示 4 bytes at 8, and 」 2 bytes at 12; the whole match is {6, 8}.
  ASSERT_EQ((Found{6, 8}), *groups.find(kSample));
  EXPECT_EQ((Found{6, 2}), groups.tag('1'));
  EXPECT_EQ((Found{8, 4}), groups.tag('2'));
  EXPECT_EQ((Found{12, 2}), groups.tag('3'));
  EXPECT_EQ(kNone, groups.tag('4')) << "did not take part";
  EXPECT_EQ(kNone, groups.tag('5')) << "no such group";
  // Characters that are not group digits, including '\0', report no group.
  for (char t : {'/', ':', 'a', '\0'}) EXPECT_EQ(kNone, groups.tag(t)) << static_cast<int>(t);
  // Start 40 is past the last 「, so the search fails.
  EXPECT_FALSE(groups.find(kSample, 40));
  EXPECT_EQ(kNone, groups.tag('0')) << "a failed search forgets the last match";

  Regex alternatives("(ア)|(イ)");
  // あ takes two bytes, so イ is at 2. Only the group of the branch that matched is set.
  ASSERT_EQ((Found{2, 2}), *alternatives.find("あイ"));
  EXPECT_EQ(kNone, alternatives.tag('1'));
  EXPECT_EQ((Found{2, 2}), alternatives.tag('2'));

  Regex nine("(a)(b)(c)(d)(e)(f)(g)(h)(表)(j)");
  // The ninth group, 表, is preceded by nine one-byte characters (x and a to h), so it is at 9.
  ASSERT_TRUE(nine.find("xabcdefgh表j"));
  EXPECT_EQ((Found{9, 2}), nine.tag('9'));
}

TEST(JreSearch, MatchesNeverSplitACharacter) {
  struct Case {
    const char* pattern;
    const char* text;
    Found match;
  };
  // ソ (83 5C) and 表 (95 5C) both end in the backslash byte. No match may start on such a trail
  // byte, nor on a lead byte taken alone. "." takes whole characters, so ".." over "aソ" is 3
  // bytes. "\\W" finding nothing shows that kanji and kana count as word characters.
  const Case cases[] = {
      {"\\x{5C}", "ソ表", kNone},
      {"\\\\", "ソ表", kNone},
      {"\\\\", "ソ表\\", {4, 1}},
      {"[\\x{40}-\\x{7E}]", "ソ表", kNone},
      {"\\x{83}|\\x{95}", "ソ表", kNone},
      {".", "ソ", {0, 2}},
      {"^.$", "表", {0, 2}},
      {"..", "aソ", {0, 3}},
      {"[^a]", "aソ", {1, 2}},
      {"\\W", "表ソa", {-1, 0}},
      {"ス", "ソース", {4, 2}},
  };
  for (const Case& c : cases) {
    Regex re(c.pattern);
    const std::optional<Found> got = re.find(c.text);
    EXPECT_EQ(c.match, got.value_or(kNone)) << c.pattern << " in " << c.text;
  }
}

TEST(JreSearch, StartAndEndRules) {
  // Five bytes: the text ends at 5, and starts are valid from 0 to 5.
  const std::string text = "表ソa";  // 95 5C 83 5C 61
  struct Case {
    const char* pattern;
    int start;
    Found match;
  };
  // A start inside a two-byte character moves to the next character. An empty match at the end
  // counts, but a start past the end or below 0 does not. The start is not treated as the
  // beginning of the text: look-behind sees 表, while ^, \b and \A do not hold at 2.
  const Case cases[] = {
      {"\\\\|.", 1, {2, 2}},   // inside 表: the next character
      {"\\\\|.", 3, {4, 1}},   // inside ソ
      {".", 4, {4, 1}},
      {"$", 5, {5, 0}},        // an empty match at the end is a match
      {"a*", 5, {5, 0}},
      {"a", 5, kNone},
      {"$", 6, kNone},         // beyond the end
      {".", -1, kNone},
      {"(?<=表)ソ", 2, {2, 2}},  // what lies before the start counts
      {"^ソ", 2, kNone},
      {"\\bソ", 2, kNone},
      {"\\Aソ", 2, kNone},
  };
  for (const Case& c : cases) {
    Regex re(c.pattern);
    EXPECT_EQ(c.match, re.find(text, c.start).value_or(kNone)) << c.pattern << " from " << c.start;
  }
  Regex line("^示");
  // ^ also matches after \n. 表 and \n take 3 bytes, and start 1, inside 表, still finds 示 at 3.
  EXPECT_EQ((Found{3, 2}), line.find("表\n示").value_or(kNone));
  EXPECT_EQ((Found{3, 2}), line.find("表\n示", 1).value_or(kNone));
}

TEST(JreSearch, TextEndsAtLengthNotAtATerminator) {
  // The bytes after the length belong to someone else.
  const char bytes[] = "abcd\x83\\";
  Regex cd("cd");
  // With length 3 the text is "abc", so "cd" lies partly beyond the end and is not found.
  EXPECT_FALSE(cd.findIn(bytes, 3));
  Regex end("c$");
  // The end of the text is at the length, so $ holds after c.
  EXPECT_EQ((Found{2, 1}), end.findIn(bytes, 3).value_or(kNone));
  // A lead byte in the last position is a character of its own, not half of 83 5C.
  Regex backslash("\\\\");
  // With length 5 the text ends in the lone lead byte 83. The 5C after it is outside the text, so
  // there is no backslash to find.
  EXPECT_FALSE(backslash.findIn(bytes, 5));
  Regex lone("d.$");
  // The lone 83 is taken as a one-byte character, so "d." covers bytes 3 and 4.
  EXPECT_EQ((Found{3, 2}), lone.findIn(bytes, 5).value_or(kNone));
  Regex any(".");
  // Empty, null and negative-length texts each give no match.
  EXPECT_FALSE(any.findIn(bytes, 0)) << "empty text";
  EXPECT_FALSE(any.findIn(nullptr, 0));
  EXPECT_FALSE(any.findIn(bytes, -1));
}

TEST(JreSearch, ReplaceLoopOnTheRestOfTheText) {
  // As a replace loop calls it: each search gets the text after the last match, start 0.
  std::string text;
  // Each unit takes 14 bytes: 表示 is at 0, and ソース at 6, after the 6 bytes of 表示と.
  for (int i = 0; i < 50; ++i) text += "表示とソース、";
  Regex re("ソ[ー]ス|表示");
  const char* rest = text.data();
  int remaining = static_cast<int>(text.size());
  std::vector<int> positions;
  // Each search is given the text after the previous match, with start 0. rest - text.data() turns
  // a match back into a position in the whole text.
  while (std::optional<Found> f = re.findIn(rest, remaining)) {
    positions.push_back(static_cast<int>(rest - text.data()) + f->position);
    // An empty match advances by one byte so that the loop always moves on.
    const int advance = f->position + (f->length > 0 ? f->length : 1);
    rest += advance;
    remaining -= advance;
  }
  ASSERT_EQ(100u, positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Two matches per unit. For example, i = 3 is the ソース of the second unit: 1 * 14 + 6 = 20.
    EXPECT_EQ(static_cast<int>(i / 2) * 14 + (i % 2 ? 6 : 0), positions[i]) << i;
  }
}

TEST(JreSearch, LongLinesAndPathologicalPatterns) {
  // A 1 MB line of Japanese text without a line end.
  std::string line;
  while (line.size() < (1u << 20)) line += "日本語の長い行です";
  // Adds 4 bytes, so the line has no line end and the last 4 bytes are 終端.
  line += "終端";
  const int length = static_cast<int>(line.size());
  Regex end("終端$");
  EXPECT_EQ((Found{length - 4, 4}), end.find(line).value_or(kNone));
  Regex all("^.*$");
  EXPECT_EQ((Found{0, length}), all.find(line).value_or(kNone));
  Regex word("長い行(です)");
  // The last 18-byte unit starts at length - 22. Start length - 20 lies inside 日本語, so 長い行です is
  // found at length - 14 with 10 bytes, and its group です at length - 8 with 4 bytes.
  EXPECT_EQ((Found{length - 14, 10}), word.find(line, length - 20).value_or(kNone));
  EXPECT_EQ((Found{length - 8, 4}), word.tag('1'));
  // Backtracking over the whole line: the matcher either finishes or gives up with a code.
  Regex repeat("(?:日本語|の長い行|です)+終端");
  // Either the search completes with a match of the whole line, or it stops with one of the two
  // codes the test accepts.
  const std::optional<Found> r = repeat.find(line);
  if (r) {
    EXPECT_EQ((Found{0, length}), *r);
  } else {
    EXPECT_TRUE(repeat.error() == 118 || repeat.error() == 119) << repeat.error();
  }

  const std::string as(30000, 'a');
  const std::string xs(5000, 'x');
  struct Case {
    const char* pattern;
    const std::string* text;
    const char* small;  // a text it matches whole
  };
  // None of the texts contains b or y, so the long searches can only fail, either by exhausting
  // the patterns or by stopping with a code. Each small text checks that the same pattern still
  // matches afterwards.
  const Case cases[] = {{"(a*)*b", &as, "aab"}, {"(x+x+)+y", &xs, "xxy"}, {"(a|aa)+b", &as, "aab"}};
  for (const Case& c : cases) {
    Regex re(c.pattern);
    EXPECT_FALSE(re.find(*c.text)) << c.pattern;
    EXPECT_TRUE(re.error() == 0 || re.error() == 118 || re.error() == 119) << c.pattern << " " << re.error();
    char message[129];
    // Whatever the status, it has a message.
    EXPECT_EQ(0, api().message(re.error(), 0, message, sizeof message));
    // The record stays usable.
    EXPECT_EQ((Found{0, 3}), re.find(c.small).value_or(kNone)) << c.pattern;
    // A successful search resets the status to 0.
    EXPECT_EQ(0, re.error());
  }
}

// ---------------------------------------------------------------------------------------------
// Fuzzy search. The settings live in the test's private Wine prefix; each test puts back what
// was there.

const wchar_t kKey[] = L"Software\\Hidemaruo\\HmJre";
// The order matters: writeSettings writes Custom1 to Custom4 through indices 1 to 4.
const wchar_t* const kValueNames[] = {L"FuzzyFlag", L"Custom1", L"Custom2", L"Custom3", L"Custom4", L"CustomIgnore"};

// present false means the value did not exist; restoring it deletes the value.
struct SavedValue {
  std::wstring name;
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Asks for each value's size first and then reads it. If the key cannot be opened, every value is
// recorded as absent.
std::vector<SavedValue> snapshotSettings() {
  std::vector<SavedValue> values;
  HKEY key = nullptr;
  const bool open = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
  for (const wchar_t* name : kValueNames) {
    SavedValue v;
    v.name = name;
    DWORD size = 0;
    if (open && RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
      v.data.resize(size);
      v.present = RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS;
      // Shrinks to the size the second read reports.
      v.data.resize(size);
    }
    values.push_back(v);
  }
  if (open) RegCloseKey(key);
  return values;
}

// Compares values position by position. Two absent values are equal whatever their stale type or
// data.
bool sameSettings(const std::vector<SavedValue>& a, const std::vector<SavedValue>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].present != b[i].present || (a[i].present && (a[i].type != b[i].type || a[i].data != b[i].data)))
      return false;
  }
  return true;
}

// Creates the key if it is missing. A failure is recorded by EXPECT and the null key is still
// returned.
HKEY openSettingsKey() {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                           nullptr, &key, nullptr));
  return key;
}

// Rewrites present values with their saved type and bytes and deletes absent ones, without
// checking the results.
void restoreSettings(const std::vector<SavedValue>& values) {
  HKEY key = openSettingsKey();
  for (const SavedValue& v : values) {
    if (v.present) {
      RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    } else {
      RegDeleteValueW(key, v.name.c_str());
    }
  }
  RegCloseKey(key);
}

// Sets the settings (FuzzyFlag absent when flags < 0) and tells the component.
void writeSettings(long long flags, const std::vector<std::wstring>& customs = {}, const std::wstring& ignore = L"") {
  HKEY key = openSettingsKey();
  if (flags < 0) {
    RegDeleteValueW(key, L"FuzzyFlag");
  } else {
    // Keeps the low 32 bits, which is enough for 0xFFFFFF01.
    const DWORD value = static_cast<DWORD>(flags);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"FuzzyFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                            sizeof value));
  }
  // Always writes all four custom values, using an empty string for any the caller omits. The byte
  // count includes the terminator.
  for (int i = 0; i < 4; ++i) {
    const std::wstring text = i < static_cast<int>(customs.size()) ? customs[i] : L"";
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, kValueNames[1 + i], 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
  }
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"CustomIgnore", 0, REG_SZ, reinterpret_cast<const BYTE*>(ignore.c_str()),
                                          static_cast<DWORD>((ignore.size() + 1) * sizeof(wchar_t))));
  RegCloseKey(key);
  // Tells the component to read the settings again. The flags test shows it does not notice
  // registry changes otherwise.
  api().envChanged();
}

// Snapshots the settings before each test and restores them afterwards. The EnvChanged in TearDown
// stops the shared component from keeping this test's settings into the next test.
class FuzzyTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = snapshotSettings(); }
  void TearDown() override {
    restoreSettings(saved_);
    api().envChanged();
  }

 private:
  std::vector<SavedValue> saved_;
};

// A fuzzy record as zentrel drives it: Close, Open, maybe clear flags; convert; compile the
// converted pattern into a JRE2 record; convert the target, search it, map back.
class Fuzzy {
 public:
  // Closes, then opens with 0, the same order Regex uses. The flags come from the settings as they
  // were last read.
  Fuzzy() {
    api().fuzzyClose(record_.bytes());
    EXPECT_TRUE(api().fuzzyOpen(record_.bytes(), 0));
  }
  ~Fuzzy() { api().fuzzyClose(record_.bytes()); }

  // The flags are the uint32 at offset 4. A change made through setFlags after Open applies to
  // later conversions.
  std::uint32_t flags() { return getField<std::uint32_t>(record_.bytes(), 4); }
  void setFlags(std::uint32_t flags) { setField<std::uint32_t>(record_.bytes(), 4, flags); }
  // The converted pattern is read through the pointer at offset 8 and copied at once, because that
  // buffer belongs to the record. After a failed conversion the pointer is null, which is why it
  // is only read on success.
  std::optional<std::string> pattern(const char* pattern, int mode) {
    if (!api().convertFind(record_.bytes(), pattern, mode)) return std::nullopt;
    return std::string(getField<const char*>(record_.bytes(), 8));
  }
  // The converted target is read through the pointer at offset 16.
  std::optional<std::string> target(const char* text) {
    if (!api().convertTarget(record_.bytes(), text)) return std::nullopt;
    return std::string(getField<const char*>(record_.bytes(), 16));
  }
  // The whole protocol; the match and group 1 in the caller's target.
  std::optional<Found> find(const char* pattern, int mode, const char* text, Found* group1 = nullptr) {
    const std::optional<std::string> converted = this->pattern(pattern, mode);
    if (!converted) {
      ADD_FAILURE() << "pattern not converted: " << pattern;
      return std::nullopt;
    }
    Regex re;
    if (!re.compile(*converted)) {
      ADD_FAILURE() << "converted pattern does not compile: " << *converted << " error " << re.error();
      return std::nullopt;
    }
    if (!target(text)) {
      ADD_FAILURE() << "target not converted";
      return std::nullopt;
    }
    const char* converted_target = getField<const char*>(record_.bytes(), 16);
    const std::optional<Found> f = re.find(std::string(converted_target));
    if (!f) return std::nullopt;
    if (group1) {
      const Found g = re.tag('1');
      *group1 = area(g.position, g.length);
    }
    return area(f->position, f->length);
  }
  // Passes the length in and receives the mapped length back through the same pointer. A position
  // outside the text gives {-1, 0}.
  Found area(int pos, int length) {
    const int real = api().areaToReal(record_.bytes(), pos, &length);
    return Found{real, length};
  }
  int toReal(int pos) { return api().findToReal(record_.bytes(), pos); }
  int toFind(int pos) { return api().realToFind(record_.bytes(), pos); }
  unsigned char* record() { return record_.bytes(); }

 private:
  // 84 bytes is the size set in the fuzzy record's size field.
  Record<84> record_;
};

TEST_F(FuzzyTest, FlagsComeFromTheSettings) {
  writeSettings(-1);
  // With FuzzyFlag absent, the flags are 0x0F.
  EXPECT_EQ(0x0Fu, Fuzzy().flags()) << "default without FuzzyFlag";
  writeSettings(0x3F);
  EXPECT_EQ(0x3Fu, Fuzzy().flags());
  writeSettings(0x12);
  EXPECT_EQ(0x12u, Fuzzy().flags());
  writeSettings(0xFFFFFF01);
  // Bits above the defined ones are dropped: 0xFFFFFF01 becomes 0x01.
  EXPECT_EQ(0x01u, Fuzzy().flags()) << "only the defined bits";

  // Read once: a change takes effect at EnvChanged.
  HKEY key = openSettingsKey();
  const DWORD value = 0x02;
  RegSetValueExW(key, L"FuzzyFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  EXPECT_EQ(0x01u, Fuzzy().flags());
  api().envChanged();
  EXPECT_EQ(0x02u, Fuzzy().flags());
}

TEST_F(FuzzyTest, ConvertedTexts) {
  writeSettings(0x3F, {L"斉斎齋 辺邊", L"xy"}, L"ー・");
  Fuzzy f;
  struct Case {
    const char* pattern;
    int mode;
    const char* converted;
  };
  // Mode 2 escapes the text as a literal. Mode 1 keeps the regex syntax and normalises only the
  // literals, leaving group names as written. Custom groups map to their first member: 齋 becomes
  // 斉, and Y becomes y by case and then x. In mode 1 an ignored character becomes an empty group;
  // a class of ignored characters only can never match, and [^ー] matches anything.
  const Case cases[] = {
      {"ＡＢＣ", 2, "abc"},
      {"ｶﾞｷﾞｺ", 2, "ガギコ"},
      {"ﾊﾟﾋﾟﾍﾞ｢ｳﾞ｣", 2, "パピベ「ヴ」"},
      {"ﾜﾞ", 2, "ワ゛"},                   // no ヷ in code page 932
      {"ひらがな", 2, "ヒラガナ"},
      {"齋藤と邊見", 2, "斉藤ト辺見"},
      {"Y", 2, "x"},                       // case, then the custom group
      {"デ・ータ", 2, "デタ"},
      {"a+b.（c）", 2, "a\\+b\\.\\(c\\)"},
      {"\\ ￥ ＼", 2, "\\\\ \\\\ \\\\"},
      {"（\\d+）", 1, "\\(\\d+\\)"},
      {"ｘ{2}[Ａ-Ｚ]\\x{41}(?<Ｎ>Ｂ)\\k<Ｎ>", 1, "x{2}[a-z]\\x{41}(?<Ｎ>b)\\k<Ｎ>"},
      {"(?i:Ａ)|\\Qａ.＊\\E\\.", 1, "(?i:a)|a\\.\\*\\."},
      {"ー+デ", 1, "(?:)+デ"},
      {"[ー・]|[^ー]|[ーア]", 1, "(?!)|[\\s\\S]|[ア]"},
      {"[Z-ａ]", 1, "[Z-ａ]"},               // normalised ends out of order: as written
      {"\\pL\\p{Lu}\\N{left-parenthesis}", 1, "\\pL\\p{Lu}\\N{left-parenthesis}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.converted, f.pattern(c.pattern, c.mode).value_or("(none)")) << c.pattern;
  }
  // Mode 3 is refused.
  EXPECT_FALSE(f.pattern("a", 3));
  EXPECT_FALSE(f.pattern(nullptr, 2));
  // After the failed conversion, the converted-pattern pointer is null.
  EXPECT_EQ(nullptr, getField<const char*>(f.record(), 8));
  EXPECT_EQ("aヒラガナab", f.target("ＡひらがなAB").value_or("(none)"));
}

TEST_F(FuzzyTest, SearchesMapBackToTheOriginalBytes) {
  struct Case {
    int flags;
    const char* pattern;
    int mode;
    const char* target;
    Found match;
  };
  // Each case writes its flags and uses a new record. Results are byte areas in the original
  // target. For example, ＡＢＣ after x is 6 bytes at 1, and ﾊﾟﾋﾟ is 4 bytes at 0.
  const Case cases[] = {
      {0x02, "ABC", 2, "xＡＢＣy", {1, 6}},
      {0x00, "ABC", 2, "xＡＢＣy", kNone},
      {0x01, "abc", 2, "xAbCy", {1, 3}},
      {0x03, "ａｂ", 2, "xAB", {1, 2}},
      {0x04, "ガギ", 2, "aｶﾞｷﾞb", {1, 4}},
      {0x04, "ｶﾞ", 2, "ガ", {0, 2}},
      {0x04, "カ", 2, "ｶﾞ", kNone},           // ｶﾞ is ガ, not カ
      {0x08, "かな", 2, "カナ", {0, 4}},
      {0x0C, "ぱぴ", 2, "ﾊﾟﾋﾟ", {0, 4}},
      {0x02, "(a.b)", 2, "（axb）（a.b）", {7, 7}},
      {0x02, "（\\d+）", 1, "x(12)（34）", {1, 4}},
      {0x03, "[Ａ-Ｚ]+", 1, "123ABC", {3, 3}},
      {0x01, "ソ.", 1, "ソース", {0, 4}},
  };
  for (const Case& c : cases) {
    writeSettings(c.flags);
    Fuzzy f;
    EXPECT_EQ(c.match, f.find(c.pattern, c.mode, c.target).value_or(kNone)) << c.pattern << " in " << c.target;
  }

  // Groups map back the same way.
  writeSettings(0x04);
  Fuzzy f;
  Found group;
  // a is 1 byte, ｶﾞ and ｷﾞ 2 bytes each, and ｸ 1 byte: the match is 5 bytes at 1, and group 1, ｶﾞ,
  // is {1, 2}.
  EXPECT_EQ((Found{1, 5}), f.find("(ガ)(ギ)ｸ", 1, "aｶﾞｷﾞｸ", &group).value_or(kNone));
  EXPECT_EQ((Found{1, 2}), group);
}

TEST_F(FuzzyTest, CustomEquivalencesAndIgnoredCharacters) {
  // Commas and spaces both separate groups. AB and CB share B, so A, B and C fall into one class.
  writeSettings(0x30, {L"斉斎齋,辺邊邉", L"AB", L"CB"}, L"ー・　");
  Fuzzy f;
  struct Case {
    const char* pattern;
    const char* target;
    Found match;
  };
  // 山田と takes 6 bytes, so 齋藤 is at 6. Ignored characters inside a match are included in its
  // length, but those at its edges are left out: デタ in ・データ・ is {2, 6}.
  const Case cases[] = {
      {"斎藤", "山田と齋藤", {6, 4}},
      {"渡辺", "渡邉さん", {0, 4}},
      {"A", "xC", {1, 1}},  // A and B, B and C: one class
      {"a", "A", kNone},    // case is not part of these flags
      {"データ", "デ・ー・タ", {0, 10}},
      {"デタ", "・データ・", {2, 6}},  // ignored characters at the edges stay outside
      {"日本　語", "日本語", {0, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, f.find(c.pattern, 2, c.target).value_or(kNone)) << c.pattern << " in " << c.target;
  }
  // Bits cleared by the caller after Fuzzy_Open take effect.
  f.setFlags(0x10);
  EXPECT_EQ(kNone, f.find("データ", 2, "デ・ー・タ").value_or(kNone));
  EXPECT_EQ((Found{6, 4}), f.find("斎藤", 2, "山田と齋藤").value_or(kNone));
}

TEST_F(FuzzyTest, PositionMaps) {
  writeSettings(0x24, {}, L"・");
  Fuzzy f;
  // a ｶﾞ ・ ｷﾞ b  ->  a ガ ギ b
  ASSERT_EQ("aガギb", f.target("aｶﾞ・ｷﾞb").value_or("(none)"));
  // Original bytes: a 0, ｶ 1, ﾞ 2, ・ 3 to 4, ｷ 5, ﾞ 6, b 7, end 8. Converted: a 0, ガ 1 to 2, ギ 3
  // to 4, b 5, end 6. A position inside a converted character maps to the start of its source.
  const int toReal[] = {0, 1, 1, 5, 5, 7, 8};
  for (int pos = 0; pos <= 6; ++pos) EXPECT_EQ(toReal[pos], f.toReal(pos)) << pos;
  EXPECT_EQ(-1, f.toReal(7));
  EXPECT_EQ(-1, f.toReal(-1));
  // ﾞ maps to its ガ at 1. The ignored ・ and all of ｷﾞ map to ギ at 3, then b maps to 5 and the end
  // to 6.
  const int toFind[] = {0, 1, 1, 3, 3, 3, 3, 5, 6};
  for (int pos = 0; pos <= 8; ++pos) EXPECT_EQ(toFind[pos], f.toFind(pos)) << pos;
  EXPECT_EQ(-1, f.toFind(9));
  struct Area {
    Found find;
    Found real;
  };
  // An area is widened to whole original characters and runs across ignored ones. An area that
  // runs past the end, or starts before 0, gives {-1, 0}.
  const Area areas[] = {
      {{1, 2}, {1, 2}},   // ガ: both half-width bytes
      {{2, 1}, {1, 2}},   // from the second byte of ガ: the whole character
      {{1, 3}, {1, 6}},   // into ギ, across the ignored ・
      {{0, 6}, {0, 8}},
      {{6, 0}, {8, 0}},
      {{3, 0}, {5, 0}},
      {{5, 2}, {-1, 0}},
      {{-1, 1}, {-1, 0}},
  };
  for (const Area& a : areas) EXPECT_EQ(a.real, f.area(a.find.position, a.find.length)) << a.find;

  // Before any target has been converted, mapping fails with -1.
  Fuzzy unconverted;
  EXPECT_EQ(-1, unconverted.toReal(0));
  EXPECT_EQ(-1, unconverted.toFind(0));
  EXPECT_FALSE(unconverted.target(nullptr));

  // A zeroed record that was never opened is refused by the conversions but closes successfully.
  Record<84> zeroed;
  EXPECT_FALSE(api().convertFind(zeroed.bytes(), "a", 2));
  EXPECT_FALSE(api().convertTarget(zeroed.bytes(), "a"));
  EXPECT_TRUE(api().fuzzyClose(zeroed.bytes()));
  EXPECT_FALSE(api().fuzzyOpen(nullptr, 0));
  EXPECT_FALSE(api().fuzzyClose(nullptr));
  EXPECT_EQ(-1, api().findToReal(nullptr, 0));
}

// ---------------------------------------------------------------------------------------------
// The option dialog, driven from a timer inside its own modal loop.

struct DialogScript {
  // Selects which button driveDialog presses at the end.
  bool pressOk = true;
  // Set once the dialog has been handled or the search has timed out; later timer ticks then do
  // nothing.
  bool done = false;
  int ticks = 0;
  HWND owner = nullptr;
  HWND dialog = nullptr;
  HWND dialogOwner = nullptr;
  std::wstring caption;
  // The state of the six flag boxes, IDC_FLAG_FIRST + i for bit i, read before any clicks.
  UINT checked[6] = {};
  std::wstring texts[5];
};

// The timer callback has no parameter for context, so run points this at its script for the length
// of the modal call.
DialogScript* g_script = nullptr;

// #32770 is the standard dialog class. Returning FALSE stops the enumeration at the first visible
// dialog found.
BOOL CALLBACK findDialog(HWND hwnd, LPARAM found) {
  wchar_t cls[32];
  if (IsWindowVisible(hwnd) && GetClassNameW(hwnd, cls, 32) && std::wcscmp(cls, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

std::wstring windowText(HWND hwnd) {
  wchar_t buffer[512] = {};
  // Reads at most 511 characters.
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

// Runs from the dialog's own modal message loop as a thread timer. It kills the timer before it
// clicks anything, and done guards against a tick that is already queued. 200 ticks at 50 ms make
// up the 10 s limit.
void CALLBACK driveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  DialogScript& s = *g_script;
  if (s.done) return;
  if (++s.ticks > 200) {  // no dialog after 10 s: give up
    s.done = true;
    KillTimer(nullptr, timer);
    return;
  }
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  s.done = true;
  KillTimer(nullptr, timer);
  s.dialog = dialog;
  // Captures the owner, caption, boxes and texts before the clicks change them.
  s.dialogOwner = GetWindow(dialog, GW_OWNER);
  s.caption = windowText(dialog);
  for (int i = 0; i < 6; ++i) s.checked[i] = IsDlgButtonChecked(dialog, IDC_FLAG_FIRST + i);
  const int textIds[] = {IDC_CUSTOM1, IDC_CUSTOM2, IDC_CUSTOM3, IDC_CUSTOM4, IDC_IGNORE};
  for (int i = 0; i < 5; ++i) s.texts[i] = windowText(GetDlgItem(dialog, textIds[i]));
  // As a user would: toggle the width box, type a custom text, press a button.
  SendMessageW(GetDlgItem(dialog, IDC_FLAG_WIDTH), BM_CLICK, 0, 0);
  SendMessageW(GetDlgItem(dialog, IDC_FLAG_IGNORE), BM_CLICK, 0, 0);
  SetDlgItemTextW(dialog, IDC_CUSTOM2, L"あア ｶﾞ,ガ");
  SetDlgItemTextW(dialog, IDC_IGNORE, L"ー");
  SendMessageW(GetDlgItem(dialog, s.pressOk ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
}

// One owner window for the process: it goes with the process (destroying a window costs Wine's
// X11 driver two seconds of waiting for a window manager).
HWND ownerWindow() {
  // Created once and never destroyed, for the reason given above.
  static HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                      nullptr, nullptr, nullptr, nullptr);
  return owner;
}

class OptionDialogTest : public FuzzyTest {
 protected:
  // An ASSERT failure here ends the test before it can open a dialog.
  void SetUp() override {
    FuzzyTest::SetUp();
    owner_ = ownerWindow();
    ASSERT_NE(nullptr, owner_);
  }

  // Starts a 50 ms thread timer, then blocks in the modal dialog while the timer drives it. The
  // timer is killed here only if driveDialog never did so. The tests expect TRUE after OK and
  // FALSE after Cancel.
  BOOL run(DialogScript& script) {
    script.owner = owner_;
    g_script = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, driveDialog);
    EXPECT_NE(0u, timer);
    const BOOL result = api().optionDialog(owner_, 0);
    if (!script.done) KillTimer(nullptr, timer);
    g_script = nullptr;
    return result;
  }

  HWND owner_ = nullptr;
};

TEST_F(OptionDialogTest, OkSavesTheSettings) {
  writeSettings(0x11, {L"斉斎", L"", L"", L"辺邊"}, L"・");
  DialogScript script;
  EXPECT_TRUE(run(script));
  ASSERT_NE(nullptr, script.dialog) << "the dialog did not appear";
  EXPECT_EQ(owner_, script.dialogOwner);
  EXPECT_EQ(L"あいまい検索の設定", script.caption);
  const UINT shown[6] = {BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(shown[i], script.checked[i]) << "bit " << i;
  EXPECT_EQ(L"斉斎", script.texts[0]);
  EXPECT_EQ(L"", script.texts[1]);
  EXPECT_EQ(L"辺邊", script.texts[3]);
  EXPECT_EQ(L"・", script.texts[4]);

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key));
  DWORD flags = 0, size = sizeof flags, type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"FuzzyFlag", nullptr, &type, reinterpret_cast<BYTE*>(&flags), &size));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  // The dialog showed bits 0 and 4. Toggling the two boxes adds bits 1 and 5, so 0x11 becomes
  // 0x33.
  EXPECT_EQ(0x33u, flags);
  auto text = [key](const wchar_t* name) {
    wchar_t buffer[256] = {};
    // One wide character short of the buffer, so the string is always terminated.
    DWORD bytes = sizeof buffer - sizeof(wchar_t);
    DWORD t = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name, nullptr, &t, reinterpret_cast<BYTE*>(buffer), &bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), t) << name;
    return std::wstring(buffer);
  };
  EXPECT_EQ(L"斉斎", text(L"Custom1"));
  EXPECT_EQ(L"あア ｶﾞ,ガ", text(L"Custom2"));
  EXPECT_EQ(L"", text(L"Custom3"));
  EXPECT_EQ(L"辺邊", text(L"Custom4"));
  EXPECT_EQ(L"ー", text(L"CustomIgnore"));
  RegCloseKey(key);

  // OK re-read the settings: a new record sees them without EnvChanged.
  Fuzzy f;
  // No EnvChanged was called, so OK itself must have made the component read the settings again.
  EXPECT_EQ(0x33u, f.flags());
  EXPECT_EQ("デｰタ", f.pattern("デーｰタ", 2).value_or("(none)")) << "ー ignored; ｰ is ー only with bit 2";
  f.setFlags(0x10);
  // Custom2 now starts with あア, so ア maps to あ.
  EXPECT_EQ("ああ", f.pattern("あア", 2).value_or("(none)"));
}

TEST_F(OptionDialogTest, CancelChangesNothing) {
  writeSettings(0x05, {L"斉斎"}, L"・");
  // Takes a snapshot after writing the settings, so the comparison covers only what the dialog
  // might change.
  const std::vector<SavedValue> before = snapshotSettings();
  DialogScript script;
  script.pressOk = false;
  EXPECT_FALSE(run(script));
  ASSERT_NE(nullptr, script.dialog) << "the dialog did not appear";
  EXPECT_TRUE(sameSettings(before, snapshotSettings()));
  // The record still sees the flags written before the dialog.
  EXPECT_EQ(0x05u, Fuzzy().flags());
}

}  // namespace

// The frame's pieces, tested directly: argument check, last-error rules, contexts, trace, texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/TraceCapture.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;
using orivel::test::TraceCapture;

namespace {

// "文字列ポインタが妥当ではありません．" in code page 932, byte for byte.
const std::string kBadTextBytes =
    "\x95\xb6\x8e\x9a\x97\xf1\x83\x7c\x83\x43\x83\x93\x83\x5e\x82\xaa\x91\xc3\x93\x96\x82\xc5\x82\xcd\x82\xa0"
    "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x44";

// Context of a real family, living in the library's registry for these tests.
struct CalcLikeContext : FamilyContext {
  // The static family is what the registry files this context under, so
  // contexts().exists(Family::Calc) in the tests below reports whether a CalcLikeContext was made.
  static constexpr Family family = Family::Calc;
  // Counts operation runs on one context object; the second run can only return 2 if runExport
  // hands back the same context it made on the first run.
  int calls = 0;
};

// kBadTextPointer is compared byte for byte with the table above, so the message must stay in that
// encoding and must not be converted to another code page.
TEST(FrameMessages, BadTextPointerIsCodePage932) { EXPECT_EQ(kBadTextBytes, std::string(kBadTextPointer)); }

// One row per rule set: name becomes the test instance suffix, and contextCreatedOnFailure says
// whether a failed argument check still leaves a Calc context in the registry.
struct NullCheckCase {
  const char* name;
  FrameRules rules;
  bool contextCreatedOnFailure;
};

class FrameNullCheck : public testing::TestWithParam<NullCheckCase> {
 protected:
  // The registry is shared by the whole process, so it is emptied before and after each case;
  // otherwise a context left by another test would decide the exists() checks.
  void SetUp() override { contexts().releaseAll(); }
  void TearDown() override { contexts().releaseAll(); }
};

TEST_P(FrameNullCheck, NullTextFailsWithMessageAndOperationIsNotRun) {
  const NullCheckCase& c = GetParam();
  // Seeding an older message shows that the null-pointer message replaces it under every rule set,
  // kKeepLastError included.
  lastError().set("earlier failure");
  bool ran = false;
  const char* text = "present";
  // 7 is the failure value: the null second text fails the check, so runExport returns 7 without
  // calling the lambda.
  const int result = runExport<CalcLikeContext>(
      7, {text, nullptr},
      [&](CalcLikeContext&) {
        ran = true;
        return 1;
      },
      c.rules);
  EXPECT_EQ(7, result);
  EXPECT_FALSE(ran);
  EXPECT_EQ(kBadTextBytes, lastError().text());
  // Default rules expect the context to exist although the check failed; kCheckFirst and
  // kKeepLastError expect none, as fixed by the instantiation table.
  EXPECT_EQ(c.contextCreatedOnFailure, contexts().exists(Family::Calc));
}

TEST_P(FrameNullCheck, PassingCheckRunsOperationOnOneContext) {
  const NullCheckCase& c = GetParam();
  // Two runs on one context: calls goes 0 to 1 to 2, so the results are 1 and then 2.
  for (int i = 1; i <= 2; ++i) {
    const int result =
        runExport<CalcLikeContext>(0, {"a", "b"}, [](CalcLikeContext& context) { return ++context.calls; }, c.rules);
    EXPECT_EQ(i, result) << "state must survive between calls";
  }
  EXPECT_TRUE(contexts().exists(Family::Calc));
}

INSTANTIATE_TEST_SUITE_P(Rules, FrameNullCheck,
                         testing::Values(NullCheckCase{"Default", FrameRules{}, true},
                                         NullCheckCase{"CheckFirst", kCheckFirst, false},
                                         NullCheckCase{"KeepLastError", kKeepLastError, false}),
                         [](const testing::TestParamInfo<NullCheckCase>& info) { return info.param.name; });

// Default rules and kCheckFirst clear the last error on a passing call, while kKeepLastError
// leaves "earlier failure" in place.
TEST(FrameLastError, ClearRules) {
  struct Case {
    FrameRules rules;
    const char* expected;
  } cases[] = {{FrameRules{}, ""}, {kCheckFirst, ""}, {kKeepLastError, "earlier failure"}};
  for (const Case& c : cases) {
    lastError().set("earlier failure");
    runExport<NoContext>(0, {"text"}, [] { return 1; }, c.rules);
    EXPECT_STREQ(c.expected, lastError().text());
  }
}

TEST(FrameLastError, OperationMessageSurvives) {
  // A message set by the operation itself is still there after the frame returns, so clearing
  // happens before the operation runs, not after it.
  const char* result = runExport<NoContext>(kEmptyText, {}, [] {
    lastError().set(std::string("operation failed"));
    return kEmptyText;
  });
  EXPECT_STREQ("", result);
  EXPECT_STREQ("operation failed", lastError().text());
}

TEST(FrameFailureValues, TextAndMinusOne) {
  // A null text gives back whatever failure value the caller passed: the empty text for text
  // exports and -1 for integer exports.
  EXPECT_STREQ("", runExport<NoContext>(kEmptyText, {nullptr}, [] { return "never"; }));
  EXPECT_EQ(-1, runExport<NoContext>(-1, {nullptr}, [] { return 5; }));
}

// bad_alloc maps to kOutOfMemory; any other throw, even a plain int, maps to kInternalError. In
// every case the given failure value is returned.
TEST(FrameExceptions, NoExceptionLeavesTheFrame) {
  EXPECT_EQ(0, runExport<NoContext>(0, {}, []() -> int { throw std::bad_alloc(); }));
  EXPECT_STREQ(kOutOfMemory, lastError().text());
  EXPECT_EQ(-1, runExport<NoContext>(-1, {}, []() -> int { throw std::runtime_error("x"); }));
  EXPECT_STREQ(kInternalError, lastError().text());
  EXPECT_STREQ("", runExport<NoContext>(kEmptyText, {}, []() -> const char* { throw 42; }));
  EXPECT_STREQ(kInternalError, lastError().text());
}

// Contexts of several families that log their release into a shared list.
std::vector<std::string>* g_log = nullptr;

// One context type per family. Release and destruction each append the family's integer value to
// g_log, so the log shows the order across families and that each release comes before its
// destruction.
template <Family F>
struct LoggingContext : FamilyContext {
  static constexpr Family family = F;
  void release() noexcept override { g_log->push_back("release " + std::to_string(static_cast<int>(F))); }
  ~LoggingContext() override { g_log->push_back("destroy " + std::to_string(static_cast<int>(F))); }
};

TEST(ContextRegistry, CreatedOnFirstUseAndReleasedInFamilyOrder) {
  std::vector<std::string> log;
  g_log = &log;
  {
    // A local registry, so the shared contexts() registry is not touched by this test.
    ContextRegistry registry;
    EXPECT_EQ(nullptr, registry.find<LoggingContext<Family::Env>>());
    // Created out of order; released File, Compile, Env, Peg.
    auto& peg = registry.get<LoggingContext<Family::Peg>>();
    registry.get<LoggingContext<Family::Env>>();
    registry.get<LoggingContext<Family::File>>();
    registry.get<LoggingContext<Family::Compile>>();
    // get on a family that already has a context returns that same object and creates no second
    // one.
    EXPECT_EQ(&peg, &registry.get<LoggingContext<Family::Peg>>());
    EXPECT_EQ(&peg, registry.find<LoggingContext<Family::Peg>>());
    EXPECT_FALSE(registry.exists(Family::ListBox));

    // File, Compile, Env and Peg have rising enum values, as the next test checks. Each context is
    // released and then destroyed before the next family's context is handled.
    registry.releaseAll();
    const auto n = [](Family f) { return std::to_string(static_cast<int>(f)); };
    const std::vector<std::string> expected = {
        "release " + n(Family::File),    "destroy " + n(Family::File), "release " + n(Family::Compile),
        "destroy " + n(Family::Compile), "release " + n(Family::Env),  "destroy " + n(Family::Env),
        "release " + n(Family::Peg),     "destroy " + n(Family::Peg)};
    EXPECT_EQ(expected, log);
    EXPECT_FALSE(registry.exists(Family::Peg));

    log.clear();
    // Running releaseAll on an already emptied registry is allowed and does nothing.
    registry.releaseAll();
    EXPECT_TRUE(log.empty()) << "a second release finds nothing";

    // A family used again after release starts from a fresh context; the registry's end releases it.
    registry.get<LoggingContext<Family::Window>>();
  }
  // Only Window's two entries appear: its release and then its destruction, run by the registry's
  // destructor at the closing brace.
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ("release " + std::to_string(static_cast<int>(Family::Window)), log[0]);
  // Later LoggingContext calls must not write through a pointer to this dead local vector.
  g_log = nullptr;
}

TEST(ContextRegistry, FamilyOrderIsTheUnloadOrder) {
  const Family order[] = {Family::File,       Family::ListBox,    Family::FileOpen, Family::Edit,
                          Family::Compile,    Family::Analyze,    Family::TeXProject, Family::String,
                          Family::Input,      Family::CollectStr, Family::Ispell,   Family::Window,
                          Family::Menu,       Family::Ole,        Family::HashStrStr, Family::HashStrInt,
                          Family::TextWindow, Family::Process,    Family::Monitor,  Family::Env,
                          Family::Calc,       Family::Peg};
  // All 22 families must appear here, so adding a family without listing it fails this assertion.
  ASSERT_EQ(static_cast<int>(Family::Count), static_cast<int>(sizeof order / sizeof order[0]));
  for (int i = 0; i < static_cast<int>(Family::Count); ++i) EXPECT_EQ(i, static_cast<int>(order[i]));
}

TEST(LastErrorWin32, SystemMessageOrEmpty) {
  const DWORD codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND};
  for (DWORD code : codes) {
    char expected[4096] = {};
    // The expected text uses the same flags. The buffer size minus one leaves room for the
    // terminator, and n excludes the terminator.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected, sizeof expected - 1, nullptr);
    ASSERT_GT(n, 0u);
    lastError().setWin32(code);
    // Equality with std::string(expected, n) means setWin32 keeps the system text exactly as it
    // is, trailing characters included.
    EXPECT_EQ(std::string(expected, n), lastError().text()) << code;
  }
  // A non-empty text first, so the empty result below proves setWin32 overwrote it.
  lastError().set("stale");
  lastError().setWin32(0x2000ABCDu);  // a customer code: the system has no text for it
  EXPECT_STREQ("", lastError().text());
}

TEST(LastErrorSetters, NullTextEmpties) {
  lastError().set("x");
  // The cast selects the const char* overload rather than the std::string one.
  lastError().set(static_cast<const char*>(nullptr));
  EXPECT_STREQ("", lastError().text());
}

TEST(Trace, LineThenSeparateLineEnd) {
  TraceCapture capture;
  // A null %s argument is printed as "(null)", and the line end arrives as a separate write.
  trace("zentrel.dll:FILE_OPENFILE: fname = `%s', mode = `%s'", "a.tex", static_cast<const char*>(nullptr));
  ASSERT_EQ(2u, capture.pieces().size());
  EXPECT_EQ("zentrel.dll:FILE_OPENFILE: fname = `a.tex', mode = `(null)'", capture.pieces()[0]);
  EXPECT_EQ("\n", capture.pieces()[1]);
}

TEST(Trace, IntegersAndLongLines) {
  TraceCapture capture;
  const std::string longText(100000, 'x');
  trace("n = %d, s = `%s'", -42, longText.c_str());
  ASSERT_EQ(1u, capture.lines().size());
  EXPECT_EQ("n = -42, s = `" + longText + "'", capture.lines()[0]);
}

// The formatted line is n - 1 bytes long: "s=", n - 4 letters and ";". For n = 500 that is 499
// bytes, and for n = 520 it is 519.
TEST(Trace, LinesOfEveryLengthAroundFiveHundredBytes) {
  for (std::size_t n = 500; n <= 520; ++n) {
    TraceCapture capture;
    const std::string text(n - 4, 'y');
    trace("s=%s;", text.c_str());
    ASSERT_EQ(2u, capture.pieces().size()) << n;
    EXPECT_EQ("s=" + text + ";", capture.pieces()[0]) << n;
    EXPECT_EQ("\n", capture.pieces()[1]) << n;
  }
}

TEST(Trace, LongAndShortLinesInTurn) {
  // 0 gives "[]". For n = 100000 the letter is 'a' + 100000 % 26 = 'e'. Mixing sizes checks that a
  // long line does not spoil the next short one.
  for (std::size_t n : {100000u, 10u, 600u, 300000u, 99999u, 0u, 511u}) {
    TraceCapture capture;
    const std::string text(n, static_cast<char>('a' + n % 26));
    trace("[%s]", text.c_str());
    ASSERT_EQ(1u, capture.lines().size()) << n;
    EXPECT_EQ("[" + text + "]", capture.lines()[0]) << n;
  }
}

TEST(Trace, JapaneseBytesUnchanged) {
  TraceCapture capture;
  // The bytes pass through %s unchanged, with no code-page conversion.
  trace("%s", kBadTextPointer);
  ASSERT_EQ(1u, capture.lines().size());
  EXPECT_EQ(kBadTextBytes, capture.lines()[0]);
}

TEST(Trace, WideLine) {
  TraceCapture capture;
  // traceW takes a wide format and wide arguments, yet the captured line is the narrow text.
  traceW(L"zentrel.dll:PEG_PARSE: name = %s, str = %s", L"calc", L"1+2");
  ASSERT_EQ(1u, capture.lines().size());
  EXPECT_EQ("zentrel.dll:PEG_PARSE: name = calc, str = 1+2", capture.lines()[0]);
}

TEST(ResultTexts, SharedTextIsOverwrittenInPlace) {
  // set returns a pointer into one shared buffer, so after the second set the first pointer reads
  // "xyz" too.
  const char* first = sharedResult().set(std::string("ABC"));
  const char* second = sharedResult().set("xyz");
  EXPECT_STREQ("xyz", first) << "a macro that kept the first pointer sees the second result";
  EXPECT_STREQ("xyz", second);
  regexResult().set("regex");
  EXPECT_STREQ("xyz", sharedResult().c_str()) << "the regular-expression text is separate";
  // pegResult keeps a wide text of its own.
  EXPECT_STREQ(L"peg", pegResult().set(L"peg"));
  // A null text leaves the shared result empty and returns "".
  EXPECT_STREQ("", sharedResult().set(static_cast<const char*>(nullptr)));
}

}  // namespace

// The ISPELL_ exports of zentrel.dll against Debian's real ispell (English dictionary), reached
// through the unixtools relay, and against child.exe as a checker that greets but never answers.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Child.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

const char kRunaway[] = "ispellが暴走";
const char kStartFailed[] = "ispellの起動に失敗";
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

std::string ispellPath() { return windowsPath(UNIXTOOLS_BIN) + "\\ispell.exe"; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The variable's value, or "<unset>".
std::string env(const char* name) {
  std::vector<char> buffer(32768);
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return "<unset>";
  return std::string(buffer.data(), n);
}

// Calls visit(process id) for each child.exe started by this process that runs; false when the
// processes cannot be listed.
template <class Visit>
bool forEachChild(Visit visit) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiA(entry.szExeFile, "child.exe") == 0) {
      visit(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return true;
}

// Running child.exe processes started by this process.
int runningChildren() {
  int count = 0;
  return forEachChild([&count](DWORD) { ++count; }) ? count : -1;
}

// Ends the child.exe processes started by this process, as if they had died; how many.
int killChildren() {
  int count = 0;
  forEachChild([&count](DWORD id) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) return;
    if (TerminateProcess(process, 9) && WaitForSingleObject(process, 10000) == WAIT_OBJECT_0) ++count;
    CloseHandle(process);
  });
  return count;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The line with each double-byte character as two blanks: what the checker is to read.
std::string blanked(const std::string& line) {
  std::string out = line;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(out[i])) && i + 1 < out.size()) {
      out[i] = out[i + 1] = ' ';
      ++i;
    }
  }
  return out;
}

bool isCharBoundary(const std::string& line, std::size_t at) {
  std::size_t i = 0;
  while (i < at) i += IsDBCSLeadByte(static_cast<BYTE>(line[i])) ? 2 : 1;
  return i == at;
}

// The texts sent to the checker, from the trace (each ends with its line feed).
std::vector<std::string> sentPieces(const TraceCapture& trace) {
  const std::string head = "zentrel::ISpell::GetInput 「", tail = "」をispellに送信";
  std::vector<std::string> pieces;
  for (const std::string& p : trace.pieces()) {
    if (p.compare(0, head.size(), head) == 0 && p.size() >= head.size() + tail.size() &&
        p.compare(p.size() - tail.size(), tail.size(), tail) == 0) {
      pieces.push_back(p.substr(head.size(), p.size() - head.size() - tail.size()));
    }
  }
  return pieces;
}

class Ispell : public testing::Test {
 protected:
  // The folder outlives the library: unloading it may still write the personal dictionary.
  TempDir dir;
  Dll dll{zentrelPath()};
  int (*init)(const char*, const char*, const char*) = dll.fn<int(const char*, const char*, const char*)>("ISPELL_INIT");
  int (*uninit)() = dll.fn<int()>("ISPELL_UNINIT");
  int (*checkDown)(const char*) = dll.fn<int(const char*)>("ISPELL_CHECKDOWN");
  int (*checkUp)(const char*) = dll.fn<int(const char*)>("ISPELL_CHECKUP");
  const char* (*checkStr)(int) = dll.fn<const char*(int)>("ISPELL_GETCHECKSTR");
  int (*checkPos)() = dll.fn<int()>("ISPELL_GETCHECKPOS");
  int (*checkLen)() = dll.fn<int()>("ISPELL_GETCHECKLEN");
  int (*checkStrNum)() = dll.fn<int()>("ISPELL_GETCHECKSTRNUM");
  int (*addDic)(const char*) = dll.fn<int(const char*)>("ISPELL_ADDDIC");
  int (*acceptWord)(const char*) = dll.fn<int(const char*)>("ISPELL_ACCEPTWORD");
  int (*setEnv)(const char*, const char*) = dll.fn<int(const char*, const char*)>("ISPELL_SETENV");
  int (*clearEnv)() = dll.fn<int()>("ISPELL_CLEARENV");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");

  std::string personal() const { return dir.file("personal.words"); }
  std::string options() const { return "-d american -p \"" + personal() + "\""; }
  void startIspell() {
    ASSERT_EQ(1, init(ispellPath().c_str(), options().c_str(), "")) << lastError();
  }

  struct Found {
    int pos;
    int len;
    std::vector<std::string> suggestions;
    bool operator==(const Found& o) const { return pos == o.pos && len == o.len && suggestions == o.suggestions; }
    friend void PrintTo(const Found& f, std::ostream* os) {
      *os << f.pos << "," << f.len << ":";
      for (const auto& s : f.suggestions) *os << " [" << s << "]";
    }
  };
  Found found() {
    Found f{checkPos(), checkLen(), {}};
    for (int i = 0, n = checkStrNum(); i < n; ++i) f.suggestions.push_back(checkStr(i));
    return f;
  }
};

TEST_F(Ispell, StartsOnceGreetsAndStops) {
  // Nothing found yet.
  EXPECT_EQ(-1, checkPos());
  EXPECT_EQ(0, checkLen());
  EXPECT_EQ(0, checkStrNum());
  EXPECT_STREQ("", checkStr(0));

  startIspell();
  const std::string greeting = lastError();
  EXPECT_EQ(0u, greeting.find("@(#) International Ispell")) << greeting;
  EXPECT_EQ("\r\n", greeting.substr(greeting.size() - 2));
  EXPECT_EQ(0, init(ispellPath().c_str(), options().c_str(), ""));
  EXPECT_STREQ("ispellは既に起動している．", lastError());

  EXPECT_EQ(1, uninit());
  EXPECT_EQ(0, uninit());
  startIspell();  // again, after a stop
  EXPECT_EQ(2, checkDown("a helo"));
}

TEST_F(Ispell, MisspellingsInLinesThatMixJapaneseAndEnglish) {
  startIspell();
  const std::vector<std::string> helo{"halo", "held", "hell", "hello", "helm", "helot", "help", "hero", "he lo", "he-lo"};
  struct Case {
    std::string line;
    Found down, up;
  };
  const Case cases[] = {
      {"日本語のテストでhelo wrold、テスト", {16, 4, helo}, {21, 5, {"world"}}},
      // The second bytes of テスト are 'e', 'X' and 'g': ispell must not read "ghelo".
      {"テストhelo", {6, 4, helo}, {6, 4, helo}},
      {"アイウwrold", {6, 5, {"world"}}, {6, 5, {"world"}}},
      {"wrold　ｶﾀｶﾅ　helo", {0, 5, {"world"}}, {13, 4, helo}},
      // "# word offset": no suggestions at all.
      {"qzxjvk and wrold", {0, 6, {}}, {11, 5, {"world"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.down.pos, checkDown(c.line.c_str())) << c.line;
    EXPECT_EQ(c.down, found()) << c.line;
    EXPECT_EQ(c.up.pos, checkUp(c.line.c_str())) << c.line;
    EXPECT_EQ(c.up, found()) << c.line;
  }
  EXPECT_STREQ("", checkStr(-1));
  EXPECT_STREQ("", checkStr(1));

  // A correct line leaves the last misspelling readable.
  const Found before = found();
  for (const char* line : {"Hello world, 日本語です。", "", "   "}) {
    EXPECT_EQ(-1, checkDown(line)) << line;
    EXPECT_EQ(-1, checkUp(line)) << line;
    EXPECT_EQ(before, found());
  }
  // The suggestion text itself, valid until the next check.
  checkDown("helo");
  const char* third = checkStr(3);
  EXPECT_STREQ("hello", third);
  EXPECT_EQ(third, checkStr(3));
}

TEST_F(Ispell, CommandCharactersAreDroppedAndCounted) {
  startIspell();
  struct Case {
    const char* line;
    int down, up;
    const char* sent;  // the first text sent
  };
  const Case cases[] = {
      {"#include helo", 9, 9, "include helo\n"},
      {"*@#~+-!%`^&.wrold", 12, 12, "wrold\n"},
      {"+helo -wrold", 1, 7, "helo -wrold\n"},
      {"***", -1, -1, nullptr},
  };
  for (const Case& c : cases) {
    TraceCapture trace;
    EXPECT_EQ(c.down, checkDown(c.line)) << c.line;
    const std::vector<std::string> sent = sentPieces(trace);
    if (c.sent) {
      ASSERT_EQ(1u, sent.size()) << c.line;
      EXPECT_EQ(c.sent, sent[0]);
    } else {
      EXPECT_TRUE(sent.empty()) << c.line;
    }
    EXPECT_EQ(c.up, checkUp(c.line)) << c.line;
  }
}

TEST_F(Ispell, TraceLines) {
  TraceCapture trace;
  EXPECT_EQ(1, init(ispellPath().c_str(), "-d american", ""));
  EXPECT_EQ(9, checkDown("#include helo"));
  EXPECT_EQ(-1, checkUp("fine"));
  const std::vector<std::string>& p = trace.pieces();
  const std::vector<std::string> expected = {
      "zentrel.dll:ISPELL_INIT: cmd = `" + ispellPath() + "',opt = `-d american',curdir = `'",
      "zentrel.dll:ISPELL_CHECKDOWN: line = `#include helo'",
      "zentrel::ISpell::CheckDown #include heloをチェック",
      "zentrel::ISpell::GetInput 「include helo\n」をispellに送信",
      "zentrel::ISpell::GetInput : 戻り値は「*\r\n& helo 10 8: halo, held, hell, hello, helm, helot, help, hero, he lo, "
      "he-lo\r\n\r\n」",
      "zentrel.dll:ISPELL_CHECKUP: line = `fine'",
      "zentrel::ISpell::CheckUp fineをチェック",
      "zentrel::ISpell::GetInput 「fine\n」をispellに送信",
      "zentrel::ISpell::GetInput : 戻り値は「*\r\n\r\n」",
  };
  std::vector<std::string> lines;
  for (const std::string& piece : p) {
    if (piece != "\n") lines.push_back(piece);
  }
  EXPECT_EQ(expected, lines);
}

// A 500-byte line: words across the borders of the 200-byte pieces, and double-byte characters
// right at them.
std::string longLine(bool misspelled) {
  std::string line;
  auto fill = [&](std::size_t upto) {
    while (line.size() + 4 <= upto) line += "the ";
    while (line.size() < upto) line += ' ';
  };
  fill(20);
  line += misspelled ? "helo " : "hello ";
  fill(98);
  line += "because ";  // over byte 100 (second piece from the end)
  fill(197);
  line += misspelled ? "wrold " : "world ";  // over byte 200 (first piece from the start)
  fill(299);
  line += "テスト ";  // a character over byte 300 (first piece from the end)
  fill(401);
  line += "テスト ";  // a character over byte 402 (second piece from the start)
  fill(460);
  line += misspelled ? "speling " : "spelling ";
  fill(500);
  return line;
}

TEST_F(Ispell, LongLinesGoInPiecesThatCutNoWordAndNoCharacter) {
  startIspell();
  const std::string line = longLine(false);
  ASSERT_EQ(500u, line.size());
  for (bool up : {false, true}) {
    TraceCapture trace;
    EXPECT_EQ(-1, up ? checkUp(line.c_str()) : checkDown(line.c_str()));
    std::vector<std::string> pieces = sentPieces(trace);
    ASSERT_EQ(3u, pieces.size()) << (up ? "up" : "down");
    if (up) std::reverse(pieces.begin(), pieces.end());
    std::string joined;
    for (std::string& piece : pieces) {
      ASSERT_EQ('\n', piece.back());
      piece.pop_back();
      EXPECT_LE(piece.size(), 210u);
      joined += piece;
      const std::size_t border = joined.size();
      if (border < line.size()) {
        EXPECT_TRUE(isCharBoundary(line, border)) << border;
        EXPECT_FALSE(isLetter(line[border - 1]) && isLetter(line[border])) << border;
      }
    }
    EXPECT_EQ(blanked(line), joined);
  }

  std::string wrong = longLine(true);
  EXPECT_EQ(20, checkDown(wrong.c_str()));
  EXPECT_EQ(4, checkLen());
  EXPECT_EQ(460, checkUp(wrong.c_str()));
  EXPECT_EQ(7, checkLen());
  // Only the word over the border is wrong: it is found whole.
  std::string one = longLine(false);
  one.replace(197, 5, "wrold");
  EXPECT_EQ(197, checkDown(one.c_str()));
  EXPECT_EQ(5, checkLen());
  EXPECT_STREQ("world", checkStr(0));
  EXPECT_EQ(197, checkUp(one.c_str()));
  EXPECT_EQ(5, checkLen());
}

TEST_F(Ispell, AddedWordsAreKeptAcceptedWordsOnlyForTheRun) {
  startIspell();
  EXPECT_EQ(4, checkDown("the orivelzq test"));
  EXPECT_EQ(4, checkDown("the zentrelqx test"));
  EXPECT_EQ(1, addDic("orivelzq")) << lastError();
  EXPECT_EQ(1, acceptWord("zentrelqx")) << lastError();
  EXPECT_EQ(-1, checkDown("the orivelzq test"));
  EXPECT_EQ(-1, checkUp("the zentrelqx test"));
  EXPECT_EQ(1, uninit());
  // The checker wrote its personal dictionary when its input ended.
  const std::string words = readFile(personal());
  EXPECT_NE(std::string::npos, words.find("orivelzq")) << words;
  EXPECT_EQ(std::string::npos, words.find("zentrelqx")) << words;

  startIspell();
  EXPECT_EQ(-1, checkDown("the orivelzq test"));
  EXPECT_EQ(4, checkDown("the zentrelqx test"));
  // A line end in the word does not smuggle in a second command (ispell refuses the blank).
  addDic("qqorivel\n*zzorivel");
  EXPECT_EQ(0, checkDown("zzorivel"));
  EXPECT_EQ(0, checkDown("qqorivel"));

  // Without a checker nothing is added: that is no success.
  EXPECT_EQ(1, uninit());
  EXPECT_EQ(0, addDic("orivelzq"));
  EXPECT_STREQ("ispellは起動していない．", lastError());
  EXPECT_EQ(0, acceptWord("orivelzq"));
  EXPECT_STREQ("ispellは起動していない．", lastError());
}

TEST_F(Ispell, EnvironmentTableReachesTheCheckerOnly) {
  SetEnvironmentVariableA("ORIVEL_ISPELL_DIR", dir.path().c_str());
  SetEnvironmentVariableA("ORIVEL_ISPELL_KEEP", "before");
  EXPECT_EQ(1, setEnv("DICTIONARY", "orivel-no-such-dictionary"));
  EXPECT_EQ(1, setEnv("DICTIONARY", "american"));  // replaces
  EXPECT_EQ(1, setEnv("WORDLIST", "%ORIVEL_ISPELL_DIR%\\env.words"));
  EXPECT_EQ(1, setEnv("ORIVEL_ISPELL_KEEP", "changed"));
  EXPECT_EQ(1, setEnv("ORIVEL_ISPELL_TWIN", "upper"));
  EXPECT_EQ(1, setEnv("orivel_ispell_twin", "lower"));  // the same variable under Windows
  const std::string dictionary = env("DICTIONARY"), wordlist = env("WORDLIST");

  ASSERT_EQ(1, init(ispellPath().c_str(), "", "")) << lastError();
  EXPECT_EQ(dictionary, env("DICTIONARY"));
  EXPECT_EQ(wordlist, env("WORDLIST"));
  EXPECT_EQ("before", env("ORIVEL_ISPELL_KEEP"));
  EXPECT_EQ("<unset>", env("ORIVEL_ISPELL_TWIN"));

  EXPECT_EQ(4, checkDown("the orivelenvword"));
  EXPECT_EQ(1, addDic("orivelenvword"));
  EXPECT_EQ(1, uninit());
  EXPECT_NE(std::string::npos, readFile(dir.file("env.words")).find("orivelenvword"));

  // Cleared: the next start has ispell's own default dictionary and no personal one of ours.
  EXPECT_EQ(1, clearEnv());
  EXPECT_EQ(1, setEnv("DICTIONARY", "orivel-no-such-dictionary"));
  EXPECT_EQ(1, clearEnv());
  ASSERT_EQ(1, init(ispellPath().c_str(), "", "")) << lastError();
  EXPECT_EQ(4, checkDown("the orivelenvword"));
  SetEnvironmentVariableA("ORIVEL_ISPELL_DIR", nullptr);
  SetEnvironmentVariableA("ORIVEL_ISPELL_KEEP", nullptr);
}

TEST_F(Ispell, HangingCheckerGivesUpWithinTheLimit) {
  // One that never answers, and one that writes without end but never ends an answer.
  for (const char* mode : {"ispell hang", "ispell babble"}) {
    ASSERT_EQ(1, init(childPath().c_str(), mode, "")) << mode << ": " << lastError();
    EXPECT_EQ(1, runningChildren());
    for (bool up : {false, true}) {
      const DWORD t0 = GetTickCount();
      EXPECT_EQ(-2, up ? checkUp("helo wrold") : checkDown("helo wrold")) << mode;
      const DWORD elapsed = GetTickCount() - t0;
      EXPECT_STREQ(kRunaway, lastError());
      EXPECT_GE(elapsed, 2000u) << mode;
      EXPECT_LT(elapsed, 3500u) << mode;
    }
    // Neither ends at the end of its input: stopped by force after a second.
    const DWORD t0 = GetTickCount();
    EXPECT_EQ(1, uninit());
    EXPECT_GE(GetTickCount() - t0, 1000u);
    EXPECT_EQ(0, runningChildren());
  }
}

TEST_F(Ispell, CheckerThatDiedGivesUpWithinTheLimit) {
  ASSERT_EQ(1, init(childPath().c_str(), "ispell hang", "")) << lastError();
  ASSERT_EQ(1, killChildren());
  for (bool up : {false, true}) {
    const DWORD t0 = GetTickCount();
    EXPECT_EQ(-2, up ? checkUp("helo wrold") : checkDown("helo wrold"));
    const DWORD elapsed = GetTickCount() - t0;
    EXPECT_STREQ(kRunaway, lastError());
    EXPECT_GE(elapsed, 2000u);
    EXPECT_LT(elapsed, 3500u);
  }
  EXPECT_EQ(0, addDic("orivelword"));
  EXPECT_EQ(0, uninit());  // it was no longer running
  // Nothing of it stands in the way of the next checker.
  startIspell();
  EXPECT_EQ(5, checkDown("this wrold"));
}

TEST_F(Ispell, CheckingWithoutACheckerTimesOut) {
  const DWORD t0 = GetTickCount();
  EXPECT_EQ(-2, checkDown("helo"));
  EXPECT_GE(GetTickCount() - t0, 2000u);
  EXPECT_STREQ(kRunaway, lastError());
  EXPECT_EQ(-1, checkPos());
}

TEST_F(Ispell, StartFailures) {
  EXPECT_EQ(0, init(dir.file("no-such-ispell.exe").c_str(), "", ""));
  EXPECT_STREQ(kStartFailed, lastError());
  EXPECT_EQ(0, init(ispellPath().c_str(), "", dir.file("no-such-folder").c_str()));
  EXPECT_STREQ(kStartFailed, lastError());

  // A checker that ends right after its greeting: the greeting tells why.
  ASSERT_EQ(1, init(childPath().c_str(), "ispell hang", ""));
  EXPECT_STREQ("@(#) orivel child checker\r\n", lastError());
  EXPECT_EQ(1, uninit());
  EXPECT_EQ(0, init(childPath().c_str(), "ispell quit", ""));
  EXPECT_STREQ("@(#) orivel child checker\r\n", lastError());
  // One that never greets is not waited for without end.
  const DWORD t0 = GetTickCount();
  EXPECT_EQ(0, init(childPath().c_str(), "echo", ""));
  EXPECT_STREQ(kStartFailed, lastError());
  EXPECT_LT(GetTickCount() - t0, 8000u);
  EXPECT_EQ(0, runningChildren());
  // Nothing is left running: a real one starts now.
  startIspell();
}

TEST_F(Ispell, NullTexts) {
  EXPECT_EQ(-1, checkDown(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(-1, checkUp(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, init(nullptr, "", ""));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, init(ispellPath().c_str(), nullptr, ""));
  EXPECT_EQ(0, addDic(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, acceptWord(nullptr));
  EXPECT_EQ(0, setEnv(nullptr, "x"));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, setEnv("ORIVEL_ISPELL_X", nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, runningChildren());
}

TEST_F(Ispell, UnloadStopsTheChecker) {
  // The real one ends at the end of its input and keeps the added word.
  startIspell();
  EXPECT_EQ(1, addDic("orivelunload"));
  EXPECT_EQ(0, init(childPath().c_str(), "ispell hang", ""));  // refused: one runs
  dll.unload();
  EXPECT_NE(std::string::npos, readFile(personal()).find("orivelunload"));

  // One that ignores the end of its input is ended.
  Dll again{zentrelPath()};
  auto start = again.fn<int(const char*, const char*, const char*)>("ISPELL_INIT");
  ASSERT_EQ(1, start(childPath().c_str(), "ispell hang", ""));
  EXPECT_EQ(1, runningChildren());
  again.unload();
  EXPECT_EQ(0, runningChildren());
}

}  // namespace

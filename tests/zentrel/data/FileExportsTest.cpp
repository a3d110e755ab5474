// The FILE_ exports of zentrel.dll on real files under Wine, with Japanese paths whose second
// bytes are 0x5C (表示, ソース): numbered files, search, delete, copy, directories, time stamps,
// path normalisation and comparison, sorting with a partner file and the queries.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/SystemMessage.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

using TextFn = const char*();
using IntFn = int();
using Int1 = int(const char*);
using Int2 = int(const char*, const char*);
using Text1 = const char*(const char*);
using IntOfNumber = int(int);
using TextOfNumber = const char*(int);

// Messages compared byte for byte with GETLASTERROR: one for a null text pointer, one for an empty
// file name, and one for any file number that names no open stream.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";
const char kEmptyName[] = "ファイル名が空です．";
const char kBadNumber[] = "無効なハンドルです．";

// Reads in binary, so CR LF pairs, Ctrl-Z and zero bytes show as they are on disk. A file that
// cannot be opened gives an empty string, just like an empty file.
std::string readBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// True for a file and for a directory alike.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Clearing sets FILE_ATTRIBUTE_NORMAL, which drops every other attribute as well. A failing ASSERT
// returns only from this helper, not from the calling test.
void setReadOnly(const std::string& path, bool on) {
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL)) << path;
}

// Sets the last write time (100 ns units since 1601).
void setWriteTime(const std::string& path, unsigned long long ticks) {
  // Write-attributes access is all SetFileTime needs, and sharing read and write lets this open
  // work while another handle is held.
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
  FILETIME t;
  // The 64-bit tick count is split into the low and high 32-bit halves of FILETIME; the null
  // creation and access times stay unchanged.
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &t));
  CloseHandle(file);
}

// Read-only files are made writable again before the temporary folder goes.
class Dir : public TempDir {
 public:
  // This body runs before TempDir's destructor, so the held handles are closed and the read-only
  // bits cleared before the base class handles the folder.
  ~Dir() {
    for (HANDLE h : held) CloseHandle(h);
    for (const std::string& p : readOnly) SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::string readOnlyFile(const std::string& name, const std::string& bytes) {
    const std::string p = write(name, bytes);
    readOnly.push_back(p);
    setReadOnly(p, true);
    return p;
  }
  // A read-only file that nobody can open for writing: Wine lets root write read-only files,
  // so the test also holds it open for reading without shared writing. `code` gets the error
  // a write open meets.
  std::string unwritableFile(const std::string& name, const std::string& bytes, DWORD& code) {
    const std::string p = readOnlyFile(name, bytes);
    // Opened without FILE_SHARE_WRITE: while this handle is held, every open asking for write
    // access is refused, whatever the read-only bit allows.
    HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) held.push_back(h);
    HANDLE probe = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
    // The probe meets the same refusal the library will meet on this file, so tests compare this
    // code's system message with GETLASTERROR.
    code = GetLastError();
    EXPECT_EQ(INVALID_HANDLE_VALUE, probe) << p;
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    return p;
  }
  std::vector<std::string> readOnly;
  std::vector<HANDLE> held;
};

// The names in a directory.
std::set<std::string> entries(const std::string& dir) {
  // "." and ".." are left out; a folder that cannot be listed gives an empty set.
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

// The wrappers take std::string, so tests that pass a null pointer call dll.fn directly.
class Files : public testing::Test {
 public:
  Dll dll{zentrelPath()};
  Dir dir;
  const char* lastError() { return dll.fn<TextFn>("GETLASTERROR")(); }
  int open(const std::string& name, const char* mode) { return dll.fn<Int2>("FILE_OPENFILE")(name.c_str(), mode); }
  const char* readLine(int fp) { return dll.fn<TextOfNumber>("FILE_READFILELINE")(fp); }
  int writeText(const char* text, int fp) { return dll.fn<int(const char*, int)>("FILE_WRITEFILE")(text, fp); }
  int isEof(int fp) { return dll.fn<IntOfNumber>("FILE_ISEOF")(fp); }
  int close(int fp) { return dll.fn<IntOfNumber>("FILE_CLOSEFILE")(fp); }
  int remove(const std::string& name) { return dll.fn<Int1>("FILE_DELETEFILE")(name.c_str()); }
  int createDir(const std::string& name) { return dll.fn<Int1>("FILE_CREATEDIR")(name.c_str()); }
  int copy(const std::string& a, const std::string& b) { return dll.fn<Int2>("FILE_COPYFILE")(a.c_str(), b.c_str()); }
  // caseSense and width default to 1; a 0 makes the sort ignore case or character width, matching
  // NORM_IGNORECASE and NORM_IGNOREWIDTH in OrderMatchesCompareStringWithTies.
  int sort(const std::string& name, const char* partner, int caseSense = 1, int width = 1) {
    return dll.fn<int(const char*, const char*, int, int)>("FILE_SORTFILE")(name.c_str(), partner, caseSense, width);
  }
  const char* regular(const char* path) { return dll.fn<Text1>("FILE_TRANSREGULARPATH")(path); }
  int same(const char* a, const char* b) { return dll.fn<Int2>("FILE_CHECKSAMEFILE")(a, b); }
  int compareTimes(const std::string& a, const std::string& b) {
    return dll.fn<Int2>("FILE_COMPARETIMESTAMP")(a.c_str(), b.c_str());
  }
  const char* which(const char* cmd, int n) { return dll.fn<const char*(const char*, int)>("FILE_WHICH")(cmd, n); }
};

TEST_F(Files, NumbersAreSlotsAndFreedSlotsAreReused) {
  const int a = open(dir.file("a.txt"), "w");
  const int b = open(dir.file("b.txt"), "w");
  const int c = open(dir.file("c.txt"), "w");
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  EXPECT_EQ(3, c);
  // Closing 2 frees that slot. The next open takes 2 again, and the one after it takes the next
  // unused number, 4.
  EXPECT_EQ(1, close(b));
  EXPECT_EQ(2, open(dir.file("d.txt"), "w"));
  EXPECT_EQ(4, open(dir.file("e.txt"), "w"));
  // A failed open takes no number.
  EXPECT_EQ(0, open(dir.file("missing.txt"), "r"));
  EXPECT_EQ(5, open(dir.file("f.txt"), "w"));
  for (int fp = 1; fp <= 5; ++fp) EXPECT_EQ(1, close(fp)) << fp;
}

TEST_F(Files, WriteThenReadLines) {
  const std::string name = dir.file("表示\\ソース.tex");
  ASSERT_TRUE(CreateDirectoryA(dir.file("表示").c_str(), nullptr));
  int fp = open(name, "w");
  ASSERT_NE(0, fp) << lastError();
  // In text mode "w", each \n becomes CR LF on disk, and even an empty write returns 1.
  EXPECT_EQ(1, writeText("\\section{ソース}\n", fp));
  EXPECT_EQ(1, writeText("", fp));
  EXPECT_EQ(1, writeText("last", fp));  // nothing is appended
  EXPECT_EQ(1, close(fp));
  EXPECT_EQ("\\section{ソース}\r\nlast", readBytes(name));  // text mode

  fp = open(name, "r");
  ASSERT_NE(0, fp);
  EXPECT_EQ(0, isEof(fp));
  // Text mode turns CR LF back into \n, and each line keeps its line end.
  EXPECT_STREQ("\\section{ソース}\n", readLine(fp));
  EXPECT_STREQ("last", readLine(fp));
  // isEof turns 1 only after the read that reached the end; later reads give "".
  EXPECT_EQ(1, isEof(fp));
  EXPECT_STREQ("", readLine(fp));
  EXPECT_EQ(1, isEof(fp));
  // Writing to a file opened for reading fails with a message.
  EXPECT_EQ(0, writeText("x", fp));
  EXPECT_STRNE("", lastError());
  EXPECT_EQ(1, close(fp));

  // "ab" appends in binary, so this \n stays a lone LF right after "last".
  fp = open(name, "ab");
  ASSERT_NE(0, fp);
  EXPECT_EQ(1, writeText("+\n", fp));
  EXPECT_EQ(1, close(fp));
  EXPECT_EQ("\\section{ソース}\r\nlast+\n", readBytes(name));
}

TEST_F(Files, LongLinesComeInPiecesOfTheBuffer) {
  const std::string line(10000, 'x');
  const std::string name = dir.write("long.txt", line + "\nend\n");
  const int fp = open(name, "r");
  ASSERT_NE(0, fp);
  // Each read gives at most 4094 bytes. 10000 - 2 × 4094 leaves 1812 x's, which come with the \n
  // on the third read.
  EXPECT_EQ(std::string(4094, 'x'), readLine(fp));
  EXPECT_EQ(std::string(4094, 'x'), readLine(fp));
  EXPECT_EQ(std::string(10000 - 2 * 4094, 'x') + "\n", readLine(fp));
  EXPECT_STREQ("end\n", readLine(fp));
  EXPECT_STREQ("", readLine(fp));
  EXPECT_EQ(1, close(fp));
}

TEST_F(Files, BadNumbers) {
  const int fp = open(dir.write("x.txt", "x\n"), "r");
  ASSERT_EQ(1, fp);
  ASSERT_EQ(1, close(fp));
  // Zero, a negative, a freed slot, an unused slot, a large number and INT_MIN all get the same
  // refusal from each of the four exports.
  for (int bad : {0, -1, 1, 2, 1000, -2147483647 - 1}) {  // 1 is closed now
    EXPECT_STREQ("", readLine(bad)) << bad;
    EXPECT_STREQ(kBadNumber, lastError()) << bad;
    EXPECT_EQ(0, writeText("x", bad)) << bad;
    EXPECT_STREQ(kBadNumber, lastError()) << bad;
    // isEof reports a bad number as -1, which keeps 0 and 1 for streams that are open.
    EXPECT_EQ(-1, isEof(bad)) << bad;
    EXPECT_STREQ(kBadNumber, lastError()) << bad;
    EXPECT_EQ(0, close(bad)) << bad;
    EXPECT_STREQ(kBadNumber, lastError()) << bad;
  }
}

TEST_F(Files, OpenFailures) {
  // An empty name has its own message, a missing file gets the system's, and a missing folder gets
  // some message.
  EXPECT_EQ(0, open("", "r"));
  EXPECT_STREQ(kEmptyName, lastError());
  EXPECT_EQ(0, open(dir.file("missing.txt"), "r"));
  EXPECT_EQ(systemMessage(ERROR_FILE_NOT_FOUND), lastError());
  EXPECT_EQ(0, open(dir.file("no\\such\\dir.txt"), "w"));
  EXPECT_STRNE("", lastError());
  EXPECT_EQ(0, open(dir.file("x.txt"), "q"));  // a mode the run time does not know
  EXPECT_EQ(systemMessage(ERROR_INVALID_PARAMETER), lastError());
  EXPECT_EQ(0, open(dir.file("x.txt"), ""));
  EXPECT_EQ(systemMessage(ERROR_INVALID_PARAMETER), lastError());
  EXPECT_EQ(0, dll.fn<Int2>("FILE_OPENFILE")(dir.file("x.txt").c_str(), nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, dll.fn<Int2>("FILE_OPENFILE")(nullptr, "r"));
  EXPECT_STREQ(kBadPointer, lastError());
  // None of the refused opens, including those with an unknown or missing mode, left x.txt behind.
  EXPECT_FALSE(exists(dir.file("x.txt")));

  DWORD code = 0;
  const std::string readOnly = dir.unwritableFile("ro.txt", "keep\n", code);
  // The write open fails with the probed system error, and the contents stay, so "w" did not
  // truncate the file first.
  EXPECT_EQ(0, open(readOnly, "w"));
  EXPECT_EQ(systemMessage(code), lastError());
  EXPECT_EQ("keep\n", readBytes(readOnly));
  const int fp = open(readOnly, "r");
  EXPECT_NE(0, fp);
  // A successful open empties the error text again.
  EXPECT_STREQ("", lastError());
  close(fp);
}

// fclose lets go of the stream also when its final write fails: the number must be free then,
// not keep a stream that is gone (closing it again, or at unload, would close it twice).
TEST_F(Files, FailedCloseFreesTheNumber) {
  // The library's streams live in the process's run time, as this program's do: the stream gets
  // the lowest free descriptor, which is closed behind its back below.
  const int descriptor = _open("NUL", _O_WRONLY);
  // The descriptor is closed at once, so it is the lowest free one when the library's fopen runs
  // and the stream takes it.
  ASSERT_NE(-1, descriptor);
  _close(descriptor);
  const int fp = open(dir.file("x.txt"), "w");
  ASSERT_EQ(1, fp);
  // Confirms the stream now owns the descriptor that was freed above.
  ASSERT_NE(-1, _get_osfhandle(descriptor));
  ASSERT_EQ(1, writeText("kept in the stream's buffer", fp));
  // Closing the descriptor under the stream makes the final flush inside FILE_CLOSEFILE fail.
  ASSERT_EQ(0, _close(descriptor));
  EXPECT_EQ(0, close(fp));
  EXPECT_STRNE("", lastError());
  // The failed close still freed the number: a second close reports a bad number, and the next
  // open gets 1 again.
  EXPECT_EQ(0, close(fp));
  EXPECT_STREQ(kBadNumber, lastError());
  EXPECT_EQ(1, open(dir.file("next.txt"), "w"));
  EXPECT_EQ(1, close(1));
}

TEST_F(Files, UnloadClosesOpenFiles) {
  const std::string name = dir.file("pending.txt");
  const int fp = open(name, "w");
  ASSERT_NE(0, fp);
  ASSERT_EQ(1, writeText("buffered", fp));
  // Unloading has to close the open stream, or its buffered text would not reach the file.
  dll.unload();
  EXPECT_EQ("buffered", readBytes(name));
}

TEST_F(Files, DirectorySearch) {
  ASSERT_TRUE(CreateDirectoryA(dir.file("表示").c_str(), nullptr));
  dir.write("表示\\ソース.tex", "");
  dir.write("表示\\a.tex", "");
  dir.write("表示\\b.bib", "");
  ASSERT_TRUE(CreateDirectoryA(dir.file("表示\\sub").c_str(), nullptr));

  std::set<std::string> found;
  std::string name = dll.fn<Text1>("FILE_FINDFIRSTFILE")(dir.file("表示\\*").c_str());
  // The guard of 100 keeps a search that never returns "" from hanging the test; insert's second
  // member catches a name returned twice.
  for (int guard = 0; !name.empty() && guard < 100; ++guard) {
    EXPECT_TRUE(found.insert(name).second) << name;
    name = dll.fn<TextFn>("FILE_FINDNEXT")();
  }
  // "." and ".." are not returned, and the subfolder is listed along with the files.
  EXPECT_EQ((std::set<std::string>{"ソース.tex", "a.tex", "b.bib", "sub"}), found);
  EXPECT_STREQ("", dll.fn<TextFn>("FILE_FINDNEXT")());

  EXPECT_STREQ("a.tex", dll.fn<Text1>("FILE_FINDFIRSTFILE")(dir.file("表示\\a.*").c_str()));
  // A new search ends the previous one.
  EXPECT_STREQ("b.bib", dll.fn<Text1>("FILE_FINDFIRSTFILE")(dir.file("表示\\*.bib").c_str()));
  // Only b.bib matches the newer pattern, so the next call ends that search.
  EXPECT_STREQ("", dll.fn<TextFn>("FILE_FINDNEXT")());
  EXPECT_EQ(1, dll.fn<IntFn>("FILE_FINDCLOSE")());
  EXPECT_STREQ("", dll.fn<TextFn>("FILE_FINDNEXT")());
  // FILE_FINDCLOSE returns 1 even when no search is open.
  EXPECT_EQ(1, dll.fn<IntFn>("FILE_FINDCLOSE")());

  EXPECT_STREQ("", dll.fn<Text1>("FILE_FINDFIRSTFILE")(dir.file("表示\\*.none").c_str()));
  EXPECT_STREQ("", dll.fn<TextFn>("FILE_FINDNEXT")());
  // Empty and null patterns both give "".
  EXPECT_STREQ("", dll.fn<Text1>("FILE_FINDFIRSTFILE")(""));
  EXPECT_STREQ("", dll.fn<Text1>("FILE_FINDFIRSTFILE")(nullptr));
}

TEST_F(Files, DeleteFilesAndTrees) {
  // Deleting an empty name or a missing path counts as success.
  EXPECT_EQ(1, remove(""));
  EXPECT_EQ(1, remove(dir.file("missing")));
  const std::string file = dir.write("f.txt", "x");
  EXPECT_EQ(1, remove(file));
  EXPECT_FALSE(exists(file));

  // A tree with Japanese names at every level.
  const std::string top = dir.file("表示");
  ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((top + "\\ソース").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((top + "\\ソース\\深い").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((top + "\\空").c_str(), nullptr));
  dir.write("表示\\a.tex", "a");
  dir.write("表示\\ソース\\表.tex", "b");
  dir.write("表示\\ソース\\深い\\c.aux", "c");
  // A trailing backslash still names the folder, and the whole tree goes: files and folders at
  // every level.
  EXPECT_EQ(1, remove(top + "\\"));
  EXPECT_FALSE(exists(top));

  // A read-only file inside stays, and so does the tree above it: that is no success.
  ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((top + "\\ソース").c_str(), nullptr));
  const std::string other = dir.write("表示\\a.tex", "a");
  const std::string locked = dir.readOnlyFile("表示\\ソース\\ro.tex", "keep");
  // The delete goes on past the locked file, so a.tex is removed. The folders above ro.tex stay,
  // and the export returns 0 with ERROR_DIR_NOT_EMPTY's message.
  EXPECT_EQ(0, remove(top));
  EXPECT_EQ(systemMessage(ERROR_DIR_NOT_EMPTY), lastError());
  EXPECT_FALSE(exists(other));
  EXPECT_EQ("keep", readBytes(locked));

  // A read-only file itself.
  const std::string lone = dir.readOnlyFile("lone.txt", "keep");
  // A read-only file on its own fails with ERROR_ACCESS_DENIED's message and remains.
  EXPECT_EQ(0, remove(lone));
  EXPECT_EQ(systemMessage(ERROR_ACCESS_DENIED), lastError());
  EXPECT_TRUE(exists(lone));

  EXPECT_EQ(0, dll.fn<Int1>("FILE_DELETEFILE")(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
}

TEST_F(Files, Copy) {
  const std::string source = dir.write("表示.txt", "body\r\n");
  const std::string target = dir.file("ソース.txt");
  // The bytes are copied as they are, CR LF included.
  EXPECT_EQ(1, copy(source, target));
  EXPECT_EQ("body\r\n", readBytes(target));
  dir.write("old.txt", "old");
  EXPECT_EQ(1, copy(source, dir.file("old.txt")));  // overwrites
  EXPECT_EQ("body\r\n", readBytes(dir.file("old.txt")));

  DWORD code = 0;
  const std::string readOnly = dir.unwritableFile("ro.txt", "keep", code);
  // The unwritable target gets the probed error and keeps its contents.
  EXPECT_EQ(0, copy(source, readOnly));
  EXPECT_EQ(systemMessage(code), lastError());
  EXPECT_EQ("keep", readBytes(readOnly));

  EXPECT_EQ(0, copy(dir.file("missing.txt"), dir.file("x.txt")));
  EXPECT_EQ(systemMessage(ERROR_FILE_NOT_FOUND), lastError());
  // An empty source name fails with some message, and neither failing copy created x.txt.
  EXPECT_EQ(0, copy("", dir.file("x.txt")));
  EXPECT_STRNE("", lastError());
  EXPECT_FALSE(exists(dir.file("x.txt")));
}

TEST_F(Files, CreateDirectories) {
  const std::string deep = dir.file("表示\\ソース\\.\\x\\..\\深い");
  // "." and "x\.." are resolved before anything is created, so only 表示, ソース and 深い are made and no
  // x folder appears.
  EXPECT_EQ(1, createDir(deep));
  EXPECT_TRUE(GetFileAttributesA(dir.file("表示\\ソース\\深い").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(exists(dir.file("表示\\ソース\\x")));
  // A folder that already exists counts as success, trailing backslash or not.
  EXPECT_EQ(1, createDir(dir.file("表示\\ソース\\")));  // already there
  EXPECT_EQ(1, createDir(dir.file("ソ")));  // ends in the byte 5C
  EXPECT_EQ((std::set<std::string>{"表示", "ソ"}), entries(dir.path()));
  EXPECT_EQ((std::set<std::string>{"ソース"}), entries(dir.file("表示")));
  EXPECT_EQ((std::set<std::string>{"深い"}), entries(dir.file("表示\\ソース")));

  // Below a file: the creation fails with the system's message.
  dir.write("file", "");
  // Creating below a plain file fails, and the system's message is kept.
  EXPECT_EQ(0, createDir(dir.file("file\\sub")));
  EXPECT_STRNE("", lastError());
  EXPECT_EQ(0, createDir(""));
  EXPECT_STRNE("", lastError());
}

TEST_F(Files, TimeStamps) {
  const std::string a = dir.write("a", ""), b = dir.write("表示", ""), missing = dir.file("missing");
  // t is a whole number of milliseconds, since 10000 ticks of 100 ns make 1 ms. So t+5000 and
  // t+9999 fall in the same millisecond and compare 0, while t+9999 and t+10000 are one
  // millisecond apart and compare -1.
  const unsigned long long t = 130000000000000000ull;
  struct Case {
    unsigned long long ta, tb;
    int expected;
  };
  const Case cases[] = {
      {t + 10000, t, 1}, {t, t + 10000, -1}, {t, t, 0},
      {t + 5000, t + 9999, 0},  // the same millisecond
      {t + 9999, t + 10000, -1},
  };
  for (const Case& c : cases) {
    setWriteTime(a, c.ta);
    setWriteTime(b, c.tb);
    EXPECT_EQ(c.expected, compareTimes(a, b)) << c.ta - t << " " << c.tb - t;
  }
  // An existing file counts as newer than a missing one, and two missing or empty names compare
  // equal.
  EXPECT_EQ(1, compareTimes(a, missing));
  EXPECT_EQ(-1, compareTimes(missing, a));
  EXPECT_EQ(0, compareTimes(missing, dir.file("other")));
  EXPECT_EQ(0, compareTimes("", ""));
}

TEST_F(Files, RegularPaths) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // "." is dropped and ".." removes the piece before it. A ".." with nothing before it vanishes,
  // so "C:\..\..\x" gives "x". The leading backslashes of a UNC name and a trailing backslash are
  // dropped, and "/" is no separator.
  const Case cases[] = {
      {"C:\\a\\.\\b\\..\\c\\", "C:\\a\\c"},
      {"..\\x", "x"},
      {"\\\\server\\share\\x", "server\\share\\x"},
      {"C:\\ソ\\a", "C:\\ソ\\a"},
      {"C:\\表示\\ソース\\..\\x", "C:\\表示\\x"},
      {"C:\\表示\\ソ\\", "C:\\表示\\ソ"},
      {"a/b\\c", "a/b\\c"},
      {"C:\\..\\..\\x", "x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.expected, regular(c.path)) << c.path;
  EXPECT_STREQ("", regular(nullptr));

  TraceCapture trace;
  regular("C:\\ソ\\a");
  const std::vector<std::string> lines = trace.lines();
  std::vector<std::string> pieces;
  // The trace has one "sa[i] = piece" line per piece, and ソ stays one piece although its second
  // byte is 0x5C. rfind with position 0 tests for a prefix.
  for (const std::string& l : lines)
    if (l.rfind("sa[", 0) == 0) pieces.push_back(l);
  EXPECT_EQ((std::vector<std::string>{"sa[0] = C:", "sa[1] = ソ", "sa[2] = a"}), pieces);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("zentrel.dll:FILE_TRANSREGULARPATH: path = `C:\\ソ\\a'", lines.front());
}

TEST_F(Files, SameFile) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Both paths are normalised and then compared without regard to letter case. "表示" and "表\示"
  // differ because the second adds a separator, and two empty paths do not count as the same file.
  const Case cases[] = {
      {"C:\\A\\b.tex", "c:\\a\\x\\..\\B.TEX", 1},
      {"C:\\表示\\ソース.tex", "c:\\表示\\.\\ソース.TEX", 1},
      {"C:\\ソ\\a", "C:\\ソ\\A\\", 1},
      {"C:\\ソ\\a", "C:\\ソa", 0},
      {"C:\\表示\\a", "C:\\表\\示\\a", 0},
      {"a", "b", 0},
      {"", "", 0},
      {"a", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, same(c.a, c.b)) << c.a << " | " << c.b;
  EXPECT_EQ(0, same(nullptr, "a"));
  EXPECT_STREQ(kBadPointer, lastError());
}

class Sorting : public Files {
 public:
  // Sorts a file of the given bytes (binary) with an optional partner; the results in binary.
  struct Result {
    int returned;
    std::string lines, partner;
  };
  // The files always get the same names, so each call rewrites the previous run's files. A partner
  // is only written, passed and read back when one is given.
  Result run(const std::string& lines, const std::string* partner = nullptr, int caseSense = 1, int width = 1) {
    const std::string name = dir.write("表示.txt", lines);
    std::string partnerName;
    if (partner) partnerName = dir.write("ソース.txt", *partner);
    Result r;
    r.returned = sort(name, partner ? partnerName.c_str() : nullptr, caseSense, width);
    r.lines = readBytes(name);
    if (partner) r.partner = readBytes(partnerName);
    return r;
  }
};

TEST_F(Sorting, LinesSortedAndRepeatedRecordsDropped) {
  struct Case {
    std::string in, out;
  };
  // Every output line ends in CR LF and repeated lines go, so "\n\nx\n" keeps a single empty line
  // before x.
  const Case cases[] = {
      {"b\na\nb\n", "a\r\nb\r\n"},
      {"b\r\na\r\n", "a\r\nb\r\n"},
      {"b\na", "a\r\nb\r\n"},  // the last line gets its line end
      {"", ""},
      {"\n\nx\n", "\r\nx\r\n"},
      {"ソース\n表示\nソ\\\n表示\n", "ソ\\\r\nソース\r\n表示\r\n"},
      {"b\r\na\x1A" "c\n", "a\r\nb\r\n"},  // read as text: Ctrl-Z ends the file
      {"b\r\r\na\rx\n", "a\rx\r\nb\r\r\n"},  // a lone CR stays
      {std::string("b\na\0c\n", 6), std::string("a\0c\r\nb\r\n", 8)},  // nothing after a zero byte is lost
  };
  for (const Case& c : cases) {
    const Result r = run(c.in);
    EXPECT_EQ(1, r.returned) << c.in;
    EXPECT_EQ(c.out, r.lines) << c.in;
  }
}

TEST_F(Sorting, PartnerLinesMoveWithTheirs) {
  const std::string partner = "1\n2\n1\n";  // one line short
  // Lines pair up by position, and a missing partner line counts as empty. (b,1), (a,2), (b,1),
  // (c,"") sort to a/2, b/1, c/"", dropping the second (b,1) as a repeat and writing c's empty
  // partner as a bare CR LF.
  const Result r = run("b\na\nb\nc\n", &partner);
  EXPECT_EQ(1, r.returned);
  EXPECT_EQ("a\r\nb\r\nc\r\n", r.lines);
  EXPECT_EQ("2\r\n1\r\n\r\n", r.partner);

  // The same line with another partner is no repetition.
  const std::string partner2 = "x\ny\n";
  const Result r2 = run("b\nb\n", &partner2);
  EXPECT_EQ("b\r\nb\r\n", r2.lines);
  EXPECT_EQ("x\r\ny\r\n", r2.partner);

  // A missing partner file is not used and not created.
  run("b\na\n");
  // A partner name that does not exist is ignored: the sort still returns 1 and no such file is
  // made.
  EXPECT_EQ(1, sort(dir.file("表示.txt"), dir.file("nothing.txt").c_str()));
  EXPECT_FALSE(exists(dir.file("nothing.txt")));
}

TEST_F(Sorting, CaseAndWidthFlags) {
  // Lines equal under the flags stay side by side, before the larger ones.
  const Result ignoring = run("b\nA\nB\na\n", nullptr, 0, 1);
  EXPECT_EQ(1, ignoring.returned);
  const std::string s = ignoring.lines;
  // Each of the four lines is one letter plus CR LF, 12 bytes in all, so the letters sit at 0, 3,
  // 6 and 9. OR with 0x20 folds them to lower case, because lines equal when case is ignored may
  // come in either order.
  ASSERT_EQ(12u, s.size()) << s;
  const std::string folded = {static_cast<char>(s[0] | 0x20), static_cast<char>(s[3] | 0x20),
                              static_cast<char>(s[6] | 0x20), static_cast<char>(s[9] | 0x20)};
  EXPECT_EQ("aabb", folded) << s;

  const Result widths = run("ｲ\nア\nｱ\n", nullptr, 1, 0);
  EXPECT_EQ(1, widths.returned);
  // With width ignored, the full-width and half-width ア are equal and tie on their bytes, and both
  // sort before ｲ.
  EXPECT_EQ("ア\r\nｱ\r\nｲ\r\n", widths.lines);
}

// Many records against the order CompareStringA gives, ties by the bytes of the line and then
// of the partner: mixed case and width, Japanese, long common prefixes, repeats.
TEST_F(Sorting, OrderMatchesCompareStringWithTies) {
  const char* pieces[] = {"a", "A", "b", "ｱ", "ア", "表示", "ソ", "\\", "1", " ", "ａ", "-", "z", "Z"};
  const std::string prefix(3000, 'p');
  // The generator has a fixed seed, so every run builds the same 3000 records for each flag
  // setting. About one line in ten starts with the 3000-byte prefix.
  unsigned state = 7;
  auto next = [&state](unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  for (int flags = 0; flags < 4; ++flags) {
    const int caseSense = flags & 1, width = flags >> 1;
    std::string in, partner;
    std::vector<std::pair<std::string, std::string>> records;
    for (int i = 0; i < 3000; ++i) {
      std::string line = next(10) == 0 ? prefix : std::string();
      // Each line has 1 to 4 pieces, and each partner is 0, 1 or 2, so repeats with the same
      // partner and with a different one both come up often.
      for (unsigned k = 1 + next(4); k > 0; --k) line += pieces[next(sizeof pieces / sizeof *pieces)];
      const std::string p = std::to_string(next(3));
      in += line + "\n";
      partner += p + "\n";
      records.emplace_back(line + "\n", p + "\n");
    }
    // A cleared flag turns into the matching NORM_ flag, so flags 0 to 3 cover all four
    // combinations.
    const DWORD compareFlags = (caseSense ? 0 : NORM_IGNORECASE) | (width ? 0 : NORM_IGNOREWIDTH);
    std::sort(records.begin(), records.end(), [&](const auto& x, const auto& y) {
      const int c = CompareStringA(LOCALE_USER_DEFAULT, compareFlags, x.first.data(), static_cast<int>(x.first.size()),
                                   y.first.data(), static_cast<int>(y.first.size()));
      // A tie under CompareStringA falls back to comparing the pairs, line bytes first and then
      // partner bytes. This puts identical records side by side, so std::unique drops the repeats.
      if (c != CSTR_EQUAL) return c == CSTR_LESS_THAN;
      return x < y;
    });
    records.erase(std::unique(records.begin(), records.end()), records.end());
    std::string expectedLines, expectedPartners;
    for (const auto& r : records) {
      // The \n kept for comparing is replaced by CR LF, the line end the export writes.
      expectedLines += r.first.substr(0, r.first.size() - 1) + "\r\n";
      expectedPartners += r.second.substr(0, r.second.size() - 1) + "\r\n";
    }
    const Result r = run(in, &partner, caseSense, width);
    EXPECT_EQ(1, r.returned);
    // EXPECT_TRUE on == reports only the flags on failure, not the whole expected and actual
    // texts.
    EXPECT_TRUE(expectedLines == r.lines) << "casesense " << caseSense << ", width " << width;
    EXPECT_TRUE(expectedPartners == r.partner) << "casesense " << caseSense << ", width " << width;
  }
}

TEST_F(Sorting, LongLinesStayWhole) {
  const std::string longLine = std::string(5000, 'z') + "ソ" + std::string(5000, 'y');
  // These lines of over 10000 bytes are longer than the 4094-byte pieces of FILE_READFILELINE, yet
  // they sort whole. The copy without a final \n still counts as a repeat of the first and is
  // dropped.
  const Result r = run(longLine + "\nb\n" + longLine);
  EXPECT_EQ(1, r.returned);
  EXPECT_EQ("b\r\n" + longLine + "\r\n", r.lines);
}

TEST_F(Sorting, Failures) {
  EXPECT_EQ(0, sort(dir.file("missing.txt"), nullptr));
  EXPECT_EQ(systemMessage(ERROR_FILE_NOT_FOUND), lastError());
  EXPECT_EQ(0, sort("", nullptr));
  EXPECT_STRNE("", lastError());
  EXPECT_EQ(0, dll.fn<int(const char*, const char*, int, int)>("FILE_SORTFILE")(nullptr, nullptr, 1, 1));
  EXPECT_STREQ(kBadPointer, lastError());

  // A read-only file is left as it was.
  DWORD code = 0;
  const std::string readOnly = dir.unwritableFile("ro.txt", "b\na\n", code);
  // The unwritable file fails with the probed error and keeps its unsorted bytes.
  EXPECT_EQ(0, sort(readOnly, nullptr));
  EXPECT_EQ(systemMessage(code), lastError());
  EXPECT_EQ("b\na\n", readBytes(readOnly));

  // A read-only partner: neither file is rewritten, or the records would part.
  const std::string lines = dir.write("lines.txt", "b\na\n");
  const std::string partner = dir.unwritableFile("partner.txt", "1\n2\n", code);
  EXPECT_EQ(0, sort(lines, partner.c_str()));
  EXPECT_EQ(systemMessage(code), lastError());
  EXPECT_EQ("b\na\n", readBytes(lines));
  EXPECT_EQ("1\n2\n", readBytes(partner));
}

TEST_F(Files, Attributes) {
  // -1 marks failure, with the system's message for a missing path.
  EXPECT_EQ(-1, dll.fn<Int1>("FILE_GETFILEATTRIBUTES")(dir.file("missing").c_str()));
  EXPECT_EQ(systemMessage(ERROR_FILE_NOT_FOUND), lastError());
  ASSERT_TRUE(CreateDirectoryA(dir.file("表示").c_str(), nullptr));
  EXPECT_TRUE(dll.fn<Int1>("FILE_GETFILEATTRIBUTES")(dir.file("表示").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  // The name ends in the byte 0x5C, so this checks it is not taken as a trailing separator.
  const std::string ro = dir.readOnlyFile("表示\\ソ", "");
  const int attributes = dll.fn<Int1>("FILE_GETFILEATTRIBUTES")(ro.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Files, WhichWalksThePathOnly) {
  char saved[32768];
  // 32768 bytes hold the longest value an environment variable can have, so the old PATH can be
  // put back in full.
  const DWORD savedLength = GetEnvironmentVariableA("PATH", saved, sizeof saved);
  ASSERT_GT(savedLength, 0u);
  ASSERT_TRUE(CreateDirectoryA(dir.file("one").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dir.file("表示").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dir.file("cwd").c_str(), nullptr));
  dir.write("one\\orivelprobe.exe", "");
  dir.write("表示\\orivelprobe.exe", "");
  dir.write("cwd\\orivelonly.exe", "");
  // The search path holds an empty entry, a missing folder and a trailing backslash, all of which
  // the export has to step over.
  const std::string path = dir.file("one") + ";;" + dir.file("none") + ";" + dir.file("表示") + "\\";
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", path.c_str()));
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd);
  SetCurrentDirectoryA(dir.file("cwd").c_str());

  // n picks the nth match in PATH order, counting from 0, and .exe is added to the bare name.
  EXPECT_EQ(dir.file("one\\orivelprobe.exe"), which("orivelprobe", 0));
  EXPECT_EQ(dir.file("表示\\orivelprobe.exe"), which("orivelprobe", 1));
  EXPECT_STREQ("", which("orivelprobe", 2));
  EXPECT_STREQ("", which("orivelprobe", -1));
  EXPECT_STREQ("", which("orivelonly", 0));  // the current directory is not searched
  // A pointer value of 16 is not valid text, and the export gives "".
  EXPECT_STREQ("", which(reinterpret_cast<const char*>(static_cast<INT_PTR>(16)), 0));

  // No ASSERT follows the change of PATH, so a failed check still reaches these lines that restore
  // the directory and PATH.
  SetCurrentDirectoryA(cwd);
  SetEnvironmentVariableA("PATH", saved);
}

TEST_F(Files, DrivesAndNames) {
  const std::string drives = dll.fn<TextFn>("FILE_GETDRIVES")();
  // Drive letters are A to Z only, in order, with C and Z present.
  EXPECT_NE(std::string::npos, drives.find('C')) << drives;
  EXPECT_NE(std::string::npos, drives.find('Z')) << drives;
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end())) << drives;
  EXPECT_EQ(drives.end(), std::find_if(drives.begin(), drives.end(), [](char c) { return c < 'A' || c > 'Z'; }));
  EXPECT_EQ(static_cast<int>(DRIVE_FIXED), dll.fn<Int1>("FILE_GETDRIVETYPE")("C:\\"));

  const std::string longName = dir.write("a rather long file name.text", "");
  const std::string shortName = dll.fn<Text1>("FILE_GETSHORTPATHNAME")(longName.c_str());
  ASSERT_NE("", shortName);
  // The short form has no space, and mapping it back gives the long path, compared without case.
  EXPECT_EQ(std::string::npos, shortName.find(' ')) << shortName;
  EXPECT_EQ(0, lstrcmpiA(longName.c_str(), dll.fn<Text1>("FILE_GETLONGPATHNAME")(shortName.c_str())));
  for (const char* name : {"FILE_GETSHORTPATHNAME", "FILE_GETLONGPATHNAME"}) {
    // Both exports fail on a missing path with the missing-file message.
    EXPECT_STREQ("", dll.fn<Text1>(name)(dir.file("missing").c_str())) << name;
    EXPECT_EQ(systemMessage(ERROR_FILE_NOT_FOUND), lastError()) << name;
  }
}

// An extension registered for the test (in the test's own Wine prefix).
class Association : public Files {
 protected:
  // RegSetValueA writes each key's default value: the extension names the type, and the type's
  // open command names the program with a "%1" argument.
  void SetUp() override {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueA(HKEY_CLASSES_ROOT, ".orivelassoc", REG_SZ,
                                          "Orivel.AssocTest", 0));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueA(HKEY_CLASSES_ROOT, "Orivel.AssocTest\\shell\\open\\command", REG_SZ,
                           "\"C:\\windows\\system32\\notepad.exe\" \"%1\"", 0));
  }
  // Removing both keys keeps this registration out of later tests.
  void TearDown() override {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ".orivelassoc");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "Orivel.AssocTest");
  }
};

TEST_F(Association, ProgramOfAnExtension) {
  const std::string program = dll.fn<Text1>("FILE_GETASSOCIATION")(".orivelassoc");
  // Only the program path comes back, without its quotes or the "%1" argument.
  EXPECT_EQ(0, lstrcmpiA("C:\\windows\\system32\\notepad.exe", program.c_str())) << program << lastError();
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  EXPECT_FALSE(exists(std::string(temp) + "kestrin_pelbrin.orivelassoc"));  // the probe is gone

  // An unregistered extension gives "" with a message, and it also leaves no file named after it
  // in the temp folder.
  EXPECT_STREQ("", dll.fn<Text1>("FILE_GETASSOCIATION")(".orivel-none"));
  EXPECT_STRNE("", lastError());
  EXPECT_FALSE(exists(std::string(temp) + "kestrin_pelbrin.orivel-none"));
}

}  // namespace

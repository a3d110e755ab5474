// The OLE_ exports of zentrel.dll against Wine's own automation servers (Scripting.Dictionary,
// Scripting.FileSystemObject, VBScript.RegExp, WScript.Shell) and against an object of the
// test's own that counts its references, created through a registered class factory or found
// in the running object table.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestDispatch.h"
#include "support/TestPaths.h"
#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

// The tests' own class; nothing registers it in the registry.
const char kTestClass[] = "{6C1B5E0A-3F2D-4C8B-9E1A-0A7D2F5B9C41}";
// The same identifier as kTestClass in binary form; the fixture's factory is registered under it,
// and ConnectToRunningObjects also registers a running object under it.
const CLSID kTestClsid = {0x6c1b5e0a, 0x3f2d, 0x4c8b, {0x9e, 0x1a, 0x0a, 0x7d, 0x2f, 0x5b, 0x9c, 0x41}};
// Scripting.Dictionary's class identifier.
const char kDictionaryClass[] = "{EE09B103-97E0-11CF-978F-00A02463E06F}";

// Compared verbatim with GETLASTERROR's text after any call that gets a handle naming no object.
const char kBadObject[] = "オブジェクトが無効です．";
// Compared verbatim with GETLASTERROR's text after any call that gets a null text pointer, whether
// as a name, a value or a text argument.
const char kBadPointer[] = "文字列ポインタが妥当ではありません．";

// COM for the test's own thread, around the DLL's own use of it.
struct ComScope {
  // CoInitialize reports S_FALSE when the thread already has an apartment, and that also needs a
  // matching CoUninitialize; SUCCEEDED therefore counts both S_OK and S_FALSE.
  ComScope() { initialized = SUCCEEDED(CoInitialize(nullptr)); }
  ~ComScope() {
    if (initialized) CoUninitialize();
  }
  bool initialized;
};

// Each test gets a fresh apartment, factory and loaded library, so handle numbering starts at 1 in
// every test. Members are built in declaration order: COM first, then the factory, then the DLL,
// and the function pointers last, because they are resolved from dll.
class OleTest : public testing::Test {
 protected:
  using TextFn = const char*();
  using IntFn = int();
  using NameFn = int(const char*);
  using CallFn = int(int, const char*, const char*, ...);
  using TextCallFn = const char*(int, const char*, const char*, ...);

  // The destructor body runs before any member is destroyed, so the library lets go of its objects
  // while the factory and the apartment still exist.
  ~OleTest() override { dll.unload(); }

  // Copies GETLASTERROR's text into a std::string so tests can compare it with == and concatenate
  // onto it; comparing the raw pointer would compare addresses.
  std::string error() { return lastError(); }

  ComScope com;
  TestFactory factory{kTestClsid};
  Dll dll{zentrelPath()};
  NameFn* initialize = dll.fn<NameFn>("OLE_INITIALIZE");
  NameFn* connect = dll.fn<NameFn>("OLE_CONNECT");
  // The arguments are a handle, a member name and a type text, followed by one variadic argument
  // per letter of the type text.
  CallFn* invoke = dll.fn<CallFn>("OLE_INVOKE");
  CallFn* getDisp = dll.fn<CallFn>("OLE_GETPROPERTYDISP");
  CallFn* getInt = dll.fn<CallFn>("OLE_GETPROPERTYINT");
  TextCallFn* getStr = dll.fn<TextCallFn>("OLE_GETPROPERTYSTR");
  // Setters take exactly one value and have no type text.
  int (*setInt)(int, const char*, int) = dll.fn<int(int, const char*, int)>("OLE_SETPROPERTYINT");
  int (*setStr)(int, const char*, const char*) = dll.fn<int(int, const char*, const char*)>("OLE_SETPROPERTYSTR");
  // These three read the result of the most recent call as an integer, as text and as an object
  // handle.
  IntFn* lastInt = dll.fn<IntFn>("OLE_GETLASTRESULTINT");
  TextFn* lastStr = dll.fn<TextFn>("OLE_GETLASTRESULTSTR");
  IntFn* lastDisp = dll.fn<IntFn>("OLE_GETLASTRESULTDISP");
  IntFn* clear = dll.fn<IntFn>("OLE_CLEAR");
  TextFn* lastError = dll.fn<TextFn>("GETLASTERROR");
};

// ---- creating objects

TEST_F(OleTest, CreatesByProgramIdentifierAndByClassIdentifier) {
  // kTestClass can only be created while the factory is registered.
  ASSERT_TRUE(factory.registered());
  // Each success takes the next handle, so the loop expects 1, 2, 3 and so on. The class
  // identifier and the lowercase program identifier must both resolve.
  const char* names[] = {"Scripting.Dictionary", kDictionaryClass, "scripting.dictionary", "VBScript.RegExp",
                         "Scripting.FileSystemObject", "WScript.Shell", kTestClass};
  int expected = 0;
  for (const char* name : names) {
    EXPECT_EQ(++expected, initialize(name)) << name << ": " << error();
    EXPECT_EQ("", error()) << name;
  }
  // The Dictionary made from the class identifier is a dictionary.
  EXPECT_EQ(1, invoke(2, "Add", "ss", "k", "v")) << error();
  EXPECT_EQ(1, getInt(2, "Count", nullptr));
  // Handle 1's dictionary is untouched and still empty. An empty type text passes no arguments,
  // just as nullptr does.
  EXPECT_EQ(0, getInt(1, "Count", ""));
}

TEST_F(OleTest, UnknownClassesAndFailedCreation) {
  // A 1 MiB name checks that even very long names are repeated in full in the error text.
  const std::string huge(1 << 20, 'A');
  struct Case {
    std::string name;
    const char* suffix;
  } cases[] = {
      {"Orivel.NoSuchServer", "は知らないOLEサーバです．"},
      {"", "は知らないOLEサーバです．"},
      {"{6C1B5E0A-3F2D-4C8B", "は知らないOLEサーバです．"},
      {"{not a class identifier}", "は知らないOLEサーバです．"},
      {"表示ソース", "は知らないOLEサーバです．"},
      {huge, "は知らないOLEサーバです．"},
      // A well-formed class identifier that no server offers.
      {"{00000000-0000-0000-0000-0000000000AB}", "の初期化に失敗．"},
  };
  // Every failure returns 0 and sets the error to the name followed by its suffix. The name is cut
  // to 40 characters only in the failure output.
  for (const Case& c : cases) {
    EXPECT_EQ(0, initialize(c.name.c_str())) << c.name.substr(0, 40);
    EXPECT_EQ(c.name + c.suffix, error()) << c.name.substr(0, 40);
  }
  // A null name gets the bad-pointer message, not the unknown-server one.
  EXPECT_EQ(0, initialize(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  // Nothing was registered by the failures.
  EXPECT_EQ(1, initialize("Scripting.Dictionary"));
}

// ---- calls, arguments and results

TEST_F(OleTest, DictionaryRoundTripsTextsAndIntegers) {
  const int dict = initialize("Scripting.Dictionary");
  ASSERT_EQ(1, dict) << error();
  // An integer put (the mode can change only while the dictionary is empty).
  EXPECT_EQ(1, setInt(dict, "CompareMode", 1)) << error();
  EXPECT_EQ(1, getInt(dict, "CompareMode", nullptr));
  // Second bytes 0x5C and 0x7C, half-width kana, a wave dash, a circled digit.
  const std::string japanese = "表示ソース｜ﾃｽﾄ 〜 ①";
  ASSERT_EQ(1, invoke(dict, "Add", "ss", japanese.c_str(), "値：表示")) << error();
  // "si" passes a text followed by an int.
  ASSERT_EQ(1, invoke(dict, "Add", "si", "number", -123456789)) << error();
  // The unknown letter 'x' is passed as an integer, as the "xyz" Echo case below also shows.
  ASSERT_EQ(1, invoke(dict, "Add", "sx", "other letter", 42)) << error();
  EXPECT_EQ(3, getInt(dict, "Count", nullptr));
  EXPECT_STREQ("値：表示", getStr(dict, "Item", "s", japanese.c_str()));
  EXPECT_EQ(-123456789, getInt(dict, "Item", "s", "number"));
  // The stored integer is converted to its decimal text on the way back.
  EXPECT_STREQ("-123456789", getStr(dict, "Item", "s", "number"));
  EXPECT_STREQ("42", getStr(dict, "Item", "s", "other letter"));
  // The key comes back from the server byte for byte.
  ASSERT_EQ(1, invoke(dict, "Exists", "s", japanese.c_str())) << error();
  // Exists returns the automation true value, -1, which reads as "-1" in text.
  EXPECT_STREQ("-1", lastStr());
  // A boolean fills two bytes; the rest of the four read as zero.
  EXPECT_EQ(0xFFFF, lastInt());
  // This key is a leading part of the stored key, not the whole of it, so Exists answers false,
  // which reads as 0 and "0".
  ASSERT_EQ(1, invoke(dict, "Exists", "s", "表示ソース")) << error();
  EXPECT_EQ(0, lastInt());
  EXPECT_STREQ("0", lastStr());
  // A put the server refuses (Item needs its key) fails.
  EXPECT_EQ(0, setStr(dict, "Item", "new"));
  // find returning 0 means the message starts with this text; the server's own exception text
  // follows it and is not pinned.
  EXPECT_EQ(0u, error().find("プロパティItemが設定できませんでした（Invokeで失敗）．\n")) << error();
}

TEST_F(OleTest, MegabyteTexts) {
  const int dict = initialize("Scripting.Dictionary");
  ASSERT_EQ(1, dict) << error();
  std::string big;
  while (big.size() < (1u << 20)) big += "表示ソースabc";
  ASSERT_EQ(1, invoke(dict, "Add", "ss", big.c_str(), big.c_str())) << error();
  const char* back = getStr(dict, "Item", "s", big.c_str());
  // The sizes are compared first, so a mismatch reports the two lengths before the full comparison
  // runs.
  EXPECT_EQ(big.size(), std::string(back).size());
  EXPECT_TRUE(big == back);
  // Handle 2, because the dictionary holds 1. Echo prefixes each argument with its type letter and
  // a colon.
  ASSERT_EQ(2, initialize(kTestClass)) << error();
  ASSERT_EQ(1, invoke(2, "Echo", "s", big.c_str())) << error();
  EXPECT_TRUE("s:" + big == lastStr());
  // A member name of a megabyte is only not found.
  EXPECT_EQ(0, invoke(dict, big.c_str(), nullptr));
  EXPECT_EQ(big + "の実行に失敗（GetIDsOfNamesで失敗）．", error());
}

TEST_F(OleTest, ArgumentsReachTheServerInOrder) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  ASSERT_EQ(2, initialize(kTestClass)) << error();
  // Echo reports an object argument by its Id, so handle 2's Id is what a 'd' argument of 2 must
  // show.
  const int id2 = getInt(2, "Id", nullptr);
  struct Case {
    const char* types;
    std::vector<intptr_t> args;
    std::string expected;
  };
  // Packs a text pointer into intptr_t, so text and integer arguments fit into one vector.
  auto s = [](const char* text) { return reinterpret_cast<intptr_t>(text); };
  const Case cases[] = {
      {"", {}, ""},
      {"s", {s("表示")}, "s:表示"},
      {"sd", {s("abc"), 2}, "s:abc|d:" + std::to_string(id2)},
      {"ids", {-5, 2, s("")}, "i:-5|d:" + std::to_string(id2) + "|s:"},
      {"dd", {0, 99}, "d:null|d:null"},  // numbers that name no object
      {"xyz", {7, 8, 9}, "i:7|i:8|i:9"},
  };
  for (const Case& c : cases) {
    // Every call passes three trailing arguments. The DLL reads only as many as the type text has
    // letters, so the empty case still echoes "".
    intptr_t a[3] = {0, 0, 0};
    for (size_t i = 0; i < c.args.size(); ++i) a[i] = c.args[i];
    ASSERT_EQ(1, invoke(1, "Echo", c.types, a[0], a[1], a[2])) << c.types << ": " << error();
    EXPECT_EQ(c.expected, lastStr()) << c.types;
  }
  // A null type text passes no arguments.
  ASSERT_EQ(1, invoke(1, "Echo", nullptr));
  EXPECT_STREQ("", lastStr());
  // Getters take arguments the same way.
  EXPECT_EQ("s:q|i:3", std::string(getStr(1, "Echo", "si", "q", 3)));
}

TEST_F(OleTest, ArgumentLimit) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  // 32 'i' letters with the values 1 to 32 is the largest call that succeeds.
  const std::string full(32, 'i');
  ASSERT_EQ(1, invoke(1, "Echo", full.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                      21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32))
      << error();
  EXPECT_EQ(std::string("i:1|i:2|i:3|i:4|i:5|i:6|i:7|i:8|i:9|i:10|i:11|i:12|i:13|i:14|i:15|i:16|i:17|i:18|"
                        "i:19|i:20|i:21|i:22|i:23|i:24|i:25|i:26|i:27|i:28|i:29|i:30|i:31|i:32"),
            lastStr());
  // More letters than a call can carry: refused before any argument is read (these would be
  // read as texts).
  const std::string tooMany(33, 's');
  const std::string message = "型の文字が多すぎます（引数は32個まで）．";
  // 33 's' letters and no arguments at all; the call succeeds only in the sense that nothing is
  // read.
  EXPECT_EQ(0, invoke(1, "Echo", tooMany.c_str()));
  EXPECT_EQ(message, error());
  // A failed text get returns an empty text rather than null.
  EXPECT_STREQ("", getStr(1, "Echo", tooMany.c_str()));
  EXPECT_EQ(message, error());
  // 100000 letters get the same message, so the limit is checked against the whole length of the
  // type text.
  EXPECT_EQ(0, getInt(1, "Echo", std::string(100000, 's').c_str()));
  EXPECT_EQ(message, error());
  EXPECT_EQ(0, getDisp(1, "Self", tooMany.c_str()));
  EXPECT_EQ(message, error());
  // A null text among the arguments.
  EXPECT_EQ(0, invoke(1, "Echo", "is", 1, static_cast<const char*>(nullptr)));
  EXPECT_STREQ(kBadPointer, lastError());
}

TEST_F(OleTest, ObjectsAsArgumentsAndResults) {
  const int dict = initialize("Scripting.Dictionary");
  const int re = initialize("VBScript.RegExp");
  // The dictionary is handle 1, so the RegExp is 2.
  ASSERT_EQ(2, re) << error();
  ASSERT_EQ(1, setStr(re, "Pattern", "(表示)(ソース)?")) << error();
  // -1 is the automation true value.
  ASSERT_EQ(1, setInt(re, "Global", -1)) << error();
  // The dictionary keeps the object; the table keeps its own reference.
  ASSERT_EQ(1, invoke(dict, "Add", "sd", "re", re)) << error();
  const int same = getDisp(dict, "Item", "s", "re");
  // getDisp registers the object under the new handle 3 instead of reusing 2. The Pattern and
  // Global reads that follow show it is the same RegExp.
  ASSERT_EQ(3, same) << error();
  EXPECT_STREQ("(表示)(ソース)?", getStr(same, "Pattern", nullptr));
  EXPECT_EQ(-1, getInt(same, "Global", nullptr));

  // Execute returns a match collection, and lastDisp registers it as handle 4.
  ASSERT_EQ(1, invoke(re, "Execute", "s", "a表示ソースb表示c")) << error();
  const int matches = lastDisp();
  ASSERT_EQ(4, matches);
  // The global pattern matches "表示ソース" and then the lone "表示", so there are two matches.
  EXPECT_EQ(2, getInt(matches, "Count", nullptr));
  const int second = getDisp(matches, "Item", "i", 1);
  ASSERT_EQ(5, second) << error();
  EXPECT_STREQ("表示", getStr(second, "Value", nullptr));
  // 'a' (1 unit), "表示ソース" (5) and 'b' (1) come before the second match, so it starts at 7.
  EXPECT_EQ(7, getInt(second, "FirstIndex", nullptr));  // counted in UTF-16 units
  // An object returned to a get that reads it as a number or text is registered all the same.
  EXPECT_STREQ("表示ソース", getStr(matches, "Item", "i", 0));  // through its default value
  // $1 is the first group, so only "表示" goes inside the brackets.
  EXPECT_EQ(1, invoke(re, "Replace", "ss", "x表示ソースy", "[$1]")) << error();
  EXPECT_STREQ("x[表示]y", lastStr());
  EXPECT_EQ(4, lastDisp());  // a text result leaves the last object result
  ASSERT_EQ(1, invoke(same, "Test", "s", "ソース表示")) << error();
  // "ソース表示" contains "表示", so Test is true: -1 kept in two bytes reads as 0xFFFF.
  EXPECT_EQ(0xFFFF, lastInt());
  ASSERT_EQ(1, invoke(same, "Execute", "s", "表示")) << error();
  // 7, not 6, because the Match object read as text above took handle 6.
  EXPECT_EQ(7, lastDisp());
  EXPECT_EQ(1, getInt(7, "Count", nullptr));
  // A property is no method.
  EXPECT_EQ(0, invoke(dict, "Item", "s", "re"));
  // find returning 0 means the message starts with this text; the server's details follow.
  EXPECT_EQ(0u, error().find("Itemの実行に失敗（Invokeで失敗）．\n")) << error();
}

TEST_F(OleTest, MethodReturningNothing) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  ASSERT_EQ(1, invoke(1, "Self", nullptr)) << error();
  // Self returns an object, registered as handle 2.
  ASSERT_EQ(2, lastDisp());
  ASSERT_EQ(1, invoke(1, "Nothing", nullptr)) << error();
  EXPECT_STREQ("", lastStr());
  EXPECT_EQ("", error());
  EXPECT_EQ(0, lastInt());
  // A call with no result clears the text and integer results but keeps the last object handle.
  EXPECT_EQ(2, lastDisp());
  // A real server's method without a result.
  const int dict = initialize("Scripting.Dictionary");
  ASSERT_EQ(1, invoke(dict, "Add", "si", "k", 1)) << error();
  ASSERT_EQ(1, invoke(dict, "RemoveAll", nullptr)) << error();
  EXPECT_STREQ("", lastStr());
  // RemoveAll returns nothing, so the object result from Self is still 2.
  EXPECT_EQ(2, lastDisp());
}

TEST_F(OleTest, PropertiesOfEveryKind) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  EXPECT_EQ(1, setStr(1, "Name", "名前ソース")) << error();
  EXPECT_STREQ("名前ソース", getStr(1, "Name", nullptr));
  std::string big;
  while (big.size() < (1u << 20)) big += "ソース表";
  EXPECT_EQ(1, setStr(1, "Name", big.c_str())) << error();
  // A property value of a megabyte round-trips unchanged.
  EXPECT_TRUE(big == getStr(1, "Name", nullptr));
  EXPECT_EQ(1, setInt(1, "Number", -7)) << error();
  EXPECT_EQ(-7, getInt(1, "Number", nullptr));
  EXPECT_STREQ("-7", getStr(1, "Number", nullptr));
  // Texts and numbers convert into each other on the server's side and on ours.
  EXPECT_EQ(1, setStr(1, "Number", "123")) << error();
  EXPECT_EQ(123, getInt(1, "Number", nullptr));
  EXPECT_EQ(1, setInt(1, "Name", 456)) << error();
  EXPECT_EQ(456, getInt(1, "Name", nullptr));
  // The property stores the text as given, so the put succeeds; only reading it back as an integer
  // fails.
  EXPECT_EQ(1, setStr(1, "Name", "not a number"));
  // A failed integer get returns 0 and sets the conversion message.
  EXPECT_EQ(0, getInt(1, "Name", nullptr));
  EXPECT_EQ("得た結果の整数への変換に失敗．", error());
  // An object property.
  const int self = getDisp(1, "Self", nullptr);
  // Self is registered as handle 2; equal Ids show both handles name the same object.
  ASSERT_EQ(2, self) << error();
  EXPECT_EQ(getInt(1, "Id", nullptr), getInt(self, "Id", nullptr));
  // Number holds an integer, so an object get of it fails with the type message.
  EXPECT_EQ(0, getDisp(1, "Number", nullptr));
  EXPECT_EQ("プロパティNumberの型がVT_IDISPATCHではありませんでした．", error());
  // A failed get reads as the wrong type.
  EXPECT_EQ(0, getDisp(1, "NoSuchMember", nullptr));
  EXPECT_EQ("プロパティNoSuchMemberの型がVT_IDISPATCHではありませんでした．", error());
  // An object that is no IDispatch reference but answers for one.
  const int unknown = getDisp(1, "Value", "ss", "unknown", "");
  // The object behind the "unknown" kind is registered as handle 3, like any object result.
  EXPECT_EQ(3, unknown) << error();
  // The "nulldisp" kind yields no handle and the same type message.
  EXPECT_EQ(0, getDisp(1, "Value", "ss", "nulldisp", ""));
  EXPECT_EQ("プロパティValueの型がVT_IDISPATCHではありませんでした．", error());
}

// ---- values as text and as numbers

TEST_F(OleTest, ValuesAsText) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  // For "date" the whole part counts days from 1899-12-30 and the fraction is the time of day,
  // rounded to the nearest second. For example, 36526.75 is 2000-01-01 plus 0.75 × 24 = 18 hours.
  // 0.5000069444 × 86400 = 43200.6 s rounds up to 12:00:01, and 45000.999999 gives 86399.91 s,
  // which rounds into the next day. For -1.25 the day is 1899-12-29 and .25 counts forward to
  // 06:00. The range runs from -657434 (year 100) to 2958465 (9999-12-31).
  struct Case {
    const char* kind;
    const char* value;
    const char* text;
  } cases[] = {
      {"date", "36526.75", "2000/01/01 18:00:00"},
      {"date", "0", "1899/12/30 00:00:00"},
      {"date", "1", "1899/12/31 00:00:00"},
      {"date", "60", "1900/02/28 00:00:00"},
      {"date", "61", "1900/03/01 00:00:00"},
      {"date", "36585", "2000/02/29 00:00:00"},
      {"date", "0.5000046296", "1899/12/30 12:00:00"},   // 12:00:00.4
      {"date", "0.5000069444", "1899/12/30 12:00:01"},   // 12:00:00.6 rounds up
      {"date", "0.04166", "1899/12/30 00:59:59"},        // 00:59:59.424
      {"date", "0.041666", "1899/12/30 01:00:00"},       // 00:59:59.94: the minute carries
      {"date", "45000.999999", "2023/03/16 00:00:00"},   // 23:59:59.91: into the next day
      {"date", "0.999999", "1899/12/31 00:00:00"},
      // Before 1899-12-30 the fraction counts forward from the day's midnight.
      {"date", "-1.25", "1899/12/29 06:00:00"},
      {"date", "-0.5", "1899/12/30 12:00:00"},
      {"date", "-1.999999", "1899/12/30 00:00:00"},
      {"date", "-36522", "1800/01/01 00:00:00"},
      {"date", "-657434", "0100/01/01 00:00:00"},
      {"date", "2958465.5", "9999/12/31 12:00:00"},
      {"i2", "-2", "-2"},
      {"i4", "0x7fffffff", "2147483647"},
      {"r8", "2.5", "2.5"},
      {"bstr", "表示", "表示"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    // The call succeeds and its result is read as text; the error must stay empty.
    ASSERT_EQ(1, invoke(1, "Value", "ss", c.kind, c.value)) << error();
    EXPECT_STREQ(c.text, lastStr()) << c.kind << " " << c.value;
    EXPECT_EQ("", error()) << c.kind << " " << c.value;
    // A get with the same arguments must convert the value the same way.
    EXPECT_STREQ(c.text, getStr(1, "Value", "ss", c.kind, c.value)) << c.kind << " " << c.value;
  }
  // Values with no text.
  for (const char* kind : {"null", "array"}) {
    // Null and array values have no text. The call itself still returns 1; only the text result is
    // empty and sets the conversion message.
    ASSERT_EQ(1, invoke(1, "Value", "ss", kind, "")) << error();
    EXPECT_STREQ("", lastStr()) << kind;
    EXPECT_EQ("得た結果の文字列への変換に失敗．", error()) << kind;
    EXPECT_STREQ("", getStr(1, "Value", "ss", kind, ""));
    EXPECT_EQ("得た結果の文字列への変換に失敗．", error()) << kind;
  }
  // 1e12 days lies beyond 9999-12-31, so there is no date text and the conversion fails.
  ASSERT_EQ(1, invoke(1, "Value", "ss", "date", "1e12")) << error();
  EXPECT_STREQ("", lastStr());
  EXPECT_EQ("得た結果の文字列への変換に失敗．", error());
}

// Whole seconds over the automation range, before 1899-12-30 too, read as the system reads them.
TEST_F(OleTest, DatesAgreeWithTheSystemAcrossTheRange) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  int checked = 0;
  // A step of 997 days gives 3627 samples from -657434 to 2958465. Multiplying k by 7919 modulo
  // 86400 spreads the whole seconds over the day.
  for (long day = -657434, k = 0; day <= 2958465; day += 997, ++k) {
    const long seconds = (k * 7919) % 86400;
    // Before day 0 the seconds are subtracted, so the fraction still counts forward from that
    // day's midnight, as in the ValuesAsText cases.
    const double date = day < 0 ? day - seconds / 86400.0 : day + seconds / 86400.0;
    char value[64];
    // The printed text is parsed back with strtod, so the system conversion and the DLL see
    // exactly the same double.
    snprintf(value, sizeof value, "%.12f", date);
    SYSTEMTIME system;
    // The system's own conversion gives the expected text.
    ASSERT_TRUE(VariantTimeToSystemTime(std::strtod(value, nullptr), &system)) << value;
    char expected[32];
    snprintf(expected, sizeof expected, "%04d/%02d/%02d %02d:%02d:%02d", system.wYear, system.wMonth, system.wDay,
             system.wHour, system.wMinute, system.wSecond);
    ASSERT_EQ(1, invoke(1, "Value", "ss", "date", value)) << error();
    ASSERT_STREQ(expected, lastStr()) << value;
    ++checked;
  }
  // Guards against a loop that checks fewer points than the 3627 it should.
  EXPECT_GT(checked, 3600);
}

TEST_F(OleTest, LastResultAsIntegerReadsNoStaleBytes) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  struct Case {
    const char* kind;
    const char* value;
    int expected;
  } cases[] = {
      {"i4", "0x12345678", 0x12345678},
      {"i2", "-2", 0xFFFE},
      {"i4", "-1", -1},
      {"bool", "0", 0},
      {"i4", "0x7ffffff0", 0x7ffffff0},
      {"bool", "1", 0xFFFF},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(1, invoke(1, "Value", "ss", c.kind, c.value)) << error();
    EXPECT_EQ(c.expected, lastInt()) << c.kind << " " << c.value;
  }
  // A failed call does not reach the result when the member is unknown.
  ASSERT_EQ(1, invoke(1, "Value", "ss", "i4", "77"));
  // The unknown member fails at name lookup, and the integer result of 77 from before survives.
  EXPECT_EQ(0, invoke(1, "NoSuchMember", nullptr));
  EXPECT_EQ(77, lastInt());
}

// ---- failures

TEST_F(OleTest, BadHandles) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  // 0 and negative numbers never name an object. 2 and 1000000 name no object either, because only
  // handle 1 exists.
  for (int handle : {0, -1, 2, 1000000, INT_MIN}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(0, invoke(handle, "Id", nullptr));
    EXPECT_STREQ(kBadObject, lastError());
    EXPECT_EQ(0, getInt(handle, "Id", nullptr));
    EXPECT_STREQ(kBadObject, lastError());
    EXPECT_STREQ("", getStr(handle, "Id", nullptr));
    EXPECT_STREQ(kBadObject, lastError());
    EXPECT_EQ(0, getDisp(handle, "Self", nullptr));
    EXPECT_STREQ(kBadObject, lastError());
    EXPECT_EQ(0, setInt(handle, "Number", 1));
    EXPECT_STREQ(kBadObject, lastError());
    EXPECT_EQ(0, setStr(handle, "Name", "x"));
    EXPECT_STREQ(kBadObject, lastError());
  }
  // Null names.
  EXPECT_EQ(0, invoke(1, nullptr, nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, getInt(1, nullptr, nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, getDisp(1, nullptr, nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
  EXPECT_EQ(0, setInt(1, nullptr, 1));
  EXPECT_STREQ(kBadPointer, lastError());
  // A null value for a text put gets the bad-pointer message too.
  EXPECT_EQ(0, setStr(1, "Name", nullptr));
  EXPECT_STREQ(kBadPointer, lastError());
}

TEST_F(OleTest, UnknownMembers) {
  const int dict = initialize("Scripting.Dictionary");
  ASSERT_EQ(1, dict) << error();
  EXPECT_EQ(0, invoke(dict, "Frobnicate", "i", 1));
  // Each kind of call words its message differently: an invoke reports the member's execution, a
  // get reports the property's retrieval and a put reports its setting.
  EXPECT_EQ("Frobnicateの実行に失敗（GetIDsOfNamesで失敗）．", error());
  EXPECT_EQ(0, getInt(dict, "表示", nullptr));
  EXPECT_EQ("プロパティ表示が取得できませんでした（GetIDsOfNamesで失敗）．", error());
  EXPECT_STREQ("", getStr(dict, "", nullptr));
  // With an empty name the message has nothing in front of its property wording.
  EXPECT_EQ("プロパティが取得できませんでした（GetIDsOfNamesで失敗）．", error());
  EXPECT_EQ(0, setInt(dict, "Colour", 1));
  EXPECT_EQ("プロパティColourが設定できませんでした（GetIDsOfNamesで失敗）．", error());
  EXPECT_EQ(0, setStr(dict, "Colour", "red"));
  EXPECT_EQ("プロパティColourが設定できませんでした（GetIDsOfNamesで失敗）．", error());
}

TEST_F(OleTest, ServerExceptions) {
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  struct Case {
    const char* source;
    int wCode;
    int scode;
    const char* description;
    int later;
    std::string expected;
  } cases[] = {
      {"Orivel test", 1234, 0, "説明の文", 0, "Orivel testにおいて，コード1234でエラー．\n説明の文"},
      {"", 0, static_cast<int>(0x800A01A8), "", 0, "不明なsourceにおいて，コード-2146827864でエラー．"},
      {"表示ソース", 0, 5, "", 0, "表示ソースにおいて，コード5でエラー．"},
      {"src", 7, static_cast<int>(0x80004005), "", 1, "srcにおいて，コード7でエラー．\n後から埋めた説明"},
      // An empty exception record still names the failure.
      {"", 0, 0, "", 0, "不明なsourceにおいて，コード-2147352567でエラー．"},
  };
  for (const Case& c : cases) {
    // Fail takes source, wCode, scode, description and a flag. The message shows the source, or a
    // fixed fallback when it is empty, then wCode when it is nonzero and otherwise scode in signed
    // decimal: 0x800A01A8 shows as -2146827864. With the flag at 1, the description in the message
    // is not the one passed in.
    EXPECT_EQ(0, invoke(1, "Fail", "siisi", c.source, c.wCode, c.scode, c.description, c.later));
    EXPECT_EQ("Failの実行に失敗（Invokeで失敗）．\n" + c.expected, error());
    // A get with the same arguments fails with the property wording and the same exception text.
    EXPECT_EQ(0, getInt(1, "Fail", "siisi", c.source, c.wCode, c.scode, c.description, c.later));
    EXPECT_EQ("プロパティFailが取得できませんでした（Invokeで失敗）．\n" + c.expected, error());
  }
  // A failure with no exception record at all.
  EXPECT_EQ(0, invoke(1, "Plain", nullptr));
  // With no exception record the message still gets a source fallback and a code.
  EXPECT_EQ("Plainの実行に失敗（Invokeで失敗）．\n不明なsourceにおいて，コード-2147467263でエラー．", error());
  // A put the server refuses fails.
  EXPECT_EQ(0, setInt(1, "Id", 3));
  // rfind with position 0 is a starts-with check.
  EXPECT_EQ(0u, error().rfind("プロパティIdが設定できませんでした（Invokeで失敗）．\n", 0)) << error();
}

TEST_F(OleTest, RealServerFailures) {
  const int dict = initialize("Scripting.Dictionary");
  const int fso = initialize("Scripting.FileSystemObject");
  // The dictionary is handle 1, so the file system object is 2.
  ASSERT_EQ(2, fso) << error();
  ASSERT_EQ(1, invoke(dict, "Add", "si", "k", 1)) << error();
  EXPECT_EQ(0, invoke(dict, "Add", "si", "k", 2));
  // Adding a key that already exists fails. Only the fixed parts of the message are checked,
  // because the server's code and text are its own.
  const std::string duplicate = error();
  EXPECT_EQ(0u, duplicate.find("Addの実行に失敗（Invokeで失敗）．\n")) << duplicate;
  EXPECT_NE(std::string::npos, duplicate.find("において，コード")) << duplicate;
  EXPECT_NE(std::string::npos, duplicate.find("でエラー．")) << duplicate;
  // The file does not exist, so GetFile fails inside the server's Invoke.
  EXPECT_EQ(0, invoke(fso, "GetFile", "s", "Z:\\no\\such\\file.tex"));
  EXPECT_EQ(0u, error().find("GetFileの実行に失敗（Invokeで失敗）．\n")) << error();
  // A read-only property.
  EXPECT_EQ(0, setInt(dict, "Count", 5));
  EXPECT_EQ(0u, error().find("プロパティCountが設定できませんでした（Invokeで失敗）．\n")) << error();
}

// ---- the table

TEST_F(OleTest, HandlesAreReusedAfterClear) {
  // Handle numbering starts at 1 in a fresh table.
  EXPECT_EQ(1, initialize("Scripting.Dictionary"));
  EXPECT_EQ(2, initialize("VBScript.RegExp"));
  EXPECT_EQ(1, invoke(2, "Execute", "s", "x")) << error();
  // The match collection from Execute takes the next handle, 3.
  EXPECT_EQ(3, lastDisp());
  EXPECT_EQ(1, clear());
  // Clearing also drops the last object result.
  EXPECT_EQ(0, lastDisp());
  EXPECT_EQ(0, getInt(1, "Count", nullptr));
  // Handle 1 no longer names anything after the clear.
  EXPECT_STREQ(kBadObject, lastError());
  // Numbering restarts at 1 after the clear.
  EXPECT_EQ(1, initialize("WScript.Shell"));
  EXPECT_EQ(2, initialize("Scripting.Dictionary"));
  EXPECT_EQ(0, getInt(2, "Count", nullptr)) << error();
  EXPECT_EQ("", error());
  EXPECT_EQ(1, clear());
  // Clearing an empty table still returns 1.
  EXPECT_EQ(1, clear());
}

TEST_F(OleTest, ReferencesAreReleasedByClearAndUnload) {
  const int before = TestDispatch::live();
  ASSERT_EQ(1, initialize(kTestClass)) << error();
  ASSERT_EQ(before + 1, TestDispatch::live());
  EXPECT_EQ(1, getInt(1, "Refs", nullptr));  // the table's one reference
  // Self registers the same object under handle 2, so it now holds two table references.
  ASSERT_EQ(2, getDisp(1, "Self", nullptr));
  EXPECT_EQ(2, getInt(1, "Refs", nullptr));  // one per slot
  ASSERT_EQ(1, invoke(1, "Make", nullptr));
  EXPECT_EQ(3, lastDisp());
  // Make's result is held both by the table slot 3 and by the last result.
  EXPECT_EQ(2, getInt(3, "Refs", nullptr));  // the table's and the last result's
  // Objects passed as arguments keep the table's references.
  ASSERT_EQ(1, invoke(1, "Echo", "ddd", 1, 2, 3));
  // Echo's text result replaces the last result, which releases that result's reference to object
  // 3; the table's references to 1 and 3 stay as they were.
  EXPECT_EQ(2, getInt(1, "Refs", nullptr));
  EXPECT_EQ(1, getInt(3, "Refs", nullptr));
  ASSERT_EQ(1, invoke(1, "Make", nullptr));
  // Live objects: the one behind handles 1 and 2, the one from the first Make, and the newest one
  // from Make.
  EXPECT_EQ(before + 3, TestDispatch::live());
  // The table lets go; the last result still holds the object it names.
  ASSERT_EQ(1, clear());
  // Only the newest Make result survives, held by the last result.
  EXPECT_EQ(before + 1, TestDispatch::live());
  // The next result replaces it.
  ASSERT_EQ(1, initialize(kTestClass));
  ASSERT_EQ(1, invoke(1, "Id", nullptr));
  // The integer result of Id replaces the last result and frees the old Make object, leaving the
  // new table object.
  EXPECT_EQ(before + 1, TestDispatch::live());
  ASSERT_EQ(1, invoke(1, "Make", nullptr));
  ASSERT_EQ(1, clear());
  // The table frees its objects, but the newest Make result lives on through the last result.
  EXPECT_EQ(before + 1, TestDispatch::live());
  // Unloading releases the last result too.
  dll.unload();
  // Unloading frees it too, bringing the count back to where it started.
  EXPECT_EQ(before, TestDispatch::live());
}

// ---- running objects

TEST_F(OleTest, ConnectToRunningObjects) {
  // Neither class has a running instance yet, so both get the not-running message with the name in
  // front.
  EXPECT_EQ(0, connect("Scripting.Dictionary"));
  EXPECT_EQ("Scripting.Dictionaryは動いてません．", error());
  EXPECT_EQ(0, connect(kTestClass));
  EXPECT_EQ(std::string(kTestClass) + "は動いてません．", error());
  EXPECT_EQ(0, connect(nullptr));
  EXPECT_STREQ(kBadPointer, lastError());

  const int before = TestDispatch::live();
  TestDispatch* object = new TestDispatch;
  DWORD cookie = 0;
  // A strong registration puts the object in the running object table under kTestClsid.
  ASSERT_EQ(S_OK, RegisterActiveObject(object, kTestClsid, ACTIVEOBJECT_STRONG, &cookie));
  const int handle = connect(kTestClass);
  ASSERT_EQ(1, handle) << error();
  // Equal Ids show that the handle reaches this very object.
  EXPECT_EQ(object->id(), getInt(handle, "Id", nullptr));
  // By a program identifier, registered for the test.
  HKEY key = nullptr;
  // A temporary program identifier in HKEY_CLASSES_ROOT maps the name to kTestClsid for the next
  // connect.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "Orivel.OleTest\\CLSID", 0, nullptr, 0, KEY_SET_VALUE,
                                           nullptr, &key, nullptr));
  // sizeof includes the terminating null, which a REG_SZ value should carry.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kTestClass), sizeof kTestClass);
  RegCloseKey(key);
  const int byName = connect("Orivel.OleTest");
  // The keys are removed before the result is asserted, so a failed assertion leaves nothing
  // behind in the registry.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "Orivel.OleTest\\CLSID");
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "Orivel.OleTest");
  ASSERT_EQ(2, byName) << error();
  EXPECT_EQ(object->id(), getInt(byName, "Id", nullptr));
  EXPECT_EQ(1, setStr(handle, "Name", "接続")) << error();
  EXPECT_STREQ("接続", getStr(handle, "Name", nullptr));
  const ULONG held = object->references();
  ASSERT_EQ(1, clear());
  // Two handles name the object, so clearing drops two references.
  EXPECT_EQ(held - 2, object->references());  // one reference per handle
  EXPECT_EQ(S_OK, RevokeActiveObject(cookie, nullptr));
  // After the revoke only the reference from new remains, and Release then frees the object.
  EXPECT_EQ(1u, object->references());
  object->Release();
  EXPECT_EQ(before, TestDispatch::live());

  // A running object without automation.
  const char other[] = "{6C1B5E0A-3F2D-4C8B-9E1A-0A7D2F5B9C42}";
  CLSID otherClsid;
  ASSERT_EQ(S_OK, CLSIDFromString(L"{6C1B5E0A-3F2D-4C8B-9E1A-0A7D2F5B9C42}", &otherClsid));
  // The factory is registered as the running object for a second identifier.
  ASSERT_EQ(S_OK, RegisterActiveObject(&factory, otherClsid, ACTIVEOBJECT_STRONG, &cookie));
  EXPECT_EQ(0, connect(other));
  // It is found but cannot be connected, so the message differs from the not-running one.
  EXPECT_EQ(std::string(other) + "との接続に失敗．", error());
  EXPECT_EQ(S_OK, RevokeActiveObject(cookie, nullptr));
}

TEST_F(OleTest, ConnectThroughMonikers) {
  TempDir dir;
  const std::string path = dir.write("表示ソース.orivel", "document");
  const std::wstring widePath = [&] {
    wchar_t buffer[MAX_PATH];
    // The narrow path uses the ANSI code page, so it is widened with the same code page to build
    // an equal file moniker.
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, buffer, MAX_PATH);
    return std::wstring(buffer);
  }();
  // A document nobody has open, of a type no application claims.
  EXPECT_EQ(0, connect(path.c_str()));
  EXPECT_EQ(path + "にbind失敗．", error());

  TestDispatch* object = new TestDispatch;
  IMoniker* moniker = nullptr;
  ASSERT_EQ(S_OK, CreateFileMoniker(widePath.c_str(), &moniker));
  IRunningObjectTable* table = nullptr;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, &table));
  DWORD cookie = 0;
  // Registering under the file moniker lets connect find the object by the document's path.
  ASSERT_TRUE(SUCCEEDED(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, moniker, &cookie)));
  const int handle = connect(path.c_str());
  EXPECT_EQ(1, handle) << error();
  EXPECT_EQ(object->id(), getInt(handle, "Id", nullptr)) << error();
  clear();
  table->Revoke(cookie);
  table->Release();
  moniker->Release();
  object->Release();

  // Each name either fails to parse or fails to bind, and which one happens depends on the name.
  // The check below accepts either message.
  const std::string names[] = {"", "!!!", "::{not a moniker", "C:\\" + std::string(1 << 20, 'x'), "{表示"};
  for (const std::string& name : names) {
    EXPECT_EQ(0, connect(name.c_str())) << name.substr(0, 40);
    const std::string message = error();
    EXPECT_TRUE(message == name + "に対し，MkParseDisplayNameで失敗．" || message == name + "にbind失敗．")
        << name.substr(0, 40) << ": " << message.substr(0, 200);
  }
}

// ---- dates from a real server

TEST_F(OleTest, FileTimeThroughFileSystemObject) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.file("表示").c_str(), nullptr));
  const std::string path = dir.write("表示\\ソース.tex", "\\documentclass{article}\n");
  // 2019-07-04 13:45:27 local time, whatever the zone.
  SYSTEMTIME local{2019, 7, 4, 4, 13, 45, 27, 0};
  FILETIME localTime, utc;
  ASSERT_TRUE(SystemTimeToFileTime(&local, &localTime));
  // The file's time is stored in UTC, so the local time is converted first.
  ASSERT_TRUE(LocalFileTimeToFileTime(&localTime, &utc));
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &utc));
  CloseHandle(file);
  // What the system itself says the local time of the file is.
  FILETIME back;
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  ASSERT_TRUE(FileTimeToLocalFileTime(&data.ftLastWriteTime, &back));
  SYSTEMTIME expected;
  ASSERT_TRUE(FileTimeToSystemTime(&back, &expected));
  char text[32];
  snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", expected.wYear, expected.wMonth, expected.wDay,
           expected.wHour, expected.wMinute, expected.wSecond);
  // The local time must come back unchanged, which confirms the expected text before the server is
  // asked.
  EXPECT_STREQ("2019/07/04 13:45:27", text);

  const int fso = initialize("Scripting.FileSystemObject");
  ASSERT_EQ(1, fso) << error();
  ASSERT_EQ(1, invoke(fso, "GetFile", "s", path.c_str())) << error();
  const int fileObject = lastDisp();
  ASSERT_EQ(2, fileObject);
  // The server returns a date, which the DLL formats the same way as the system-derived text.
  EXPECT_STREQ(text, getStr(fileObject, "DateLastModified", nullptr)) << error();
  EXPECT_STREQ("ソース.tex", getStr(fileObject, "Name", nullptr));
  ASSERT_EQ(1, invoke(fso, "FileExists", "s", path.c_str())) << error();
  // FileExists returns true, which reads as 0xFFFF as with the dictionary.
  EXPECT_EQ(0xFFFF, lastInt());
}

TEST_F(OleTest, ShellExpandsJapaneseEnvironment) {
  // The wide API stores the Japanese value as written, regardless of the ANSI code page.
  ASSERT_TRUE(SetEnvironmentVariableW(L"ORIVEL_OLE_TEST", L"表示\\ソース"));
  const int shell = initialize("WScript.Shell");
  ASSERT_EQ(1, shell) << error();
  ASSERT_EQ(1, invoke(shell, "ExpandEnvironmentStrings", "s", "<%ORIVEL_OLE_TEST%>")) << error();
  // The expansion comes back as narrow text with the Japanese intact.
  EXPECT_STREQ("<表示\\ソース>", lastStr());
  SetEnvironmentVariableW(L"ORIVEL_OLE_TEST", nullptr);
}

// ---- trace

TEST_F(OleTest, TraceLines) {
  TraceCapture capture;
  // Handle 5 names nothing, so these calls fail, yet each still writes its line on entry.
  initialize("Orivel.None");
  invoke(5, "Add", "ss", "a", "b");
  getInt(5, "Count", "s", "x");
  setStr(5, "Name", "v");
  lastStr();
  const std::vector<std::string> expected = {
      "zentrel.dll:OLE_INITIALIZE: obj = `Orivel.None'",
      "zentrel.dll:OLE_INVOKE: handle = 5, func = `Add'",
      "zentrel.dll:OLE_GETPROPERTYINT: handle = 5, prop = `Count'...",
      "zentrel.dll:OLE_SETPROPERTYSTR: handle = 5, prop = `Name', val = `v'",
      "zentrel.dll:OLE_GETLASTRESULTSTR:",
  };
  // A get with a type text ends its line with "..."; a put shows its value.
  EXPECT_EQ(expected, capture.lines());
}

// ---- COM's life in the family

TEST(OleLifetime, ComFromFirstCallToUnload) {
  // This thread has no apartment until the library makes one.
  {
    // This test has no ComScope, so the thread starts with no apartment.
    Dll dll{zentrelPath()};
    dll.fn<int()>("GETVERSIONINT")();
    const HRESULT before = CoInitialize(nullptr);
    // Loading the library and calling GETVERSIONINT does not start COM; S_OK means this call made
    // the apartment.
    EXPECT_EQ(S_OK, before);
    if (SUCCEEDED(before)) CoUninitialize();
    ASSERT_EQ(1, dll.fn<int(const char*)>("OLE_INITIALIZE")("Scripting.Dictionary"));
    const HRESULT during = CoInitialize(nullptr);
    // S_FALSE shows the library started COM on this thread during OLE_INITIALIZE.
    EXPECT_EQ(S_FALSE, during);
    if (SUCCEEDED(during)) CoUninitialize();
  }
  const HRESULT after = CoInitialize(nullptr);
  // S_OK once the library is gone shows that unloading ended its COM use on the thread.
  EXPECT_EQ(S_OK, after);
  if (SUCCEEDED(after)) CoUninitialize();
}

}  // namespace

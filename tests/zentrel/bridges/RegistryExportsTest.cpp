// REGISTORY_READINT and REGISTORY_READSTR of zentrel.dll on values of every type and size,
// written for the test under HKEY_CURRENT_USER.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TraceCapture.h"
#include "support/Zentrel.h"

using namespace orivel::test;

namespace {

// The suite fills one registry key once and deletes it afterwards; every test reads those values
// through the library and checks the results.
class RegistryExports : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time from sharing one key.
    subkey_ = "Software\\OrivelTest\\registry-" + std::to_string(GetCurrentProcessId());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &key, nullptr));
    // Writes exactly the bytes of the string, so an embedded or trailing zero counts in the stored
    // size.
    auto put = [key](const char* name, DWORD type, const std::string& bytes) {
      ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                              static_cast<DWORD>(bytes.size())))
          << name;
    };
    // These bytes are stored little-endian, so they read back as 0x12345678.
    put("dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4));
    put("negative", REG_DWORD, std::string("\xFE\xFF\xFF\xFF", 4));
    // The bytes are stored as written; read as raw bytes they give 0x78563412.
    put("bigEndian", REG_DWORD_BIG_ENDIAN, std::string("\x12\x34\x56\x78", 4));
    put("qword", REG_QWORD, std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8));
    // These values hold zero to five bytes, on both sides of the four-byte limit of
    // REGISTORY_READINT.
    put("bin0", REG_BINARY, std::string());
    put("bin1", REG_BINARY, std::string("\xAB", 1));
    put("bin2", REG_BINARY, std::string("\xAB\xCD", 2));
    put("bin3", REG_BINARY, std::string("\xAB\xCD\xEF", 3));
    put("bin4", REG_BINARY, std::string("\x01\x02\x03\x84", 4));
    put("bin5", REG_BINARY, std::string("\x01\x02\x03\x04\x05", 5));
    put("none2", REG_NONE, std::string("\x11\x22", 2));
    put("sz", REG_SZ, std::string("Orivel 表示 ソース") + '\0');  // second bytes 0x5C
    put("sz4", REG_SZ, std::string("abc", 4));                                                          // with its zero
    put("sz3", REG_SZ, std::string("ab", 3));
    put("szEmpty", REG_SZ, std::string(1, '\0'));
    // Eight bytes with no terminating zero.
    put("szUnterminated", REG_SZ, std::string("open end"));
    // 20 bytes: the 19 characters and a zero.
    put("expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\orivel", 20));
    // Nine bytes: two strings and the closing double zero.
    put("multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9));
    // The empty name writes the key's default value, 12 bytes with its zero.
    put("", REG_SZ, std::string("the default", 12));
    RegCloseKey(key);
  }
  static void TearDownTestSuite() {
    // RegDeleteKeyA removes only keys without subkeys, so the shared parent goes only once no
    // other run's key is left under it.
    RegDeleteKeyA(HKEY_CURRENT_USER, subkey_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrivelTest");
  }

  Dll dll{zentrelPath()};
  // The first argument names the root as a word such as CURRENTUSER, not as a key handle.
  int (*readInt)(const char*, const char*, const char*) = dll.fn<int(const char*, const char*, const char*)>("REGISTORY_READINT");
  const char* (*readStr)(const char*, const char*, const char*) =
      dll.fn<const char*(const char*, const char*, const char*)>("REGISTORY_READSTR");
  const char* (*lastError)() = dll.fn<const char*()>("GETLASTERROR");
  static std::string subkey_;
};
std::string RegistryExports::subkey_;

// Up to four bytes of any type are read as a little-endian int; more than four bytes, or a missing
// value, gives 0.
TEST_F(RegistryExports, ReadIntTakesFourBytesOfAnyType) {
  struct Case {
    const char* name;
    int expected;
  };
  // In bin3 the bytes AB CD EF read as 0x00EFCDAB, so missing high bytes are zero. In bin4 the top
  // byte 0x84 sets the sign bit.
  const Case cases[] = {
      {"dword", 0x12345678},
      {"negative", -2},
      {"bigEndian", 0x78563412},  // the bytes as they are stored
      {"qword", 0},  // eight bytes do not fit
      {"bin0", 0},
      {"bin1", 0xAB},
      {"bin2", 0xCDAB},
      {"bin3", 0xEFCDAB},
      {"bin4", static_cast<int>(0x84030201u)},
      {"bin5", 0},
      {"none2", 0x2211},
      {"sz4", 0x636261},  // "abc" and its zero: the raw bytes
      {"sz3", 0x6261},
      {"szEmpty", 0},
      {"sz", 0},
      {"missing", 0},
      {"", 0},  // the default value is longer than four bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, readInt("CURRENTUSER", subkey_.c_str(), c.name)) << c.name;
    // A missing value, or one of the wrong size, is not an error.
    EXPECT_STREQ("", lastError()) << c.name;
  }
}

// Only REG_SZ and REG_EXPAND_SZ values come back as text, and a stored string without its zero is
// still returned whole. Every other type, REG_MULTI_SZ included, gives "".
TEST_F(RegistryExports, ReadStrTakesTextValuesOnly) {
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"sz", "Orivel 表示 ソース"},
      {"sz4", "abc"},
      {"szEmpty", ""},
      {"szUnterminated", "open end"},
      {"expand", "%SystemRoot%\\orivel"},  // not expanded
      {"", "the default"},
      {"dword", ""},
      {"bigEndian", ""},
      {"qword", ""},
      {"bin4", ""},
      {"multi", ""},
      {"none2", ""},
      {"missing", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, readStr("CURRENTUSER", subkey_.c_str(), c.name)) << c.name;
    EXPECT_STREQ("", lastError()) << c.name;
  }
}

// Root names match without regard to case but otherwise exactly. A refused or null root reads as a
// miss and leaves the error text empty.
TEST_F(RegistryExports, RootNames) {
  struct Case {
    const char* root;
    bool works;
  };
  const Case cases[] = {
      {"CURRENTUSER", true}, {"currentuser", true}, {"CurrentUser", true}, {"HKCU", false},
      {"HKEY_CURRENT_USER", false}, {"CURRENTUSER ", false}, {"", false}, {nullptr, false},
  };
  for (const Case& c : cases) {
    const char* label = c.root ? c.root : "(null)";
    EXPECT_EQ(c.works ? 0x12345678 : 0, readInt(c.root, subkey_.c_str(), "dword")) << label;
    EXPECT_EQ(c.works ? std::string("abc") : std::string(), readStr(c.root, subkey_.c_str(), "sz4")) << label;
    EXPECT_STREQ("", lastError()) << label;
  }
  // A key that does not exist gives the same 0 and "" as a missing value.
  EXPECT_EQ(0, readInt("CURRENTUSER", "Software\\OrivelTest\\no such key", "dword"));
  EXPECT_STREQ("", readStr("CURRENTUSER", "Software\\OrivelTest\\no such key", "sz"));
}

// Reads the same values directly with the registry API and expects REGISTORY_READSTR to return the
// same text.
TEST_F(RegistryExports, TheOtherRootsReadWhatTheSystemHas) {
  struct Case {
    const char* root;
    HKEY key;
    const char* subkey;
    const char* name;
  };
  const Case cases[] = {
      {"LOCALMACHINE", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion"},
      {"classesroot", HKEY_CLASSES_ROOT, ".ini", ""},
      {"Users", HKEY_USERS, ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
       "Personal"},
  };
  for (const Case& c : cases) {
    char buffer[1024] = "";
    // The size is one byte short of the buffer, so the zero-filled last byte keeps the text
    // terminated even if the stored value lacks its zero.
    DWORD size = sizeof buffer - 1, type = 0;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(c.key, c.subkey, 0, KEY_QUERY_VALUE, &key)) << c.root;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, c.name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size));
    RegCloseKey(key);
    ASSERT_EQ(static_cast<DWORD>(REG_SZ), type) << c.root;
    EXPECT_STREQ(buffer, readStr(c.root, c.subkey, c.name)) << c.root;
  }
}

TEST_F(RegistryExports, NullSubkeyAndNameDoNotFail) {
  // The root key itself and its default value: nothing to read, nothing breaks.
  EXPECT_EQ(0, readInt("CURRENTUSER", subkey_.c_str(), nullptr));
  // A null name selects the default value: at 12 bytes it is too long for readInt above, but it is
  // text for readStr.
  EXPECT_EQ("the default", std::string(readStr("CURRENTUSER", subkey_.c_str(), nullptr)));
  // A null subkey reads from the root key itself, where this value does not exist.
  EXPECT_STREQ("", readStr("CURRENTUSER", nullptr, "no such value"));
}

TEST_F(RegistryExports, TraceLines) {
  TraceCapture capture;
  readInt("CURRENTUSER", "a\\b", "c");
  readStr(nullptr, "x", "y");
  const std::vector<std::string> expected = {
      "zentrel.dll:REGISTORY_READINT: key = `CURRENTUSER', subkey = `a\\b', name = `c'",
      "zentrel.dll:REGISTORY_READSTR: key = `(null)', subkey = `x', name = `y'"};
  // Each call writes exactly one trace line, prefixed "zentrel.dll:", with a null argument shown
  // as `(null)'.
  EXPECT_EQ(expected, capture.lines());
}

}  // namespace

// Window queries over the editor stand-in: a macro inside edsim finds its text window by class
// and reads the caret there; this test, another process, searches edsim's windows from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "support/TestPaths.h"
#include "tests/zentrel/windows/DeskExports.h"

using namespace desk;
using orivel::test::TempDir;
using orivel::test::windowsPath;

namespace {

// Reads in binary mode, so the child's CRLF line ends reach variables() unchanged; a file that
// cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "$name = ... = value" and "$name = value" lines of edsim's output: name -> value.
std::map<std::string, std::string> variables(const std::string& out) {
  // The name runs from after the '$' to the first " = " and the value starts after the last one,
  // so "$found = int WINDOW_ENUMWINDOW(...) = 1" gives found -> "1", while "$x = 5" gives x -> "5"
  // because both searches hit the same place.
  std::map<std::string, std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Strips the CR that getline leaves from CRLF output, which would otherwise end every value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '$') continue;
    const std::size_t name = line.find(" = ");
    const std::size_t value = line.rfind(" = ");
    // Lines without " = " are skipped; a later line with the same name overwrites the earlier
    // value.
    if (name == std::string::npos) continue;
    values[line.substr(1, name - 1)] = line.substr(value + 3);
  }
  return values;
}

// Records the window when it belongs to the wanted process and returns TRUE, so when called for
// several windows the last match wins; the test calls it directly on each enumerated window rather
// than through EnumWindows.
BOOL CALLBACK findFrameOf(HWND h, LPARAM param) {
  auto* wanted = reinterpret_cast<std::pair<DWORD, HWND>*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == wanted->first) wanted->second = h;
  return TRUE;
}

// $zentrel and $jre are filled from the -D arguments built below; the $found, $first, $text, $x,
// $y, $cx, $cy and $chain values it prints are the ones read back from edsim's output after it
// exits.
const char kScript[] =
    "load $zentrel\n"
    "int SETHMJREDLL($jre)\n"
    "moveto 2, 5\n"
    "$found = int WINDOW_ENUMWINDOW(\"^EdsimText$\", hwnd)\n"
    "$first = int WINDOW_GETENUMWINDOWS(0)\n"
    "$text = caret\n"
    "show $text\n"
    "$x = int WINDOW_GETCARETPOSX(hwnd, \"EdsimText\")\n"
    "$y = int WINDOW_GETCARETPOSY(hwnd, \"EdsimText\")\n"
    "$cx = caretx\n"
    "$cy = carety\n"
    "show $cx\n"
    "show $cy\n"
    "$chain = text WINDOW_GETCLASSNAME(caret)\n"
    "pump 8000\n";

TEST(EdsimWindows, FoundByClassFromInsideAndFromAnotherProcess) {
  ASSERT_TRUE(useComponent());
  TempDir dir;
  const std::string script = dir.write("windows.edsim", kScript);
  std::string command = "\"" + windowsPath(EDSIM_EXE) + "\" \"-Dzentrel=" + orivel::test::zentrelPath() +
                        "\" \"-Djre=" + windowsPath(JRECOMPAT_DLL) + "\" \"" + script + "\"";
  // The handle is made inheritable and CreateProcessA is called with inheritance on, so edsim
  // writes stdout and stderr straight into out.txt.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileA(dir.file("out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, out);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // Closed right after the start so that the child holds the only open handle; the file is read
  // only after the process has ended.
  CloseHandle(out);
  ASSERT_TRUE(started) << command;

  // From this process: edsim's frame among the top-level windows, then its text window below it.
  std::pair<DWORD, HWND> frame{pi.dwProcessId, nullptr};
  // Polls up to 1800 times at 100 ms, about three minutes; matching by process id skips EdsimFrame
  // windows that belong to other processes.
  for (int wait = 0; wait < 1800 && !frame.second; ++wait) {
    const int n = fn<int(const char*, int)>("WINDOW_ENUMWINDOW")("^EdsimFrame$", 0);
    for (int i = 0; i < n && !frame.second; ++i) {
      findFrameOf(asWindow(fn<int(int)>("WINDOW_GETENUMWINDOWS")(i)), reinterpret_cast<LPARAM>(&frame));
    }
    if (!frame.second) Sleep(100);
  }
  ASSERT_TRUE(frame.second) << "edsim's window did not show";
  // The frame shows before it has made its text window.
  int texts = 0;
  // With the frame as parent the unanchored pattern "Text" searches its child windows, for up to
  // 300 tries of 100 ms.
  for (int wait = 0; wait < 300 && texts == 0; ++wait) {
    texts = fn<int(const char*, int)>("WINDOW_ENUMWINDOW")("Text", asInt(frame.second));
    if (texts == 0) Sleep(100);
  }
  EXPECT_EQ(1, texts);
  // Index 0 of the list filled by the child search just above, not of the earlier top-level
  // search.
  HWND text = asWindow(fn<int(int)>("WINDOW_GETENUMWINDOWS")(0));
  // The class name comes back as the chain from the top-level window down, joined by newlines.
  EXPECT_STREQ("EdsimFrame\nEdsimText", fn<const char*(int)>("WINDOW_GETCLASSNAME")(asInt(text)));
  const std::string title = fn<const char*(int)>("WINDOW_GETWINDOWTEXT")(asInt(frame.second));
  EXPECT_EQ(0u, title.find("edsim - ")) << title;
  RECT r{};
  GetWindowRect(frame.second, &r);
  // Both values are screen coordinates of the frame's right edge.
  EXPECT_EQ(r.right, fn<int(int)>("WINDOW_GETWINDOWRIGHT")(asInt(frame.second)));

  // Waits up to five minutes for edsim to end; 99 remains as the code only if GETEXITCODEPROCESS
  // fails.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 300000));
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::string output = readFile(dir.file("out.txt"));
  EXPECT_EQ(0u, code) << output;

  // From inside: the macro's own calls.
  auto v = variables(output);
  EXPECT_EQ("1", v["found"]) << output;
  EXPECT_EQ(v["text"], v["first"]);
  // The caret window the macro saw is the same handle this process found, printed as a decimal
  // int.
  EXPECT_EQ(std::to_string(asInt(text)), v["text"]);
  EXPECT_EQ(v["cx"], v["x"]);
  EXPECT_EQ(v["cy"], v["y"]);
  EXPECT_NE("", v["x"]);
  // The macro prints text values quoted and with the newline escaped, unlike the raw string seen
  // from outside.
  EXPECT_EQ("\"EdsimFrame\\nEdsimText\"", v["chain"]);
}

}  // namespace

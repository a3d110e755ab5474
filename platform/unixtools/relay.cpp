// relay.exe: copied under a tool's name (kpsewhich.exe, latex.exe, ...), it runs the real Linux
// program of that name through helper.py and behaves like a Windows build of it: the same
// command line, working directory, environment, standard streams and exit code.
//
// Windows paths in arguments and environment values become Unix paths (through Wine's own
// name mapping); standard output and error get CR LF line ends, standard input loses them and
// ends at a Ctrl-Z; kpsewhich's answers come back as Windows paths in the ANSI code page.
// The helper is found through ORIVEL_UNIXTOOLS_PORT and ORIVEL_UNIXTOOLS_TOKEN.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Wine's path mapping, exported by its kernel32. Both results come from the process heap.
using UnixNameFn = char*(__cdecl*)(const wchar_t*);
using DosNameFn = wchar_t*(__cdecl*)(const char*);
UnixNameFn g_unixName = nullptr;
DosNameFn g_dosName = nullptr;

void message(const std::string& text) {
  const std::string line = "unixtools: " + text + "\r\n";
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string toUtf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string r(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &r[0], n, nullptr, nullptr);
  return r;
}

std::string toAnsi(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string r(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), &r[0], n, nullptr, nullptr);
  return r;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isDrivePath(const std::wstring& s) {
  return s.size() >= 3 && ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'a' && s[0] <= L'z')) && s[1] == L':' &&
         isSeparator(s[2]);
}

// Unix name of an absolute Windows path; empty when Wine cannot map it.
std::string unixName(const std::wstring& path) {
  if (!g_unixName) return std::string();
  char* name = g_unixName(path.c_str());
  if (!name) return std::string();
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// An absolute Windows path as a Unix path. Trailing separators are kept as slashes (kpathsea's
// "dir//" searches below dir). A path below a missing folder is mapped through its drive.
std::string unixPath(const std::wstring& path) {
  size_t end = path.size();
  while (end > 3 && isSeparator(path[end - 1])) --end;
  const std::wstring body = path.substr(0, end);
  const size_t trailing = path.size() - end;
  std::string result = unixName(body);
  if (result.empty()) {
    std::string root = unixName(body.substr(0, 3));
    if (root.empty()) return toUtf8(path);
    if (root.back() != '/') root += '/';
    std::wstring rest = body.substr(3);
    for (auto& c : rest) {
      if (c == L'\\') c = L'/';
    }
    result = root + toUtf8(rest);
  }
  if (result.size() > 1 && result.back() == '/' && trailing > 0) result.pop_back();
  result.append(trailing, '/');
  return result;
}

// A value that names a file: absolute paths through Wine's mapping, relative ones with
// backslashes get slashes. TeX input such as "\input{x}" starts with a backslash and stays.
std::string pathValue(const std::wstring& value) {
  if (isDrivePath(value)) return unixPath(value);
  if (!value.empty() && value[0] != L'\\' && value.find(L'\\') != std::wstring::npos &&
      value.find_first_of(L"{}$%") == std::wstring::npos) {
    std::wstring slashes = value;
    for (auto& c : slashes) {
      if (c == L'\\') c = L'/';
    }
    return toUtf8(slashes);
  }
  return toUtf8(value);
}

// An argument, sent as a plain one or, when it names a file, as prefix and Unix path (an
// option "-name=path" has the prefix "-name=").
bool sendArgument(const std::wstring& arg);

// An environment value: a Windows path list ("C:\a;D:\b//;") goes as its items, Unix paths
// where they were Windows ones, for the helper to join with colons. Other values go as they are.
bool sendEnvironment(const std::wstring& name, const std::wstring& value);

bool equalsNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return i == a.size() && !b[i];
}

bool startsNoCase(const std::wstring& a, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= a.size() || towupper(a[i]) != towupper(prefix[i])) return false;
  }
  return true;
}

// Variables that only Windows (or Wine) has: the Linux side keeps its own.
bool windowsOnly(const std::wstring& name) {
  static const wchar_t* const kNames[] = {
      L"ALLUSERSPROFILE", L"APPDATA", L"CLIENTNAME", L"COMPUTERNAME", L"ComSpec", L"HOMEDRIVE", L"HOMEPATH",
      L"LOCALAPPDATA", L"LOGONSERVER", L"NUMBER_OF_PROCESSORS", L"OS", L"PATH", L"PATHEXT", L"ProgramData",
      L"PROMPT", L"PUBLIC", L"SESSIONNAME", L"SystemDrive", L"SystemRoot", L"TEMP", L"TMP", L"USERDOMAIN",
      L"USERNAME", L"USERPROFILE", L"windir", L"winsysdir"};
  static const wchar_t* const kPrefixes[] = {L"=", L"CommonProgram", L"PROCESSOR_", L"ProgramFiles",
                                             L"ProgramW6432", L"WINE", L"ORIVEL_UNIXTOOLS_"};
  for (const wchar_t* n : kNames) {
    if (equalsNoCase(name, n)) return true;
  }
  for (const wchar_t* p : kPrefixes) {
    if (startsNoCase(name, p)) return true;
  }
  return false;
}

// --- the connection ---------------------------------------------------------------------

SOCKET g_socket = INVALID_SOCKET;

bool sendAll(const char* data, size_t size) {
  while (size > 0) {
    const int chunk = size > 0x100000 ? 0x100000 : static_cast<int>(size);
    const int sent = send(g_socket, data, chunk, 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool sendFrame(char kind, const std::string& payload) {
  char header[5];
  header[0] = kind;
  const auto length = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return sendAll(header, sizeof header) && sendAll(payload.data(), payload.size());
}

bool recvAll(char* data, size_t size) {
  while (size > 0) {
    const int chunk = size > 0x100000 ? 0x100000 : static_cast<int>(size);
    const int got = recv(g_socket, data, chunk, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool connectHelper() {
  char port[32] = "", token[128] = "";
  const DWORD portLength = GetEnvironmentVariableA("ORIVEL_UNIXTOOLS_PORT", port, sizeof port);
  const DWORD tokenLength = GetEnvironmentVariableA("ORIVEL_UNIXTOOLS_TOKEN", token, sizeof token);
  if (portLength == 0 || portLength >= sizeof port || tokenLength == 0 || tokenLength >= sizeof token) {
    message("ORIVEL_UNIXTOOLS_PORT and ORIVEL_UNIXTOOLS_TOKEN are not set: start the helper (scripts/wine-session)");
    return false;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    message("WSAStartup failed");
    return false;
  }
  g_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (g_socket == INVALID_SOCKET) {
    message("socket failed");
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::strtoul(port, nullptr, 10)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(g_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    message(std::string("cannot reach the helper on 127.0.0.1:") + port);
    return false;
  }
  BOOL noDelay = TRUE;
  setsockopt(g_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  return sendFrame('K', token);
}

bool sendArgument(const std::wstring& arg) {
  std::wstring prefix, value = arg;
  if (!arg.empty() && arg[0] == L'-') {
    const size_t eq = arg.find(L'=');
    if (eq == std::wstring::npos) return sendFrame('A', toUtf8(arg));
    prefix = arg.substr(0, eq + 1);
    value = arg.substr(eq + 1);
  }
  if (isDrivePath(value)) return sendFrame('P', toUtf8(prefix) + '\0' + unixPath(value));
  return sendFrame('A', toUtf8(prefix) + pathValue(value));
}

bool sendEnvironment(const std::wstring& name, const std::wstring& value) {
  std::vector<std::wstring> items;
  for (size_t start = 0;;) {
    const size_t semi = value.find(L';', start);
    items.push_back(value.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start));
    if (semi == std::wstring::npos) break;
    start = semi + 1;
  }
  bool paths = false;
  for (const auto& item : items) paths = paths || isDrivePath(item);
  if (!paths) return sendFrame('E', toUtf8(name) + "=" + toUtf8(value));
  std::string payload = toUtf8(name) + "=";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) payload += '\0';
    payload += isDrivePath(items[i]) ? unixPath(items[i]) : toUtf8(items[i]);
  }
  return sendFrame('L', payload);
}

// --- standard streams -------------------------------------------------------------------

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Writes what the tool printed with Windows line ends. Write failures (a closed pipe) drop
// the rest, so that the exit code still arrives.
class TextOut {
 public:
  explicit TextOut(HANDLE handle) : handle_(handle), ok_(usable(handle)) {}
  virtual ~TextOut() = default;

  virtual void put(const char* data, size_t size) {
    std::string out;
    out.reserve(size + size / 16 + 16);
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') out += '\r';
      out += data[i];
    }
    write(out);
  }
  virtual void finish() {}

 protected:
  void write(const std::string& bytes) {
    size_t done = 0;
    while (ok_ && done < bytes.size()) {
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
          written == 0) {
        ok_ = false;
      }
      done += written;
    }
  }

 private:
  HANDLE handle_;
  bool ok_;
};

// kpsewhich: each answer that is a Unix path comes back as a Windows path.
class PathLinesOut : public TextOut {
 public:
  using TextOut::TextOut;
  void put(const char* data, size_t size) override {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        out += convert(line_) + "\r\n";
        line_.clear();
      } else {
        line_ += data[i];
      }
    }
    write(out);
  }
  void finish() override {
    if (!line_.empty()) write(convert(line_));
    line_.clear();
  }

 private:
  static std::string convert(const std::string& line) {
    if (line.empty() || line[0] != '/' || !g_dosName) return line;
    wchar_t* dos = g_dosName(line.c_str());
    if (!dos) return line;
    std::wstring name = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    if (name.compare(0, 4, L"\\\\?\\") == 0 && isDrivePath(name.substr(4))) name.erase(0, 4);
    return toAnsi(name);
  }
  std::string line_;
};

// Standard input, CR LF as LF, to the tool; its end closes the tool's input.
DWORD WINAPI pumpInput(void*) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (usable(in)) {
    std::vector<char> buffer(65536);
    bool pendingCr = false;
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) break;
      std::string out;
      out.reserve(got + 1);
      bool end = false;  // Ctrl-Z ends text-mode input, as the Windows run-time reads it
      for (DWORD i = 0; i < got; ++i) {
        const char c = buffer[i];
        if (c == '\x1a') {
          end = true;
          break;
        }
        if (pendingCr) {
          pendingCr = false;
          if (c == '\n') {
            out += '\n';
            continue;
          }
          out += '\r';
        }
        if (c == '\r') {
          pendingCr = true;
        } else {
          out += c;
        }
      }
      if (pendingCr && end) {
        out += '\r';
        pendingCr = false;
      }
      if (!out.empty() && !sendFrame('I', out)) return 0;
      if (end) break;
    }
    if (pendingCr) sendFrame('I', "\r");
  }
  sendFrame('i', std::string());
  return 0;
}

std::wstring toolName() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) break;
    path.resize(path.size() * 2);
  }
  std::wstring name = path.data();
  const size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && equalsNoCase(name.substr(name.size() - 4), L".exe")) name.resize(name.size() - 4);
  for (auto& c : name) c = static_cast<wchar_t>(towlower(c));
  return name;
}

std::wstring currentDirectory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::wstring();
  std::vector<wchar_t> dir(n + 1);
  const DWORD m = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
  if (m == 0 || m >= dir.size()) return std::wstring();
  return dir.data();
}

int run(int argc, wchar_t** argv) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel) {
    g_unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    g_dosName = reinterpret_cast<DosNameFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
  }
  if (!g_unixName || !g_dosName) {
    message("this program relays to Linux and runs under Wine only");
    return 127;
  }
  const std::wstring tool = toolName();
  if (tool.empty()) {
    message("cannot tell the tool's name");
    return 127;
  }
  if (!connectHelper()) return 127;

  bool ok = sendFrame('N', toUtf8(tool));
  for (int i = 1; ok && i < argc; ++i) ok = sendArgument(argv[i]);
  const std::wstring cwd = currentDirectory();
  if (ok && !cwd.empty()) ok = sendFrame('C', unixPath(cwd));
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; ok && *p; p += wcslen(p) + 1) {
      const std::wstring entry = p;
      const size_t eq = entry.find(L'=', 1);
      if (eq == std::wstring::npos) continue;
      const std::wstring name = entry.substr(0, eq);
      if (windowsOnly(name)) continue;
      ok = sendEnvironment(name, entry.substr(eq + 1));
    }
    FreeEnvironmentStringsW(block);
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (ok && usable(out) && out == err) ok = sendFrame('M', std::string());
  if (ok) ok = sendFrame('G', std::string());
  if (!ok) {
    message("lost the helper while sending the request");
    return 127;
  }

  HANDLE input = CreateThread(nullptr, 0, pumpInput, nullptr, 0, nullptr);
  if (!input) {
    message("cannot start the input thread");
    return 127;
  }
  CloseHandle(input);

  PathLinesOut kpseOut(out);
  TextOut plainOut(out);
  TextOut errors(err);
  TextOut& standardOut = tool == L"kpsewhich" ? static_cast<TextOut&>(kpseOut) : plainOut;
  std::vector<char> payload;
  for (;;) {
    char header[5];
    if (!recvAll(header, sizeof header)) break;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(header[1 + i])) << (8 * i);
    if (length > 64u * 1024 * 1024) break;
    payload.resize(length);
    if (length > 0 && !recvAll(payload.data(), length)) break;
    switch (header[0]) {
      case 'O':
        standardOut.put(payload.data(), payload.size());
        break;
      case 'R':
        errors.put(payload.data(), payload.size());
        break;
      case 'X':
        if (length == 4) {
          standardOut.finish();
          uint32_t code = 0;
          for (int i = 0; i < 4; ++i) code |= static_cast<uint32_t>(static_cast<unsigned char>(payload[i])) << (8 * i);
          return static_cast<int>(code);
        }
        break;
      default:
        break;
    }
  }
  standardOut.finish();
  message("lost the helper before the tool ended");
  return 127;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int code = run(argc, argv);
  // Ends the input thread, which may still wait on a pipe nobody closes.
  ExitProcess(static_cast<UINT>(code));
}

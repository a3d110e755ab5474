// compile_child.exe: a console program that plays a script of writes for the compile window's
// tests and benchmark, so that chosen bytes arrive in chosen chunks. Its one argument names a
// script file of records, each an operation byte and a 32-bit little-endian number:
//   'w' n, n bytes   writes the bytes to standard output in one WriteFile
//   's' ms           sleeps
//   'r' 0            reads standard input up to a line feed and writes "got:" and that line
//   'e' n, n bytes   writes "NAME=value\n" (or "NAME=<unset>\n") for the variable NAME
//   'f' kb           writes kb kilobytes of numbered 64-byte lines, one 4 KB write each
//   'h' 0            waits for good
//   'x' code         exits with the code
// At the end of the script it exits with 0.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void write(const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

std::string readLine() {
  std::string line;
  char c;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 3;
  std::vector<char> script;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) script.insert(script.end(), buffer, buffer + n);
  std::fclose(f);

  std::size_t at = 0;
  while (at + 5 <= script.size()) {
    const char op = script[at];
    unsigned value = 0;
    std::memcpy(&value, &script[at + 1], 4);
    at += 5;
    switch (op) {
      case 'w':
        write(std::string(&script[at], value));
        at += value;
        break;
      case 's':
        Sleep(value);
        break;
      case 'r':
        write("got:" + readLine());
        break;
      case 'e': {
        const std::string name(&script[at], value);
        at += value;
        char text[4096];
        const DWORD length = GetEnvironmentVariableA(name.c_str(), text, sizeof text);
        write(name + "=" + (length > 0 && length < sizeof text ? std::string(text, length) : "<unset>") + "\n");
        break;
      }
      case 'f': {
        std::string block;
        unsigned line = 0;
        for (unsigned k = 0; k < value; k += 4) {
          block.clear();
          while (block.size() < 4096) {
            char l[80];
            std::snprintf(l, sizeof l, "%08u flood line of the compile window's test child......\r\n", line++);
            std::string s(l);
            s.resize(62, '.');
            block += s + "\r\n";
          }
          write(block);
        }
        break;
      }
      case 'h':
        Sleep(INFINITE);
        break;
      case 'x':
        return static_cast<int>(value);
      default:
        return 4;
    }
  }
  return 0;
}

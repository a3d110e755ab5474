// A spell checker of the benchmark's own that speaks ispell's pipe protocol (-a) and answers at
// once, so that ispell_bench measures the exchange rather than a checker: a greeting line, then
// for each line of input one answer line per word and an empty line, written in one piece. A word
// of twelve letters or more counts as misspelled ("& word 1 offset: word"); any other is correct
// ("*"). Lines that begin with one of ispell's command characters get no answer; a line that
// begins with Ctrl-Z, or the end of the input, ends the checker. Options are ignored.
#include <windows.h>

#include <string>

namespace {

constexpr std::size_t kMissLength = 12;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool writeAll(HANDLE out, const std::string& text) {
  DWORD written = 0;
  return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// The answer to one line (without its LF), or nothing for a command.
std::string answer(const std::string& line) {
  static const std::string kCommands = "*@#~+-!%`^&.";
  if (!line.empty() && kCommands.find(line[0]) != std::string::npos) return std::string();
  std::string reply;
  for (std::size_t i = 0; i < line.size();) {
    if (!isLetter(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && isLetter(line[i])) ++i;
    const std::string word = line.substr(start, i - start);
    if (word.size() >= kMissLength) {
      reply += "& " + word + " 1 " + std::to_string(start) + ": " + word.substr(0, kMissLength - 1) + "\r\n";
    } else {
      reply += "*\r\n";
    }
  }
  return reply + "\r\n";
}

}  // namespace

int main() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!writeAll(out, "@(#) orivel benchmark checker (ispell -a protocol)\r\n")) return 1;
  std::string pending;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr) || got == 0) return 0;
    pending.append(buffer, got);
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string line = pending.substr(start, lf - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '\x1A') return 0;
      const std::string reply = answer(line);
      if (!reply.empty() && !writeAll(out, reply)) return 1;
    }
    pending.erase(0, start);
  }
}

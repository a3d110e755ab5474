#include "zentrel/bridges/Ispell.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "rulib/text/Mbcs.h"
#include "zentrel/bridges/Env.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/frame/ResultText.h"
#include "zentrel/frame/Trace.h"

namespace zentrel {

const char kIspellRunaway[] = "ispellが暴走";
const char kIspellStartFailed[] = "ispellの起動に失敗";
const char kIspellAlreadyRunning[] = "ispellは既に起動している．";
const char kIspellNotRunning[] = "ispellは起動していない．";

namespace {

// Characters that make a line an ispell command when they come first.
bool isCommand(char c) noexcept { return c != '\0' && std::strchr("*@#~+-!%`^&.", c) != nullptr; }

bool isAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Milliseconds since `start` (a GetTickCount64 value); never wraps, never negative.
unsigned long long elapsedSince(ULONGLONG start) noexcept {
  const ULONGLONG now = GetTickCount64();
  return now > start ? now - start : 0;
}

// Waiting for a pipe: the first empty reads only give up the time slice, later ones sleep a
// little, so that a quick answer meets no delay and a slow one costs no processor.
void pause(unsigned& idle) noexcept { Sleep(++idle < 64 ? 0 : 1); }

// Flags the second bytes of the line's double-byte characters.
std::vector<char> trailBytes(const std::string& line) {
  std::vector<char> trail(line.size(), 0);
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t next = rulib::mbcs::nextChar(line.data(), line.size(), i);
    if (next == i + 2) trail[i + 1] = 1;
    i = next;
  }
  return trail;
}

// line[from, to) as the checker gets it: a double-byte character becomes two blanks (its second
// byte may be an ASCII letter that ispell would read as part of a word) and a line end becomes a
// blank (ispell would answer it as a line of its own); byte offsets stay those of the line.
std::string pieceText(const std::string& line, const std::vector<char>& trail, std::size_t from, std::size_t to) {
  std::string text = line.substr(from, to - from);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = from + i;
    if ((at + 1 < line.size() && trail[at + 1]) || trail[at] || text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  }
  text += '\n';
  return text;
}

// The lines of an answer without their line ends, where they stand in the reply.
std::vector<std::string_view> answerLines(std::string_view reply) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < reply.size();) {
    std::size_t end = reply.find("\r\n", at);
    if (end == std::string_view::npos) end = reply.size();
    lines.push_back(reply.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Sets the variables of the table for a child to inherit and puts them back when it goes.
class ChildEnvironment {
 public:
  ChildEnvironment() = default;
  void apply(const std::map<std::string, std::string>& table) {
    for (const auto& [name, value] : table) {
      Saved saved{name, std::string(), false};
      saved.existed = environmentValue(name.c_str(), saved.value);
      saved_.push_back(std::move(saved));
      std::string expanded;
      if (!expandEnvironment(value.c_str(), expanded)) expanded = value;
      SetEnvironmentVariableA(name.c_str(), expanded.c_str());
    }
  }
  // Newest first, so that two entries for one variable (names differing in case) leave it
  // as it was before the first.
  ~ChildEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      SetEnvironmentVariableA(it->name.c_str(), it->existed ? it->value.c_str() : nullptr);
    }
  }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

 private:
  struct Saved {
    std::string name;
    std::string value;
    bool existed;
  };
  std::vector<Saved> saved_;
};

}  // namespace

bool IspellContext::running() { return checker_.hasProcess() && !checker_.isEnded(); }

int IspellContext::init(const char* cmd, const char* opt, const char* curdir) {
  if (running()) {
    lastError().set(kIspellAlreadyRunning);
    return 0;
  }
  checker_.terminate();  // the handles of a checker that ended by itself
  checker_.applicationName.clear();
  checker_.commandLine = std::string("\"") + cmd + "\" " + opt + " -a";
  checker_.workingDirectory = curdir;
  checker_.redirectInput = checker_.redirectOutput = checker_.redirectError = true;
  checker_.keepWindow = true;

  bool started = false;
  {
    ChildEnvironment environment;
    environment.apply(environment_);
    started = checker_.start();
  }
  if (!started) {
    lastError().set(kIspellStartFailed);
    return 0;
  }

  // The greeting: everything up to the first line end.
  std::string greeting;
  char buffer[4095];
  const ULONGLONG tick = GetTickCount64();
  unsigned idle = 0;
  while (greeting.find("\r\n") == std::string::npos) {
    // Output without a line end is no greeting either.
    if (elapsedSince(tick) > kGreetingLimitMs) {
      checker_.terminate();
      lastError().set(kIspellStartFailed);
      return 0;
    }
    const std::size_t got = checker_.read(buffer, sizeof buffer);
    if (got > 0) {
      greeting.append(buffer, got);
      continue;
    }
    if (checker_.isEnded()) {
      // What it printed before it ended, drained, tells why.
      for (std::size_t more; (more = checker_.read(buffer, sizeof buffer)) > 0;) greeting.append(buffer, more);
      checker_.terminate();
      lastError().set(greeting.empty() ? std::string(kIspellStartFailed) : greeting);
      return 0;
    }
    pause(idle);
  }
  lastError().set(greeting);
  settled_ = false;  // more may follow the greeting line

  Sleep(100);
  if (checker_.isEnded()) {
    checker_.terminate();
    return 0;
  }
  return 1;
}

int IspellContext::uninit() {
  if (!running()) {
    checker_.terminate();
    return 0;
  }
  // End of input; a checker that does not take it is ended after a second.
  checker_.write("\x1a\n", 2);
  WaitForSingleObject(checker_.processHandle(), 1000);
  checker_.terminate();
  return 1;
}

void IspellContext::release() noexcept {
  try {
    uninit();
  } catch (...) {
  }
  checker_.terminate();
}

bool IspellContext::exchange(const std::string& text, std::string& reply) {
  reply.clear();
  char buffer[4094];
  // A late answer to an earlier line that timed out must not pass for this line's (what a
  // checker that never stops writing has written is not waited for). After an answer read to its
  // end there is none to look for.
  if (!settled_) {
    for (int i = 0; i < 64 && checker_.read(buffer, sizeof buffer) > 0; ++i) {
    }
  }
  settled_ = false;

  trace("zentrel::ISpell::GetInput 「%s」をispellに送信", text.c_str());
  const ULONGLONG tick = GetTickCount64();
  checker_.write(text.data(), text.size());
  unsigned idle = 0;
  // Output that never ends an answer runs into the limit as well as silence does. Each read
  // waits for the answer until the limit; one that fails at once (the checker has ended) is
  // followed by a pause, as the pipe would fail again at once.
  for (unsigned long long spent = 0; spent <= kAnswerLimitMs; spent = elapsedSince(tick)) {
    const std::size_t got = checker_.readWithin(buffer, sizeof buffer, static_cast<DWORD>(kAnswerLimitMs - spent + 1));
    if (got > 0) {
      const std::size_t before = reply.size();
      reply.append(buffer, got);
      if (reply.compare(0, 2, "\r\n") == 0 || reply.find("\r\n\r\n", before < 3 ? 0 : before - 3) != std::string::npos) {
        settled_ = reply.size() == 2 || (reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "\r\n\r\n") == 0);
        trace("zentrel::ISpell::GetInput : 戻り値は「%s」", reply.c_str());
        return true;
      }
      continue;
    }
    pause(idle);
  }
  lastError().set(kIspellRunaway);
  trace("zentrel::ISpell::GetInput : 戻り値は「%s」", reply.c_str());
  return false;
}

bool IspellContext::parseAnswer(std::string_view line, Miss& miss) {
  if (line.empty()) return false;
  const char kind = line[0];
  if (kind != '&' && kind != '?' && kind != '#') return false;
  // "& word count offset: s1, s2, ..." or "# word offset"
  std::size_t at = line.find_first_not_of(' ', 1);
  if (at == std::string_view::npos) return false;
  const std::size_t wordEnd = line.find(' ', at);
  if (wordEnd == std::string_view::npos) return false;
  miss.length = wordEnd - at;
  at = wordEnd + 1;
  if (kind != '#') {
    const std::size_t countEnd = line.find(' ', at);
    if (countEnd == std::string_view::npos) return false;
    at = countEnd + 1;
  }
  std::size_t digitsEnd = at;
  miss.offset = 0;
  while (digitsEnd < line.size() && line[digitsEnd] >= '0' && line[digitsEnd] <= '9') {
    miss.offset = miss.offset * 10 + static_cast<std::size_t>(line[digitsEnd] - '0');
    ++digitsEnd;
  }
  if (digitsEnd == at || digitsEnd - at > 9) return false;
  miss.suggestions.clear();
  if (kind != '#' && line.compare(digitsEnd, 2, ": ") == 0) {
    for (std::size_t from = digitsEnd + 2;;) {
      const std::size_t comma = line.find(", ", from);
      miss.suggestions.emplace_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
      if (comma == std::string_view::npos) break;
      from = comma + 2;
    }
  }
  return true;
}

int IspellContext::checkPiece(const std::string& line, const std::vector<char>& trail, std::size_t from,
                              std::size_t to, bool last) {
  std::string reply;
  if (!exchange(pieceText(line, trail, from, to), reply)) return -1;
  const std::vector<std::string_view> lines = answerLines(reply);
  Miss miss;
  bool found = false;
  if (last) {
    for (auto it = lines.rbegin(); it != lines.rend() && !found; ++it) found = parseAnswer(*it, miss);
  } else {
    for (auto it = lines.begin(); it != lines.end() && !found; ++it) found = parseAnswer(*it, miss);
  }
  if (!found) return 0;
  position_ = static_cast<int>(from + miss.offset);
  length_ = static_cast<int>(miss.length);
  suggestions_ = std::move(miss.suggestions);
  return 1;
}

int IspellContext::checkDown(const char* text) {
  trace("zentrel::ISpell::CheckDown %sをチェック", text);
  const std::string line = text;
  const std::vector<char> trail = trailBytes(line);
  const std::size_t n = line.size();
  for (std::size_t at = 0; at < n;) {
    while (at < n && isCommand(line[at])) ++at;
    std::size_t end = at + (n - at < kPieceSize ? n - at : kPieceSize);
    if (end == at) break;
    if (end < n && trail[end]) ++end;  // the last byte began a double-byte character
    while (end < n && isAsciiLetter(line[end])) ++end;
    switch (checkPiece(line, trail, at, end, false)) {
      case -1:
        return -2;
      case 1:
        return position_;
    }
    at = end;
  }
  return -1;
}

int IspellContext::checkUp(const char* text) {
  trace("zentrel::ISpell::CheckUp %sをチェック", text);
  const std::string line = text;
  const std::vector<char> trail = trailBytes(line);
  for (std::size_t end = line.size(); end > 0;) {
    std::size_t start = end - (end < kPieceSize ? end : kPieceSize);
    while (start > 0 && isAsciiLetter(line[start - 1])) --start;
    if (trail[start]) ++start;  // that character belongs to the earlier piece
    std::size_t from = start;
    while (from < end && isCommand(line[from])) ++from;
    if (from < end) {
      switch (checkPiece(line, trail, from, end, true)) {
        case -1:
          return -2;
        case 1:
          return position_;
      }
    }
    end = start;
  }
  return -1;
}

int IspellContext::command(char kind, const char* word) {
  if (!running()) {
    lastError().set(kIspellNotRunning);
    return 0;
  }
  std::string text(1, kind);
  text += word;
  // A line end inside the word would make a second command of the rest.
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  text += '\n';
  settled_ = false;  // an answer may come later than the look below
  checker_.write(text.data(), text.size());
  Sleep(20);
  char buffer[4095];
  const std::size_t got = checker_.read(buffer, sizeof buffer);
  if (got == 0) return 1;
  lastError().set(std::string(buffer, got));
  return 0;
}

const char* IspellContext::suggestion(int i) const noexcept {
  if (i < 0 || static_cast<std::size_t>(i) >= suggestions_.size()) return kEmptyText;
  return suggestions_[static_cast<std::size_t>(i)].c_str();
}

}  // namespace zentrel

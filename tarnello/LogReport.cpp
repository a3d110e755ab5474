#include "tarnello/LogReport.h"

#include <cstring>

#include "rulib/text/Mbcs.h"

namespace tarnello {

const char kNoMessageFound[] = "(Latexmk) Error found: see the console or the log file\n";

bool LogLines::fill() {
  if (eof_) return false;
  at_ = 0;
  end_ = read_(buffer_, sizeof buffer_);
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

bool LogLines::next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (at_ >= end_ && !fill()) break;
    any = true;
    const char c = buffer_[at_++];
    if (c == '\n') break;
    if (c == '\0') continue;
    // Keep one byte beyond the limit to see whether the cut falls inside a character.
    if (line.size() <= kMaxLineBytes) line += c;
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r' && line.size() <= kMaxLineBytes) line.pop_back();
  if (line.size() > kMaxLineBytes) {
    rulib::mbcs::BoundaryWalker walker(line.data(), line.size());
    line.resize(walker.isBoundary(kMaxLineBytes) ? kMaxLineBytes : kMaxLineBytes - 1);
  }
  return true;
}

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "l." and a digit: TeX's context line.
bool startsContext(const std::string& line) { return line.size() > 2 && line[0] == 'l' && line[1] == '.' && isDigit(line[2]); }

// "l.", digits and a space.
bool isContextLine(const std::string& line) {
  if (!startsContext(line)) return false;
  std::size_t i = 2;
  while (i < line.size() && isDigit(line[i])) ++i;
  return i < line.size() && line[i] == ' ';
}

bool isBlank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// «file:line:message» rewritten as «file(line):message»; false for any other line.
bool rewriteMessage(const std::string& line, std::string& out) {
  const std::size_t colon = rulib::mbcs::find(line.data(), line.size(), ":", 1, 0);
  if (colon == static_cast<std::size_t>(-1)) return false;
  std::size_t end = colon + 1;
  while (end < line.size() && isDigit(line[end])) ++end;
  if (end == colon + 1 || end >= line.size() || line[end] != ':') return false;
  out.append(line, 0, colon);
  out += '(';
  out.append(line, colon + 1, end - colon - 1);
  out += "):";
  out.append(line, end + 1, std::string::npos);
  out += '\n';
  return true;
}
}  // namespace

std::string reportFromLog(LogLines& lines) {
  std::string report;
  std::string line;
  bool have = lines.next(line);
  while (have) {
    if (startsContext(line) || !rewriteMessage(line, report)) {
      have = lines.next(line);
      continue;
    }
    // The context that TeX prints after a message; any other line here is dropped.
    if (lines.next(line) && isContextLine(line)) {
      report += line;
      report += '\n';
      if (lines.next(line) && !isBlank(line)) {
        report += line;
        report += '\n';
      }
    }
    have = lines.next(line);
  }
  return report;
}

}  // namespace tarnello

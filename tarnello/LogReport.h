// The report of a failed run: the file-line-error messages of a TeX log, rewritten so that the
// output pane can jump from them («file(line):»), each with TeX's context lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarnello {

// A line holds at most this many bytes; the rest of a longer line is dropped.
constexpr std::size_t kMaxLineBytes = 1022;

// Lines of a log as a text-mode reader sees them: CR LF ends a line like LF, the line end is
// not part of the line, NUL bytes are dropped, and a line is cut to kMaxLineBytes (never inside
// a double-byte character) without its rest becoming a line of its own.
class LogLines {
 public:
  // read(buffer, size) fills up to size bytes and answers how many; 0 at the end.
  using Reader = std::function<std::size_t(char*, std::size_t)>;
  explicit LogLines(Reader read) : read_(std::move(read)) {}
  bool next(std::string& line);

 private:
  bool fill();
  Reader read_;
  char buffer_[16384];
  std::size_t at_ = 0, end_ = 0;
  bool eof_ = false;
};

// The report built from the log's lines; empty when there is no file-line-error message.
std::string reportFromLog(LogLines& lines);

// The log that belongs to the document path of LatexmkFailure: blanks around it and double
// quotes (latexmk quotes the names it substitutes) removed, the extension replaced by ".log".
std::string logPathFor(const char* documentPath);

// The report of the log at logPath; empty when it cannot be read or holds no message.
std::string reportFromLogFile(const std::string& logPath);

// The message printed when the report is empty.
extern const char kNoMessageFound[];

}  // namespace tarnello

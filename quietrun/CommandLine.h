// The command line of quietrun: what it runs, rewritten in place.
#pragma once

#include "rulib/text/CommandLine.h"

namespace quietrun {

// The command line after the program name and the blanks that follow it.
inline char* childCommandLine(char* line) {
  line = rulib::cmdline::firstWordEnd(line);
  while (*line == ' ') ++line;
  return line;
}

// Options written with a dash take the Windows form: every '-' right after a blank becomes '/'.
inline void dashesToSlashes(char* line) {
  if (!*line) return;
  char previous = '\0';
  for (char* p = line + 1; *p; ++p) {
    if (*p == '-' && previous == ' ') *p = '/';
    previous = *p;
  }
}

}  // namespace quietrun

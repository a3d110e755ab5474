#include "rulib/textfile/Readers.h"

namespace rulib {

using textfile_detail::leadLast;

// The text up to a line end is copied as it stands and settled where it stops: a lead byte last
// before a line end, a NUL or the end of the file has no trail byte and becomes "?"; one last
// at the size limit goes back to start the next piece with its trail byte.
int TextFile::rSJIS::read(char* out, int size, bool block) {
  if (!textfile_detail::usable(out, size)) return 0;
  const int limit = size - 2;
  int n = 0;
  for (;;) {
    if (n >= limit) {
      // Full: only a line end still goes with the text.
      if (n == limit && leadLast(lead_, out, n)) {
        --n;
        --p_;  // the byte just copied
        break;
      }
      const int c = peek();
      if (n > limit || (c != '\r' && c != '\n')) break;
      n = takeLineEnd(out, n);
      if (!block) break;
      continue;
    }
    const int c = copyLineText(out, n, limit);
    if (c == kFull) continue;  // looked at above
    if (leadLast(lead_, out, n)) out[n - 1] = '?';
    if (c == kEnd) break;
    if (c == '\0') {
      out[n++] = '\0';
      ++p_;
      continue;
    }
    n = takeLineEnd(out, n);
    if (!block) break;
  }
  out[n] = '\0';
  return n;
}

int TextFile::rSJIS::takeLineEnd(char* out, int n) {
  if (*p_++ == '\r' && peek() == '\n') ++p_;
  out[n++] = '\n';
  return n;
}

}  // namespace rulib

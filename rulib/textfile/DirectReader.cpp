#include "rulib/textfile/Readers.h"
#include "rulib/textfile/TextFileDetail.h"

namespace rulib {

using textfile_detail::leadLast;

int TextFile::rDirect::peekText(int& width) {
  width = 1;
  const int c = peek();
  if (c != '\r') return c;
  if (e_ - p_ < 2) refill();  // keeps the CR
  if (e_ - p_ >= 2 && p_[1] == '\n') {
    width = 2;
    return '\n';
  }
  return c;
}

// A line as fgets reads it: at most size - 1 bytes of the text, up to and with its LF. Its length
// is that of the text before its first NUL; a piece that starts with NUL is passed over. A lead
// byte takes no CR, LF or NUL with it; one last at the size limit starts the next piece.
int TextFile::rDirect::readLine(char* out, int size) {
  if (!textfile_detail::usable(out, size)) return 0;
  const int room = size - 1;
  for (;;) {
    int n = 0;
    int nul = -1;         // where the first NUL was stored
    bool loneCr = false;  // a CR stored as text
    for (;;) {
      const int c = copyLineText(out, n, room);
      if (c == kEnd || c == kFull) break;
      ++p_;
      if (c == '\n') {
        out[n++] = '\n';
        break;
      }
      if (c == '\0') {
        if (nul < 0) nul = n;
        out[n++] = '\0';
        continue;
      }
      if (peek() == '\n') {  // CR LF
        ++p_;
        out[n++] = '\n';
        break;
      }
      out[n++] = '\r';
      loneCr = true;
    }
    if (n == 0) {
      out[0] = '\0';
      return 0;
    }
    int len = nul >= 0 ? nul : n;
    if (len == 0) continue;
    bool dangling;
    if (loneCr) {
      dangling = textfile_detail::settlePairs(out, len);
    } else {
      if (out[len - 1] == '\n' && leadLast(lead_, out, len - 1)) out[len - 2] = '?';
      dangling = leadLast(lead_, out, len);
    }
    if (dangling) {
      if (len == room && len > 1) {
        --len;
        --p_;  // the byte just copied
      } else {
        out[len - 1] = '?';
      }
    }
    out[len] = '\0';
    return len;
  }
}

// size - 2 bytes of the text, and one more after a lead byte or a CR last.
int TextFile::rDirect::readBlock(char* out, int size) {
  if (!textfile_detail::usable(out, size)) return 0;
  const int room = size - 2;
  int n = 0;
  for (;;) {
    const int c = copyLineText(out, n, room);
    if (c == kEnd || c == kFull) break;
    if (leadLast(lead_, out, n)) out[n - 1] = '?';
    int width;
    out[n++] = static_cast<char>(peekText(width));
    p_ += width;
  }
  if (n == 0) {
    out[0] = '\0';
    return 0;
  }
  const bool dangling = leadLast(lead_, out, n);
  if (dangling || out[n - 1] == '\r') {
    int width;
    const int c = peekText(width);
    if (dangling) {
      if (c == kEnd || c == '\r' || c == '\n' || c == '\0') out[n - 1] = '?';
    }
    if (c != kEnd && (dangling || !lead_[c])) {
      out[n++] = static_cast<char>(c);
      p_ += width;
    }
  }
  out[n] = '\0';
  return n;
}

}  // namespace rulib

#include <algorithm>
#include <cstring>

#include "rulib/textfile/LineScan.h"
#include "rulib/textfile/Readers.h"

namespace rulib {

// Converts the next source block (or settles the end) behind what is left of the text. False
// when the input is used up and nothing was added.
template <class Conv>
bool TextFile::rConverted<Conv>::more() {
  if (done_) return false;
  text_.erase(0, at_);
  at_ = 0;
  const std::size_t before = text_.size();
  while (text_.size() == before) {
    if (p_ == e_ && !refill()) {
      conv_.flush(text_);
      done_ = true;
      break;
    }
    conv_.convert(p_, static_cast<std::size_t>(e_ - p_), text_);
    p_ = e_;
  }
  return text_.size() > before;
}

template <class Conv>
int TextFile::rConverted<Conv>::read(char* out, int size, bool block) {
  if (!textfile_detail::usable(out, size)) return 0;
  const int limit = size - 2;
  int n = 0;
  for (;;) {
    if (at_ == text_.size() && !more()) break;
    const unsigned char* const t = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t end = text_.size();
    const unsigned c = t[at_];
    if (c == '\r' || c == '\n') {
      if (n > limit) break;
      ++at_;
      if (c == '\r') {
        if (at_ == end) more();  // whether a LF follows is for the next block to say
        if (at_ < text_.size() && text_[at_] == '\n') ++at_;
      }
      out[n++] = '\n';
      if (!block) break;
      continue;
    }
    // Characters up to a line end, while they fit. CR and LF are never trail bytes, and the
    // converter gives whole characters: a lead byte always comes with its trail byte.
    const std::size_t room = n < limit ? static_cast<std::size_t>(limit - n) : 0;
    const std::size_t bound = std::min(end - at_, room);
    std::size_t take = textfile_detail::copyUntilAnyOf3(t + at_, t + at_ + bound,
                                                        reinterpret_cast<unsigned char*>(out + n), '\r', '\n', '\n');
    if (take == room && at_ + room < end && t[at_ + room] != '\r' && t[at_ + room] != '\n') {
      // The line goes on past the buffer: as many whole characters as fit.
      std::size_t i = at_;
      for (;;) {
        const std::size_t len = (lead_[t[i]] && i + 1 < end) ? 2 : 1;
        if (i + len - at_ > room) break;
        i += len;
      }
      take = i - at_;
    }
    if (take == 0) break;  // full
    n += static_cast<int>(take);
    at_ += take;
  }
  out[n] = '\0';
  return n;
}

template class TextFile::rConverted<jis::EucJpToSjis>;
template class TextFile::rConverted<jis::Iso2022JpToSjis>;

}  // namespace rulib

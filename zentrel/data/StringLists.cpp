/*
 * Splits for the STRING_ family: split replaces the stored pieces and restarts the read index, and
 * nextSplit hands them out in order.
 */
#include "zentrel/data/StringLists.h"

#include "zentrel/data/Split.h"

namespace zentrel {

bool StringContext::split(const char* text, const char* key, bool regex, std::string& error) {
  pieces_.clear();
  nextPiece_ = 0;
  if (!regex) {
    pieces_ = splitPlain(text, key);
    return true;
  }
  return splitRegular(text, key, pieces_, error);
}

const char* StringContext::nextSplit() noexcept {
  if (nextPiece_ >= pieces_.size()) return nullptr;
  return pieces_[nextPiece_++].c_str();
}

}  // namespace zentrel

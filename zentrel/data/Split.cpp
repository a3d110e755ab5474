#include "zentrel/data/Split.h"

#include "rulib/text/Mbcs.h"
#include "zentrel/frame/Trace.h"
#include "zentrel/regex/RegEx.h"

namespace zentrel {

namespace mbcs = rulib::mbcs;

namespace {
const char kBadPattern[] = "正規表現が正しくありません．";
}

std::vector<std::string> splitPlain(const std::string& text, const std::string& key, bool traced) {
  if (traced) trace("String::split: value = %s, key = %s", text.c_str(), key.c_str());
  std::vector<std::string> pieces;
  const char* p = text.c_str();
  const std::size_t n = text.size();
  std::size_t from = 0;
  for (;;) {
    if (traced) trace("search: from = %s", p + from);
    const std::size_t at = key.empty() ? std::string::npos : mbcs::find(p, n, key.data(), key.size(), from);
    if (at == std::string::npos) break;
    if (traced) trace("found: %s", p + at);
    pieces.emplace_back(text, from, at - from);
    from = at + key.size();
  }
  if (traced) trace("not found");
  pieces.emplace_back(text, from);
  return pieces;
}

bool splitRegular(const std::string& text, const std::string& pattern, std::vector<std::string>& pieces,
                  std::string& error) {
  pieces.clear();
  HmJre::RegEx regex;
  if (!regex.compile(pattern)) {
    if (!regex.errorMessage(error)) error = kBadPattern;
    return false;
  }
  // Each search runs on the rest after the previous match. An empty match ends a piece where it
  // stands; the next search then starts one character further, so that no byte is lost and the
  // loop always advances.
  std::string rest = text;
  std::size_t start = 0;
  while (start <= rest.size() && regex.search(rest, start)) {
    const int matchPos = regex.matchPos(0), matchLen = regex.matchLen(0);
    if (matchPos < 0 || matchLen < 0) break;
    const auto pos = static_cast<std::size_t>(matchPos);
    const auto len = static_cast<std::size_t>(matchLen);
    if (pos > rest.size() || len > rest.size() - pos) break;
    pieces.emplace_back(rest, 0, pos);
    rest.erase(0, pos + len);
    start = 0;
    if (len == 0) {
      start = rest.empty() ? 1 : mbcs::nextChar(rest.c_str(), rest.size(), 0);
    }
  }
  pieces.push_back(std::move(rest));
  return true;
}

}  // namespace zentrel

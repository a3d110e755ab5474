/*
 * Decodes console output in steps. Read puts each new read into raw_ right after the bytes held
 * from the last one. process then turns line ends into LF in normal_ and keeps a trailing CR, lead
 * byte or incomplete sequence for the next read. Next the derived Convert fills ansi_ and wide_
 * before the sink is called. Flush runs process once more with final set and then drains anything
 * the conversion still holds through Settle. makeReader chooses the decoder, and Feed wraps a
 * memory buffer as a source so the same path handles it.
 */
#include "zentrel/windows/OutputReader.h"

#include <algorithm>
#include <cstring>

#include "rulib/text/Ansi.h"
#include "rulib/text/Mbcs.h"

namespace zentrel::output {

namespace {

constexpr unsigned kAnsiCodePage = 0;  // CP_ACP

// The lead test decides whether process keeps a unit together with the one after it; decoders
// given neverLead or neverLeadWide leave multi-byte sequences to their Convert or Incomplete.
bool neverLead(char) { return false; }
bool neverLeadWide(wchar_t) { return false; }
bool ansiLead(char c) { return rulib::mbcs::isLead(static_cast<unsigned char>(c)); }

// NUL characters would end the zero-terminated texts early and hide what follows.
template <typename S>
void dropNuls(S& text) {
  // Searching first avoids the erase pass in the usual case where the text holds no NUL.
  if (text.find(typename S::value_type(0)) != S::npos)
    text.erase(std::remove(text.begin(), text.end(), typename S::value_type(0)), text.end());
}

// A string source over one buffer, for Feed.
class BufferSource : public ByteSource {
 public:
  BufferSource(const char* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t read(char* buffer, std::size_t max) override {
    // Never reads past the buffer: a 5000-byte buffer with max 4093 gives 4093, then 907, then 0,
    // and that 0 ends Feed's loop.
    const std::size_t n = std::min(max, size_ - at_);
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The base64 alphabet of UTF-7; any byte outside it, such as '-', closes an open run in
// incompleteUtf7.
bool isBase64(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

// Feed does not flush, so a CR or sequence held back at the end of the buffer waits for the next
// Feed or for Flush.
void Reader::Feed(const char* bytes, std::size_t count) {
  BufferSource source(bytes, count);
  while (Read(source) != 0) {
  }
}

template <typename CharT, unsigned CR, unsigned LF>
CharT base_Reader<CharT, CR, LF>::unitAt(std::size_t i) const noexcept {
  // Sixteen-bit units are always built low byte first, so bytes 41 00 give 0x0041; big-endian
  // input therefore arrives swapped, and UTF16BEReader compares against 3328 (0x0D00) and 2560
  // (0x0A00).
  if constexpr (kUnitBytes == 1) {
    return static_cast<CharT>(raw_[i]);
  } else {
    const auto lo = static_cast<unsigned char>(raw_[2 * i]);
    const auto hi = static_cast<unsigned char>(raw_[2 * i + 1]);
    return static_cast<CharT>(lo | (hi << 8));
  }
}

template <typename CharT, unsigned CR, unsigned LF>
std::size_t base_Reader<CharT, CR, LF>::Read(ByteSource& source) {
  // raw_ is kHeldMax + kReadMax long, so the new bytes fit after at most kHeldMax held ones.
  const std::size_t n = source.read(&raw_[held_], kReadMax);
  // Nothing new: a held-back unit keeps waiting for its partner.
  if (n == 0) return 0;
  // The held bytes and the new ones are processed as one run, so a held CR meets the LF that
  // follows it.
  process(held_ + n, false);
  return n;
}

template <typename CharT, unsigned CR, unsigned LF>
void base_Reader<CharT, CR, LF>::Flush() {
  if (held_ != 0) process(held_, true);
  // Only the JIS-family decoders can return true here; their converter's leftover Shift_JIS text
  // is widened and sent without bytes.
  if (Settle(ansi_)) {
    dropNuls(ansi_);
    rulib::ansi::decode(kAnsiCodePage, ansi_.data(), ansi_.size(), wide_);
    // The bytes went to the log with their chunk; only the texts are new.
    sink_("", 0, ansi_.c_str(), wide_.c_str());
  }
}

template <typename CharT, unsigned CR, unsigned LF>
void base_Reader<CharT, CR, LF>::process(std::size_t total, bool final) {
  // For UTF-16, one held byte plus 4093 new bytes gives 2047 units and no odd byte, while 4093
  // fresh bytes give 2046 units and one odd byte.
  const std::size_t units = total / kUnitBytes;
  const std::size_t odd = total % kUnitBytes;
  normal_.clear();
  bool holdLast = false;
  std::size_t i = 0;
  if (units > 0) {
    // Stops one unit short so that the look at i + 1 stays in range; the last unit is handled
    // after the loop.
    while (i + 1 < units) {
      const Unit u = unitAt(i);
      // The cast through the unsigned type compares the unit by its value, so a char above 0x7F
      // does not sign-extend.
      if (static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(u)) == CR) {
        normal_.push_back(static_cast<Unit>(LF));
        const Unit next = unitAt(i + 1);
        // "a\r\nb" and "a\rb" both become "a\nb": CR LF uses two units and a lone CR uses one.
        i += static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(next)) == LF ? 2 : 1;
      } else if (isLead_(u)) {
        normal_.push_back(u);
        normal_.push_back(unitAt(i + 1));
        i += 2;
      } else {
        normal_.push_back(u);
        ++i;
      }
    }
    // True only when a single step reached the last unit; when a two-unit step used it up, i
    // equals units and nothing is left.
    if (i + 1 == units) {
      const Unit u = unitAt(i);
      const bool cr = static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(u)) == CR;
      // When not final, a CR or lead byte at the very end is held back because the next read may
      // start with its LF or trail byte; when final, a CR becomes LF and a lone lead goes out as
      // it is.
      if ((cr || isLead_(u)) && !final) {
        holdLast = true;
      } else {
        normal_.push_back(cr ? static_cast<Unit>(LF) : u);
      }
    }
  }

  // What the next chunk starts with: an incomplete sequence, the held unit, the odd byte.
  std::string next;
  if (!final) {
    carry_.clear();
    if (!holdLast) {
      // The tail is checked only when no unit is held; the min keeps a cut larger than normal_
      // from underflowing the size.
      const std::size_t cut = Incomplete(normal_.data(), normal_.size(), carry_);
      normal_.resize(normal_.size() - std::min(cut, normal_.size()));
    }
    next.assign(reinterpret_cast<const char*>(carry_.data()), carry_.size() * kUnitBytes);
    // next is built separately because raw_ still holds this chunk, and it is copied to raw_'s
    // front only after the chunk is finished.
    if (holdLast) next.append(&raw_[(units - 1) * kUnitBytes], kUnitBytes);
    if (odd) next.push_back(raw_[units * kUnitBytes]);
  }

  Convert(normal_.data(), normal_.size(), ansi_, wide_);
  dropNuls(ansi_);
  dropNuls(wide_);
  std::size_t bytes = normal_.size() * kUnitBytes;
  // To give the log the odd byte but keep it out of the texts, it is appended after Convert in a
  // zero unit whose first byte it overwrites, and the byte count grows by one.
  if (final && odd) {
    // The child's last odd byte forms no character; the log still gets it.
    normal_.push_back(Unit(0));
    std::memcpy(reinterpret_cast<char*>(&normal_[normal_.size() - 1]), &raw_[units * kUnitBytes], 1);
    bytes += 1;
  }

  held_ = next.size();
  std::memcpy(&raw_[0], next.data(), next.size());
  // The sink is called on every process call, with zero bytes when everything was held back.
  sink_(reinterpret_cast<const char*>(normal_.data()), bytes, ansi_.c_str(), wide_.c_str());
}

template class base_Reader<char, 13, 10>;
template class base_Reader<wchar_t, 13, 10>;
template class base_Reader<wchar_t, 3328, 2560>;

// Only the Shift_JIS decoder passes a real lead test, so its double-byte characters are never
// split between reads.
SJISReader::SJISReader(Sink sink) : base_Reader(std::move(sink), &ansiLead) {}

void SJISReader::Convert(const char* units, std::size_t count, std::string& ansi,
                         std::wstring& wide) {
  // The bytes are already in the ANSI code page, so the ANSI text is a plain copy of them.
  ansi.assign(units, count);
  rulib::ansi::decode(kAnsiCodePage, units, count, wide);
}

template <typename Conversion>
JisFamilyReader<Conversion>::JisFamilyReader(Sink sink) : base_Reader(std::move(sink), &neverLead) {}

template <typename Conversion>
void JisFamilyReader<Conversion>::Convert(const char* units, std::size_t count, std::string& ansi,
                                          std::wstring& wide) {
  ansi.clear();
  // convert_ keeps its state between calls, so a sequence cut at the end of one read is completed
  // by the next.
  convert_.convert(reinterpret_cast<const unsigned char*>(units), count, ansi);
  rulib::ansi::decode(kAnsiCodePage, ansi.data(), ansi.size(), wide);
}

template <typename Conversion>
bool JisFamilyReader<Conversion>::Settle(std::string& ansi) {
  ansi.clear();
  convert_.flush(ansi);
  return !ansi.empty();
}

template class JisFamilyReader<rulib::jis::EucJpToSjis>;
template class JisFamilyReader<rulib::jis::Iso2022JpToSjis>;

UTF16LEReader::UTF16LEReader(Sink sink) : base_Reader(std::move(sink), &neverLeadWide) {}

void UTF16LEReader::Convert(const wchar_t* units, std::size_t count, std::string& ansi,
                            std::wstring& wide) {
  wide.assign(units, count);
  rulib::ansi::encode(kAnsiCodePage, units, count, ansi);
}

UTF16BEReader::UTF16BEReader(Sink sink) : base_Reader(std::move(sink), &neverLeadWide) {}

void UTF16BEReader::Convert(const wchar_t* units, std::size_t count, std::string& ansi,
                            std::wstring& wide) {
  wide.assign(units, count);
  // Undoes the swap that unitAt causes: the bytes 00 41 arrived as 0x4100 and become 0x0041, and
  // the LF written as 0x0A00 becomes 0x000A.
  for (wchar_t& c : wide) c = static_cast<wchar_t>(((c & 0xFF) << 8) | ((c >> 8) & 0xFF));
  rulib::ansi::encode(kAnsiCodePage, wide.data(), wide.size(), ansi);
}

template <unsigned CodePage>
UTF78Reader_template<CodePage>::UTF78Reader_template(Sink sink)
    : base_Reader(std::move(sink), &neverLead) {}

template <unsigned CodePage>
void UTF78Reader_template<CodePage>::Convert(const char* units, std::size_t count,
                                             std::string& ansi, std::wstring& wide) {
  rulib::ansi::decode(CodePage, units, count, wide);
  rulib::ansi::encode(kAnsiCodePage, wide.data(), wide.size(), ansi);
}

template <unsigned CodePage>
std::size_t UTF78Reader_template<CodePage>::Incomplete(const char* units, std::size_t count,
                                                       std::string& carry) {
  // UTF-8 carries exactly the cut bytes, while UTF-7 carries a '+' in front so that the next read
  // reopens the base64 run.
  if constexpr (CodePage == 65001) {
    const std::size_t cut = incompleteUtf8(units, count);
    carry.assign(units + count - cut, cut);
    return cut;
  } else {
    return incompleteUtf7(units, count, carry);
  }
}

template class UTF78Reader_template<65000>;
template class UTF78Reader_template<65001>;

// For "ab" E3 81, back 1 is a continuation byte and back 2 is the lead E3, which needs 3 bytes, so
// 2 bytes are cut; with E3 81 82 the sequence is whole and 0 is returned, as it is for an invalid
// lead or more than 3 continuation bytes.
std::size_t incompleteUtf8(const char* text, std::size_t n) noexcept {
  // A sequence is at most 4 bytes: look back over at most 3 continuation bytes for its lead.
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    std::size_t length = 0;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) length = 3;
    else if (c >= 0xF0 && c <= 0xF4) length = 4;
    return (length > back) ? back : 0;
  }
  return 0;
}

// For "x+" followed by ten base64 characters, keep is 8 and cut is 2, so "x+" and eight characters
// (three units) convert now and the carry is "+" plus the last two; "+-" closes the run and
// returns 0, and a '+' at the very end carries "+" alone.
std::size_t incompleteUtf7(const char* text, std::size_t n, std::string& carry) {
  // Walk the modes: '+' opens a base64 run, any other character closes it.
  bool shifted = false;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (shifted) {
      if (!isBase64(c)) shifted = false;
    } else if (c == '+') {
      shifted = true;
      runStart = i;
    }
  }
  carry.clear();
  if (!shifted) return 0;
  // Eight base64 characters carry exactly three units: convert whole groups now, keep at least
  // one character so that the next chunk continues the run.
  const std::size_t chars = n - runStart - 1;
  if (chars == 0) {
    carry = "+";
    return 1;
  }
  const std::size_t keep = ((chars - 1) / 8) * 8;
  const std::size_t cut = chars - keep;
  carry = "+";
  carry.append(text + n - cut, cut);
  // No whole group: the '+' goes with the carry (a chunk never ends in an empty run).
  return keep == 0 ? cut + 1 : cut;
}

// Each call builds a new reader with nothing held back, so a reader is not shared between two
// outputs.
std::unique_ptr<Reader> makeReader(int code, Sink sink) {
  switch (code) {
    case 2:
      return std::make_unique<UTF16LEReader>(std::move(sink));
    case 3:
      return std::make_unique<EUCJPReader>(std::move(sink));
    case 4:
      return std::make_unique<JISReader>(std::move(sink));
    case 5:
      return std::make_unique<UTF7Reader>(std::move(sink));
    case 6:
      return std::make_unique<UTF8Reader>(std::move(sink));
    case 7:
      return std::make_unique<UTF16BEReader>(std::move(sink));
    default:
      return std::make_unique<SJISReader>(std::move(sink));
  }
}

}  // namespace zentrel::output

// Decoders of a child's console output. Each call takes one chunk from the pipe, normalises its
// line ends (CR LF and a lone CR become LF), holds back what cannot be judged alone (a CR that a
// LF may follow, the first byte of a double-byte character, an incomplete UTF-8 or UTF-7
// sequence, the odd byte of a UTF-16 read) for the next chunk, and hands the sink three forms
// of the chunk: the normalised bytes in the child's own encoding (for the log), the text in the
// ANSI code page (for highlighting, whose offsets count in it) and as UTF-16 (for display).
//
// Window-free: the pipe is reached through ByteSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rulib/textfile/JisConvert.h"

namespace zentrel::output {

// Where the bytes come from: read() never blocks and gives 0 when nothing is available.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(char* buffer, std::size_t max) = 0;
};

// Receives each decoded chunk: the normalised bytes (child's encoding) and their count, the
// zero-terminated ANSI text and the zero-terminated UTF-16 text. NUL characters the child wrote
// stay in the bytes and are left out of the two texts.
using Sink = std::function<void(const char* bytes, std::size_t byteCount, const char* ansi,
                                const wchar_t* wide)>;

class Reader {
 public:
  // The most bytes one Read takes from the source.
  static constexpr std::size_t kReadMax = 4093;

  virtual ~Reader() = default;
  // Takes at most kReadMax bytes from the source and hands them to the sink; the number of bytes
  // taken (0 when nothing was available). The sink is also called when only a held-back unit
  // completes (nothing new read).
  virtual std::size_t Read(ByteSource& source) = 0;
  // The source has ended: what is still held back is handed to the sink (a CR as a line end, a
  // lone lead byte or an incomplete sequence converted as it is). Nothing happens when nothing
  // is held back.
  virtual void Flush() = 0;
  // Feeds bytes directly (as if the source had given them), in pieces of at most kReadMax.
  void Feed(const char* bytes, std::size_t count);
};

// Reads, normalises and holds back; the derived decoder converts. Units are CharT, read
// little-endian from the pipe when 16 bits wide; CR and LF are the unit values compared.
template <typename CharT, unsigned CR, unsigned LF>
class base_Reader : public Reader {
 public:
  using Unit = CharT;
  using LeadTest = bool (*)(Unit);

  std::size_t Read(ByteSource& source) override;
  void Flush() override;

 protected:
  base_Reader(Sink sink, LeadTest isLead) : sink_(std::move(sink)), isLead_(isLead) {}

  // Converts count normalised units into the ANSI and UTF-16 texts (both replaced).
  virtual void Convert(const Unit* units, std::size_t count, std::string& ansi,
                       std::wstring& wide) = 0;
  // At the end of the input: text still held inside the conversion, in the ANSI code page;
  // false when there is none.
  virtual bool Settle(std::string& /*ansi*/) { return false; }
  // How many units at the end of the normalised units form an incomplete sequence to hold back;
  // `carry` receives the units the next chunk must start with (usually those same units).
  virtual std::size_t Incomplete(const Unit* /*units*/, std::size_t /*count*/,
                                 std::basic_string<Unit>& /*carry*/) {
    return 0;
  }

 private:
  static constexpr std::size_t kUnitBytes = sizeof(Unit);
  // Held back between calls: at most a few units plus an odd byte.
  static constexpr std::size_t kHeldMax = 32;

  void process(std::size_t total, bool final);
  Unit unitAt(std::size_t i) const noexcept;
  void deliver(bool final);

  std::string raw_ = std::string(kHeldMax + kReadMax, '\0');  // held-back bytes, then the read
  std::size_t held_ = 0;                                       // bytes held back at raw_'s front
  std::basic_string<Unit> normal_;
  std::basic_string<Unit> carry_;
  std::string ansi_;
  std::wstring wide_;
  Sink sink_;
  LeadTest isLead_;
};

// Code 0 and any unknown code: the ANSI code page (Shift_JIS).
class SJISReader : public base_Reader<char, 13, 10> {
 public:
  explicit SJISReader(Sink sink);

 protected:
  void Convert(const char* units, std::size_t count, std::string& ansi,
               std::wstring& wide) override;
};

// Codes 3 (EUC-JP) and 4 (ISO-2022-JP): converted to Shift_JIS by the text file reader's
// incremental conversion, which holds back a sequence cut by the end of a read (and keeps the
// ISO-2022-JP character set from read to read).
template <typename Conversion>
class JisFamilyReader : public base_Reader<char, 13, 10> {
 public:
  explicit JisFamilyReader(Sink sink);

 protected:
  void Convert(const char* units, std::size_t count, std::string& ansi,
               std::wstring& wide) override;
  bool Settle(std::string& ansi) override;

 private:
  Conversion convert_;
};

using EUCJPReader = JisFamilyReader<rulib::jis::EucJpToSjis>;
using JISReader = JisFamilyReader<rulib::jis::Iso2022JpToSjis>;

// Code 2: UTF-16 little-endian.
class UTF16LEReader : public base_Reader<wchar_t, 13, 10> {
 public:
  explicit UTF16LEReader(Sink sink);

 protected:
  void Convert(const wchar_t* units, std::size_t count, std::string& ansi,
               std::wstring& wide) override;
};

// Code 7: UTF-16 big-endian (its units arrive byte-swapped).
class UTF16BEReader : public base_Reader<wchar_t, 3328, 2560> {
 public:
  explicit UTF16BEReader(Sink sink);

 protected:
  void Convert(const wchar_t* units, std::size_t count, std::string& ansi,
               std::wstring& wide) override;

 private:
  std::wstring swapped_;
};

// Code 5 (UTF-7, code page 65000) and 6 (UTF-8, code page 65001).
template <unsigned CodePage>
class UTF78Reader_template : public base_Reader<char, 13, 10> {
 public:
  explicit UTF78Reader_template(Sink sink);

 protected:
  void Convert(const char* units, std::size_t count, std::string& ansi,
               std::wstring& wide) override;
  std::size_t Incomplete(const char* units, std::size_t count, std::string& carry) override;
};

using UTF7Reader = UTF78Reader_template<65000>;
using UTF8Reader = UTF78Reader_template<65001>;

// The decoder for a code of COMPILE_SETCODE: 2 UTF-16LE, 3 EUC-JP, 4 ISO-2022-JP, 5 UTF-7,
// 6 UTF-8, 7 UTF-16BE, anything else Shift_JIS.
std::unique_ptr<Reader> makeReader(int code, Sink sink);

// Incomplete tails, exposed for the decoders' tests: the length of an incomplete UTF-8
// sequence at the end of text[0, n); for UTF-7, the cut and the carry of an open base64 run.
std::size_t incompleteUtf8(const char* text, std::size_t n) noexcept;
std::size_t incompleteUtf7(const char* text, std::size_t n, std::string& carry);

}  // namespace zentrel::output

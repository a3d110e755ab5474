// The readers of rulib::TextFile: a buffered source of the file's bytes and one reader class per
// encoding, each in a source file of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rulib/Scoped.h"
#include "rulib/text/Mbcs.h"
#include "rulib/textfile/JisConvert.h"
#include "rulib/textfile/TextFile.h"

namespace rulib {

// The file opened for binary reading and its buffer holding the first block: what open() reads
// for the detection and hands on to the reader.
struct TextFile::Input {
  // Bytes kept before a block across a refill, for what the readers step back over or have not
  // taken yet.
  static constexpr std::size_t kBack = 16;
  static constexpr std::size_t kBlock = 65536;

  unsigned char* data() const noexcept { return buffer.get() + kBack; }

  ScopedFile file;
  std::unique_ptr<unsigned char[]> buffer;  // kBack + kBlock bytes
  std::size_t fill = 0;                     // bytes of the first block, at data()
};

// The file's bytes in blocks of Input::kBlock. The bytes not yet taken are [p_, e_); the reader
// scans them in place and moves p_ on.
class TextFile::FileRead : public TextFile::READ {
 public:
  static constexpr int kEnd = -1;

 protected:
  explicit FileRead(Input&& input) noexcept;

  // The next byte without taking it, or kEnd.
  int peek() { return (p_ < e_ || refill()) ? *p_ : kEnd; }

  // Reads the next block behind the bytes not yet taken (fewer than Input::kBack), which move to
  // just before it together with the byte before them, so that a reader may step back over the
  // byte it took last. False when nothing was added: the end of the file or of the text, or a
  // read error.
  bool refill();

  // Text mode: a Ctrl-Z ends the text.
  void endAtCtrlZ();

  // What copyLineText stopped at besides a byte.
  static constexpr int kFull = -2;
  // Copies the bytes not yet taken to out from n on, up to the first CR, LF or NUL and while n is
  // below room, reading on as blocks are used up; n grows by what was copied. Returns the byte it
  // stopped at (not taken), kFull when n reached room, or kEnd at the end of the text.
  int copyLineText(char* out, int& n, int room);

  const unsigned char* p_;
  const unsigned char* e_;
  // Lead bytes of the ANSI code page.
  const unsigned char* const lead_;

 private:
  // Cuts the bytes read at a Ctrl-Z.
  void cutAtCtrlZ(unsigned char* from);

  ScopedFile file_;
  std::unique_ptr<unsigned char[]> buffer_;
  bool end_ = false;
  bool ctrlZ_ = false;
};

// Bytes of the ANSI code page, copied; a lead byte goes with its trail byte.
class TextFile::rSJIS : public TextFile::FileRead {
 public:
  explicit rSJIS(Input&& input) noexcept : FileRead(std::move(input)) {}
  int readLine(char* buffer, int size) override { return read(buffer, size, false); }
  int readBlock(char* buffer, int size) override { return read(buffer, size, true); }

 private:
  int read(char* out, int size, bool block);
  // Takes the line end at p_ (CR, LF, or CR LF counted once) and stores one LF.
  int takeLineEnd(char* out, int n);
};

// Text mode as the C run-time reads it (CR LF becomes LF, a lone CR stays, Ctrl-Z ends the text),
// lines as fgets gives them.
class TextFile::rDirect : public TextFile::FileRead {
 public:
  explicit rDirect(Input&& input) noexcept : FileRead(std::move(input)) { endAtCtrlZ(); }
  int readLine(char* buffer, int size) override;
  int readBlock(char* buffer, int size) override;

 private:
  // The next byte of the text as text mode gives it, without taking it; width is the number of
  // bytes of the file it stands for (2 for CR LF).
  int peekText(int& width);
};

// EUC-JP and ISO-2022-JP: each source block goes through the incremental converter into
// Shift_JIS, from which the lines are taken.
template <class Conv>
class TextFile::rConverted : public TextFile::FileRead {
 public:
  explicit rConverted(Input&& input) noexcept : FileRead(std::move(input)) {}
  int readLine(char* buffer, int size) override { return read(buffer, size, false); }
  int readBlock(char* buffer, int size) override { return read(buffer, size, true); }

 private:
  bool more();
  int read(char* out, int size, bool block);

  Conv conv_;
  std::string text_;
  std::size_t at_ = 0;
  bool done_ = false;
};

class TextFile::rEUC : public TextFile::rConverted<jis::EucJpToSjis> {
 public:
  using rConverted::rConverted;
};

class TextFile::rIsoJP : public TextFile::rConverted<jis::Iso2022JpToSjis> {
 public:
  using rConverted::rConverted;
};

// UTF-16 in either byte order, converted line by line to the ANSI code page.
class TextFile::rUTF16 : public TextFile::FileRead {
 public:
  rUTF16(Input&& input, bool bigEndian) noexcept;
  int readLine(char* buffer, int size) override { return read(buffer, size, false); }
  int readBlock(char* buffer, int size) override { return read(buffer, size, true); }

 private:
  // The next 16-bit unit in the file's byte order, without taking it, or kEnd (an odd byte at
  // the end of the file is no unit).
  int peekUnit();
  int read(char* out, int size, bool block);

  bool swap_ = false;
  std::vector<wchar_t> units_;
};

// UTF-8 (or another code page MultiByteToWideChar knows), converted line by line.
class TextFile::rUTF7_8 : public TextFile::FileRead {
 public:
  rUTF7_8(Input&& input, unsigned codePage) noexcept;
  int readLine(char* buffer, int size) override { return read(buffer, size, false); }
  int readBlock(char* buffer, int size) override { return read(buffer, size, true); }

 private:
  // A piece being gathered: out[0, raw) is in the ANSI code page already, out[raw, o) still in
  // the file's code page; count is the number of the file's bytes taken, which the size limit
  // counts.
  struct Piece {
    int o = 0;
    int count = 0;
    int raw = -1;       // -1 while the piece is all ANSI
    bool wide = false;  // the raw part holds a byte 0x80 or above
  };

  int read(char* out, int size, bool block);
  void copyWhole(char* out, Piece& piece, int limit);

  unsigned codePage_;
  std::vector<wchar_t> wide_;
};

namespace textfile_detail {

// Checks the caller's buffer; a buffer too small for a piece gets the empty text.
inline bool usable(char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  if (size < TextFile::kMinBufferSize) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

// Bytes of the UTF-8 sequence a byte opens (1 for ASCII and for bytes that open none).
inline int utf8Length(int c) {
  if (c < 0xC0 || c > 0xFD) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  if (c < 0xF8) return 4;
  if (c < 0xFC) return 5;
  return 6;
}

// Whether the last byte of text[0, n), whose start is the start of a character, is a lead byte
// (flagged in lead) that starts a character: one without its trail byte.
inline bool leadLast(const unsigned char* lead, const char* text, int n) noexcept {
  return n > 0 && lead[static_cast<unsigned char>(text[n - 1])] &&
         mbcs::previousChar(text, static_cast<std::size_t>(n)) == static_cast<std::size_t>(n - 1);
}

}  // namespace textfile_detail

}  // namespace rulib

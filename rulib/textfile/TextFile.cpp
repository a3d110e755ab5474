/*
 * Opens a text file, guesses its encoding and line ends from the first block, and builds the
 * matching reader, which takes over the open file and that block. TextFile's code, line-end kind
 * and reader change only when every step succeeds.
 */
#include "rulib/textfile/TextFile.h"

#include <algorithm>
#include <new>

#include "rulib/platform/CodePage.h"
#include "rulib/textfile/Readers.h"

namespace rulib {

// Code 932 goes to rDirect for LF or CRLF ends and to rSJIS for CR ends. Both UTF-8 codes share
// rUTF7_8. Every other code, the UTF-32 ones included, falls to rSJIS. A failed nothrow allocation
// gives null, which open turns into false.
std::unique_ptr<TextFile::READ> TextFile::createReader(Input&& input, int code, int lineEnd) {
  READ* reader = nullptr;
  switch (code) {
    case 932:
      if (lineEnd == kLF || lineEnd == kCRLF) {
        reader = new (std::nothrow) rDirect(std::move(input));
      } else {
        reader = new (std::nothrow) rSJIS(std::move(input));
      }
      break;
    case kUTF16BE:
    case kUTF16LE:
      reader = new (std::nothrow) rUTF16(std::move(input), code == kUTF16BE);
      break;
    case kEUCJP:
      reader = new (std::nothrow) rEUC(std::move(input));
      break;
    case kISO2022JP:
      reader = new (std::nothrow) rIsoJP(std::move(input));
      break;
    case kUTF8BOM:
    case kUTF8:
      reader = new (std::nothrow) rUTF7_8(std::move(input), platform::kUtf8);
      break;
    default:
      reader = new (std::nothrow) rSJIS(std::move(input));
      break;
  }
  return std::unique_ptr<READ>(reader);
}

bool TextFile::open(const char* path) {
  if (!path || !*path || reader_) return false;
  Input input;
  input.file.reset(std::fopen(path, "rb"));
  if (!input.file) return false;
  input.buffer.reset(new (std::nothrow) unsigned char[Input::kBack + Input::kBlock]);
  if (!input.buffer) return false;
  // The first block: the detection's sample, and the first text the reader delivers.
  input.fill = std::fread(input.data(), 1, Input::kBlock, input.file.get());
  const std::size_t n = std::min(input.fill, kSampleSize);
  int lineEnd = kCRLF;
  int code = detect(input.data(), n, &lineEnd);
  // Only a full sample that decides nothing reads on: a 10000-byte file gives n = 10000 and keeps
  // detect's result.
  if (n == kSampleSize && !deciding(input.data(), n) && !detectFurther(input, code)) return false;

  std::unique_ptr<READ> reader = createReader(std::move(input), code, lineEnd);
  if (!reader) return false;
  code_ = code;
  lineEnd_ = lineEnd;
  reader_ = std::move(reader);
  return true;
}

}  // namespace rulib

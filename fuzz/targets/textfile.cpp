// The text file reader over any bytes: detection, then every piece read with a buffer of the
// chosen size, by lines, by blocks or both in turn.
// Input: byte 0 chooses the buffer size, byte 1 the way of reading; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Check.h"
#include "MemFile.h"
#include "rulib/textfile/TextFile.h"

namespace {

constexpr int kSizes[] = {0, 1, 15, 16, 17, 18, 19, 20, 21, 23, 24, 31, 32, 33, 64, 100, 255, 1024, 4097, 65536};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int bufferSize = kSizes[data[0] % (sizeof kSizes / sizeof kSizes[0])];
  const int mode = data[1] % 3;  // 0 lines, 1 blocks, 2 both in turn
  const std::uint8_t* body = data + 2;
  const std::size_t n = size - 2;

  int lineEnd = -1;
  const int code = rulib::TextFile::detect(body, n, &lineEnd);
  FUZZ_CHECK(lineEnd >= rulib::TextFile::kCR && lineEnd <= rulib::TextFile::kCRLF);
  (void)code;

  static MemFile file;
  if (!file.put(body, n)) return 0;
  rulib::TextFile reader;
  if (!reader.open(file.path)) return 0;
  FUZZ_CHECK(!reader.open(file.path));  // already open

  // The exact size, so that a byte written past it is caught.
  std::vector<char> buffer(static_cast<std::size_t>(bufferSize) + (bufferSize == 0 ? 1 : 0));
  char* out = bufferSize == 0 ? nullptr : buffer.data();
  // Every call takes at least one byte of the file unless it ends the text, and a character
  // can grow at most fourfold: more calls than that is a reader that does not end.
  const std::size_t limit = 4 * n + 16;
  std::size_t calls = 0;
  for (;; ++calls) {
    FUZZ_CHECK(calls <= limit);
    const bool block = mode == 1 || (mode == 2 && (calls & 1));
    const int got = block ? reader.readBlock(out, bufferSize) : reader.readLine(out, bufferSize);
    if (bufferSize < rulib::TextFile::kMinBufferSize) {
      FUZZ_CHECK(got == 0);
      if (out) FUZZ_CHECK(out[0] == '\0');
      break;
    }
    FUZZ_CHECK(got >= 0 && got < bufferSize);
    FUZZ_CHECK(out[got] == '\0');
    if (got == 0) break;
  }
  reader.close();
  FUZZ_CHECK(reader.readLine(out, bufferSize) == 0);
  return 0;
}

// tarnello's reading of a TeX log: its lines in pieces of any size, and the report built from
// them.
// Input: byte 0 chooses the size of the pieces the reader hands over; the rest is the log.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Check.h"
#include "tarnello/LogReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = data[0] == 0 ? 16384 : data[0];
  const char* log = reinterpret_cast<const char*>(data + 1);
  const std::size_t n = size - 1;

  auto reader = [log, n, piece, at = std::size_t{0}](char* buffer, std::size_t room) mutable {
    const std::size_t k = std::min({piece, room, n - at});
    std::memcpy(buffer, log + at, k);
    at += k;
    return k;
  };
  tarnello::LogLines lines(reader);
  std::string line;
  std::size_t count = 0;
  while (lines.next(line)) {
    FUZZ_CHECK(line.size() <= tarnello::kMaxLineBytes);
    FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\0') == std::string::npos);
    FUZZ_CHECK(++count <= n);
  }
  tarnello::LogLines forReport([log, n, at = std::size_t{0}](char* buffer, std::size_t room) mutable {
    const std::size_t k = std::min(room, n - at);
    std::memcpy(buffer, log + at, k);
    at += k;
    return k;
  });
  const std::string report = tarnello::reportFromLog(forReport);
  FUZZ_CHECK(report.empty() || report.back() == '\n');
  return 0;
}

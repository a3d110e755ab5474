// Saves a part of the screen as a PNG file (uncompressed deflate blocks), for looking at what
// the windows of a test drew.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orivel::test {

namespace png {

// This is a bitwise CRC-32 with the reflected polynomial. c starts at all ones and the caller
// inverts the result, as PNG chunk CRCs require.
inline std::uint32_t crc(const unsigned char* data, std::size_t n, std::uint32_t c = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only in that case, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c;
}

inline void put32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The length counts the data only, while the CRC covers the four type bytes plus the data.
inline void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, crc(reinterpret_cast<const unsigned char*>(body.data()), body.size()) ^ 0xFFFFFFFFu);
}

}  // namespace png

// Captures the screen rectangle (x, y, width, height) and writes it as an RGB PNG.
inline bool saveScreenPng(const std::string& path, int x, int y, int width, int height) {
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes a top-down DIB, so row 0 of bits is the top screen row, the order that
  // PNG rows take.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap && memory;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY) != FALSE;
    SelectObject(memory, old);
  }
  std::string raw;
  if (ok) {
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int row = 0; row < height; ++row) {
      raw += '\0';  // filter: none
      for (int col = 0; col < width; ++col) {
        // Each pixel is four bytes in blue, green, red order. The colours are written red first
        // and the fourth byte is dropped.
        const unsigned char* p = pixels + (static_cast<std::size_t>(row) * width + col) * 4;
        raw += static_cast<char>(p[2]);
        raw += static_cast<char>(p[1]);
        raw += static_cast<char>(p[0]);
      }
    }
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!ok) return false;

  // zlib stream of stored blocks.
  std::string z = "\x78\x01";
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes, and the at == 0 test still emits one final empty
  // block for an empty image. For example, 3 x 2 pixels give 20 raw bytes, written as one block 01
  // 14 00 EB FF followed by those 20 bytes.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    const bool last = at + n >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>((n >> 8) & 0xFF);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    if (last) break;
  }
  // The Adler-32 of the uncompressed data closes the zlib stream, written big-endian.
  png::put32(z, (b << 16) | a);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  png::put32(header, static_cast<std::uint32_t>(width));
  png::put32(header, static_cast<std::uint32_t>(height));
  // These bytes are bit depth 8 and colour type 2 for RGB, followed by compression, filter and
  // interlace methods 0.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  png::chunk(out, "IHDR", header);
  png::chunk(out, "IDAT", z);
  png::chunk(out, "IEND", "");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace orivel::test

// Sending text to the editor's listening thread through the shared section, chunk by chunk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnello {

// A chunk is closed once more than this many bytes are in it (at most two more follow).
constexpr std::size_t kChunkClose = 1020;

// Cuts a text into chunks for the shared buffer. Line ends (CR LF, lone CR, lone LF) become
// CR LF; a double-byte character is never split between chunks.
class ChunkCursor {
 public:
  ChunkCursor(const char* text, std::size_t size) noexcept : text_(text), size_(size) {}
  bool done() const noexcept { return at_ >= size_; }
  // Writes the next chunk and its terminating zero to out (at least 1024 bytes); its length.
  std::size_t next(char* out) noexcept;

 private:
  const char* text_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The chunks that sendText hands over for a text (one empty chunk for the empty text).
std::vector<std::string> chunksOf(const std::string& text);

// Hands the text to the listening thread. While a listener exists (its event can be opened),
// each chunk waits until the one before it, from any writer, has been printed, and the call
// returns once its last chunk has been printed, unless the listener stops answering.
void sendText(const char* text) noexcept;

}  // namespace tarnello

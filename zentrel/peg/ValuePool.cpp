#include "zentrel/peg/ValuePool.h"

namespace PEGspace {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 16;  // blocks up to 256 bytes
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// Larger blocks (the arrays of long lists) freed by one parse are kept for the next, which
// grows its lists through the same sizes: fresh pages need not be faulted in again each time.
constexpr std::size_t kKeptLarge = 32;
constexpr std::size_t kKeptLargeBytes = 32u * 1024 * 1024;

struct LargeBlock {
  void* block;
  std::size_t bytes;
};

// Trivially destructible, so it outlives every value whatever the order of static destruction;
// the family context gives the chunks back when it goes.
struct Pool {
  FreeBlock* free[kClasses];
  FreeBlock* chunks;  // each chunk starts with the link to the previous one
  char* cursor;
  std::size_t left;
  LargeBlock large[kKeptLarge];
  std::size_t largeCount;
  std::size_t largeBytes;

  void* takeLarge(std::size_t bytes) noexcept {
    for (std::size_t i = 0; i < largeCount; ++i) {
      if (large[i].bytes != bytes) continue;
      void* block = large[i].block;
      large[i] = large[--largeCount];
      largeBytes -= bytes;
      return block;
    }
    return nullptr;
  }

  bool keepLarge(void* block, std::size_t bytes) noexcept {
    if (largeCount == kKeptLarge || bytes > kKeptLargeBytes - largeBytes) return false;
    large[largeCount++] = LargeBlock{block, bytes};
    largeBytes += bytes;
    return true;
  }

  void release() noexcept {
    for (std::size_t i = 0; i < largeCount; ++i) ::operator delete(large[i].block);
    largeCount = 0;
    largeBytes = 0;
    while (chunks) {
      FreeBlock* previous = chunks->next;
      ::operator delete(chunks);
      chunks = previous;
    }
    for (auto& head : free) head = nullptr;
    cursor = nullptr;
    left = 0;
  }
};

Pool thePool{};

Pool& pool() { return thePool; }

}  // namespace

void* poolAllocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  const std::size_t cls = (bytes - 1) / kGrain;
  Pool& p = pool();
  if (cls >= kClasses) {
    if (void* kept = p.takeLarge(bytes)) return kept;
    return ::operator new(bytes);
  }
  if (FreeBlock* block = p.free[cls]) {
    p.free[cls] = block->next;
    return block;
  }
  const std::size_t size = (cls + 1) * kGrain;
  if (p.left < size) {
    auto* chunk = static_cast<FreeBlock*>(::operator new(kChunk));
    chunk->next = p.chunks;
    p.chunks = chunk;
    p.cursor = static_cast<char*>(static_cast<void*>(chunk)) + kGrain;
    p.left = kChunk - kGrain;
  }
  void* block = p.cursor;
  p.cursor += size;
  p.left -= size;
  return block;
}

void poolFree(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  const std::size_t cls = (bytes - 1) / kGrain;
  Pool& p = pool();
  if (cls >= kClasses) {
    if (!p.keepLarge(block, bytes)) ::operator delete(block);
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = p.free[cls];
  p.free[cls] = freed;
}

void poolRelease() noexcept { pool().release(); }

}  // namespace PEGspace

#include "zentrel/peg/ValuePool.h"

namespace PEGspace {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 16;  // blocks up to 256 bytes
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so it outlives every value whatever the order of static destruction;
// the family context gives the chunks back when it goes.
struct Pool {
  FreeBlock* free[kClasses];
  FreeBlock* chunks;  // each chunk starts with the link to the previous one
  char* cursor;
  std::size_t left;

  void release() noexcept {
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
  if (cls >= kClasses) return ::operator new(bytes);
  Pool& p = pool();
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
  if (cls >= kClasses) {
    ::operator delete(block);
    return;
  }
  Pool& p = pool();
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = p.free[cls];
  p.free[cls] = freed;
}

void poolRelease() noexcept { pool().release(); }

}  // namespace PEGspace

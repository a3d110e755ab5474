// Storage for the lists of parse values: small blocks kept on free lists and reused, so that
// building and dropping large value trees neither locks the process heap nor touches fresh pages
// again and again. The exports run on one thread; the pool is not locked.
#pragma once

#include <cstddef>
#include <new>

namespace PEGspace {

void* poolAllocate(std::size_t bytes);
void poolFree(void* block, std::size_t bytes) noexcept;
// Gives the pool's memory back; only when no value allocated from it is alive.
void poolRelease() noexcept;

template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(poolAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { poolFree(p, n * sizeof(T)); }
};

template <class T, class U>
bool operator==(const PoolAllocator<T>&, const PoolAllocator<U>&) noexcept {
  return true;
}
template <class T, class U>
bool operator!=(const PoolAllocator<T>&, const PoolAllocator<U>&) noexcept {
  return false;
}

}  // namespace PEGspace

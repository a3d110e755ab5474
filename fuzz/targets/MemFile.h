// One in-memory file, rewritten for every input and opened by its /proc path: the readers take
// paths, and the disk stays out of the loop.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct MemFile {
  int fd = memfd_create("fuzz", 0);
  char path[64] = {};
  MemFile() { std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd); }
  bool put(const std::uint8_t* data, std::size_t size) {
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

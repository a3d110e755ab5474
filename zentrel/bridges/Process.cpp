#include "zentrel/bridges/Process.h"

#include "zentrel/frame/LastError.h"

namespace zentrel {

const char kBadNumber[] = "有効な値ではありません．";

namespace {
// Bytes taken from the pipe per read while collecting output.
constexpr std::size_t kReadChunk = 4093;
// Empty polls that only yield the processor before the loop starts sleeping between them.
constexpr int kYieldingPolls = 5;
}  // namespace

bool ProcessContext::start(const char* commandLine, const char* directory, bool collect, bool detach) {
  auto entry = std::make_unique<Entry>();
  ChildProcess& child = entry->child;
  child.commandLine = commandLine;
  child.workingDirectory = directory;
  child.redirectOutput = collect;
  child.redirectError = collect;
  child.redirectInput = false;
  child.keepWindow = false;
  child.show = SW_SHOW;
  entry->collect = collect;
  entry->detach = detach;
  if (!child.start()) {
    lastError().setWin32(child.lastError());
    return false;
  }
  entries_.push_back(std::move(entry));
  return true;
}

ProcessContext::Entry* ProcessContext::entry(int number) {
  if (number < 1 || static_cast<std::size_t>(number) > entries_.size()) {
    lastError().set(kBadNumber);
    return nullptr;
  }
  return entries_[static_cast<std::size_t>(number) - 1].get();
}

bool ProcessContext::waitForExit(Entry& entry) {
  ChildProcess& child = entry.child;
  if (!entry.collect) {
    if (child.waitForEnd()) return true;
    lastError().setWin32(child.lastError());
    return false;
  }
  char buffer[kReadChunk];
  int emptyPolls = 0;
  for (;;) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    if (n > 0) {
      entry.output.append(buffer, n);
      emptyPolls = 0;
      continue;
    }
    if (child.isEnded()) {
      // What the program wrote just before it ended may have arrived after the empty read.
      for (std::size_t more; (more = child.read(buffer, sizeof buffer)) > 0;) entry.output.append(buffer, more);
      return true;
    }
    if (++emptyPolls < kYieldingPolls) {
      Sleep(0);
    } else {
      Sleep(1);
    }
  }
}

void ProcessContext::release() noexcept {
  for (auto& entry : entries_) {
    if (entry->detach) {
      entry->child.detach();
    } else {
      entry->child.terminate();
    }
  }
  entries_.clear();
}

}  // namespace zentrel

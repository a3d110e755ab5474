// The PROCESS_ family: the table of started programs and their collected output.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zentrel/bridges/ChildProcess.h"
#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class ProcessContext : public FamilyContext {
 public:
  static constexpr Family family = Family::Process;

  struct Entry {
    ChildProcess child;
    bool detach = false;
    bool collect = false;
    std::string output;
  };

  // Starts `commandLine` in `directory`; standard output and error go to one pipe when
  // `collect`. A started program gets the next number (count + 1). False with the system's
  // message in the last error when it cannot be started.
  bool start(const char* commandLine, const char* directory, bool collect, bool detach);

  // The entry of a process number (1 to count), or null with "有効な値ではありません．".
  Entry* entry(int number);
  std::size_t count() const noexcept { return entries_.size(); }

  // Waits for the end of the program, collecting its output when it was started to.
  // A program that was killed reads as ended and is not waited for.
  bool waitForExit(Entry& entry);

  // Terminates every program not started to keep running; detached ones only lose their handles.
  void release() noexcept override;

 private:
  std::vector<std::unique_ptr<Entry>> entries_;
};

extern const char kBadNumber[];

}  // namespace zentrel

// The FILE_ family's state: the numbered run-time streams and the directory search.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rulib/Scoped.h"
#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

extern const char kEmptyFileName[];
extern const char kBadFileNumber[];

class FileContext : public FamilyContext {
 public:
  static constexpr Family family = Family::File;

  FileContext() = default;
  FileContext(const FileContext&) = delete;
  FileContext& operator=(const FileContext&) = delete;
  ~FileContext() override { release(); }

  // fopen(name, mode); the number is the slot + 1 (the first free slot is reused). 0 on failure
  // with the last error set.
  int open(const char* name, const char* mode);
  // The stream of a number, or null with "無効なハンドルです．" in the last error.
  std::FILE* stream(int number);
  // fclose; the number is free afterwards even when that fails (the run time lets go of the stream
  // either way).
  bool close(int number);

  // Ends any running search and starts one; the first name other than "." and "..", or false.
  bool findFirst(const char* pattern, std::string& name);
  bool findNext(std::string& name);
  void findClose() noexcept;

  void release() noexcept override;

 private:
  bool nextEntry(std::string& name);

  std::vector<rulib::ScopedFile> files_;
  rulib::ScopedFind find_;
  WIN32_FIND_DATAA data_{};
  bool pending_ = false;  // data_ holds an entry not yet returned
};

// The system's message for the error behind a failed run-time call (its Win32 code, else errno's).
void setLastErrorFromRuntime();

}  // namespace zentrel

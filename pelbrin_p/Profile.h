// The settings file through the system's profile functions.
#pragma once

#include <string>
#include <vector>

#include "pelbrin_p/Settings.h"

namespace pelbrin {

// Reads with GetPrivateProfileStringA / GetPrivateProfileIntA; values of any length come back
// whole.
class Win32ProfileReader : public ProfileReader {
 public:
  explicit Win32ProfileReader(std::string path) : path_(std::move(path)) {}
  std::string text(const std::string& section, const std::string& key) override;
  int number(const std::string& section, const std::string& key) override;
  std::vector<std::string> sectionNames() override;

 private:
  std::string path_;
};

// Writes with WritePrivateProfileStringA into one file; the last failure's code is kept.
class Win32ProfileWriter : public ProfileWriter {
 public:
  explicit Win32ProfileWriter(std::string path) : path_(std::move(path)) {}
  bool write(const std::string& section, const std::string& key, const std::string& value) override;
  // Writes the cached file out (the profile functions may hold it back).
  bool flush();
  unsigned long error() const { return error_; }

 private:
  std::string path_;
  unsigned long error_ = 0;
};

}  // namespace pelbrin

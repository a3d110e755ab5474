// Copying a TeX project into a temporary folder and removing it again, and the command line of
// each tool the run analysis names, for the example programs that build a copy of the sample
// project.
#pragma once

#include <windows.h>

#include <string>

namespace examples {

inline void copyTree(const std::string& from, const std::string& to) {
  CreateDirectoryA(to.c_str(), nullptr);
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((from + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      copyTree(from + "\\" + name, to + "\\" + name);
    } else {
      CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

inline void removeTree(const std::string& dir) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const std::string full = dir + "\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(full);
      } else {
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(dir.c_str());
}

// The command line that runs the tool the run analysis names (latex, bibtex or makeindex) on the
// document base, with the tools in the folder tools; empty for any other name.
inline std::string toolCommand(const std::string& tools, const std::string& tool, const std::string& base) {
  if (tool == "latex") return "\"" + tools + "\\pdflatex.exe\" -interaction=nonstopmode " + base + ".tex";
  if (tool == "bibtex") return "\"" + tools + "\\bibtex.exe\" " + base;
  if (tool == "makeindex") return "\"" + tools + "\\makeindex.exe\" " + base + ".idx";
  return {};
}

}  // namespace examples

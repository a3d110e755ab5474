// The build loop as an editor macro runs it: ANALYZE_START names the first tool, the tool runs,
// ANALYZE_NEXT names the next one, until it answers the empty text; then ANALYZE_FINISH.
// The project is copied into a temporary folder first, so that the sources stay clean.
//
//   buildloop zentrel.dll project-folder main.tex tools-folder
//
// tools-folder holds pdflatex.exe, bibtex.exe and makeindex.exe (the unixtools relay copies).
#include <windows.h>

#include <cstdio>
#include <string>

#include "examples/ProjectCopy.h"
#include "zentrel/bridges/ChildProcess.h"

namespace {

// Runs the command line in dir; its exit code, or -1 when it cannot start.
long run(const std::string& commandLine, const std::string& dir) {
  zentrel::ChildProcess child;
  child.commandLine = commandLine;
  child.workingDirectory = dir;
  child.redirectOutput = child.redirectError = true;
  if (!child.start()) return -1;
  char buffer[4096];
  for (;;) {
    if (child.read(buffer, sizeof buffer) > 0) continue;  // the log file keeps what matters
    if (child.isEnded()) {
      while (child.read(buffer, sizeof buffer) > 0) {
      }
      break;
    }
    Sleep(5);
  }
  DWORD code = 0;
  return child.exitCode(code) ? static_cast<long>(code) : -1;
}

template <class Fn>
Fn* resolve(HMODULE dll, const char* name) {
  FARPROC proc = GetProcAddress(dll, name);
  return proc ? reinterpret_cast<Fn*>(reinterpret_cast<void*>(proc)) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: buildloop zentrel.dll project-folder main.tex tools-folder\n");
    return 2;
  }
  const std::string tools = argv[4];
  HMODULE dll = LoadLibraryA(argv[1]);
  if (!dll) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 2;
  }
  auto start = resolve<const char*(const char*)>(dll, "ANALYZE_START");
  auto next = resolve<const char*()>(dll, "ANALYZE_NEXT");
  auto finish = resolve<int()>(dll, "ANALYZE_FINISH");
  if (!start || !next || !finish) {
    std::fprintf(stderr, "zentrel.dll lacks the ANALYZE_ exports\n");
    return 2;
  }

  char temp[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, temp)) return 2;
  const std::string work = std::string(temp) + "orivel-buildloop-" + std::to_string(GetCurrentProcessId());
  examples::copyTree(argv[2], work);
  const std::string mainFile = work + "\\" + argv[3];
  std::string base = argv[3];
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".tex") == 0) base.resize(base.size() - 4);

  int status = 0;
  std::string answer = start(mainFile.c_str());
  for (int step = 1; !answer.empty(); ++step) {
    const std::string tool = answer.substr(0, answer.find('\n'));
    const std::string command = examples::toolCommand(tools, tool, base);
    if (command.empty()) {
      std::printf("unknown answer \"%s\"\n", answer.c_str());
      status = 1;
      break;
    }
    const long code = run(command, work);
    std::printf("step %d: ANALYZE asks for %s -> %s %s: exit code %ld\n", step, tool.c_str(),
                tool == "latex" ? "pdflatex" : tool.c_str(), tool == "makeindex" ? (base + ".idx").c_str() : base.c_str(),
                code);
    std::fflush(stdout);
    if (code != 0 || step > 20) {
      status = 1;
      break;
    }
    answer = next();
  }
  if (status == 0) std::printf("ANALYZE_NEXT answers the empty text: the document is complete\n");
  std::printf("ANALYZE_FINISH() = %d\n", finish());
  FreeLibrary(dll);
  examples::removeTree(work);
  return status;
}

// PROCESS_WAITFOREXIT collecting a child's 50 MB of output, against the same child's output
// read by a plain blocking ReadFile loop, in the same run.
//
// The child is this program started with "--child MB": it writes MB megabytes of text lines to
// standard output in 4 KB blocks, as a C run-time's buffered output would. zentrel.dll is the
// one of this build (..\zentrel\zentrel.dll beside the bench folder) unless given as argument.
// Each figure is the best of three runs, process start included.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchClock.h"

namespace {

// Collected output must be exactly kMegabytes << 20 bytes, here 52 428 800.
constexpr unsigned kMegabytes = 50;
// Threshold for plain-loop time divided by library time: 0.50 lets PROCESS_WAITFOREXIT take up to
// twice as long as the faster plain loop.
constexpr double kGoal = 0.50;

// Child mode: it writes one fixed block over and over, so every WriteFile sends exactly 4096
// bytes.
int child(unsigned megabytes) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string block;
  // Lines are added until the block is within 64 bytes of 4096; each line is shorter than 64, so
  // the block stays under 4096.
  for (unsigned i = 0; block.size() < 4096 - 64; ++i) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%06u: \\section{Orivel} output line of a TeX run\r\n", i);
    block.append(line, static_cast<std::size_t>(n));
  }
  // Pads with dots to exactly 4096 without ever cutting a line, since the block is already
  // shorter.
  block.resize(4096, '.');
  // Shifted as 64-bit so large counts don't overflow; the total is a multiple of 4096, so 50 MB is
  // exactly 12 800 blocks.
  const unsigned long long total = static_cast<unsigned long long>(megabytes) << 20;
  for (unsigned long long done = 0; done < total; done += block.size()) {
    DWORD written = 0;
    // A failed write, for example after the reader closed the pipe, ends the child with 1.
    if (!WriteFile(out, block.data(), static_cast<DWORD>(block.size()), &written, nullptr)) return 1;
  }
  return 0;
}

using bench::seconds;

std::string selfPath() {
  char path[MAX_PATH * 2];
  // The returned length is the number of characters copied, so the string holds exactly the path.
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}

// The path is quoted so a folder with spaces survives CreateProcessA's command-line split.
std::string childCommand() { return "\"" + selfPath() + "\" --child " + std::to_string(kMegabytes); }

// The same child read by blocking ReadFile calls of `block` bytes until the pipe breaks, through
// a pipe of the size the library asks for.
std::size_t plainRead(std::size_t block) {
  // The pipe is created inheritable so the child gets the write end; the read end is then made
  // non-inheritable so the child holds no copy of it.
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &security, 65536)) return 0;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Standard input passes through; stdout and stderr both go into the pipe, as the child's only
  // output.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = write;
  std::string command = childCommand();
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &info);
  // The parent's write end is closed right after creation, so once the child exits ReadFile fails
  // on the broken pipe and the loop ends; if it stayed open, the last read would block forever.
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return 0;
  }
  std::string output;
  std::vector<char> buffer(block);
  DWORD got = 0;
  while (ReadFile(read, buffer.data(), static_cast<DWORD>(block), &got, nullptr) && got > 0) output.append(buffer.data(), got);
  // The child is waited on only after the pipe is drained; waiting first could stall a child
  // blocked on a full 64 KB pipe.
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(read);
  return output.size();
}

// Keeps the shortest of three runs; bytes holds the count from the last run, not necessarily from
// the fastest.
template <class Run>
double best(Run run, std::size_t& bytes) {
  double t = 1e30;
  for (int i = 0; i < 3; ++i) {
    const double start = seconds();
    bytes = run();
    const double elapsed = seconds() - start;
    if (elapsed < t) t = elapsed;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // The same executable serves as the child when started with exactly "--child MB".
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(static_cast<unsigned>(std::atoi(argv[2])));

  std::string dll = argc > 1 ? argv[1] : "";
  // Strips the file name and then its folder: X\bench\process_bench.exe becomes X\, then
  // X\zentrel\zentrel.dll.
  if (dll.empty()) {
    dll = selfPath();
    dll.erase(dll.find_last_of('\\'));
    dll.erase(dll.find_last_of('\\') + 1);
    dll += "zentrel\\zentrel.dll";
  }
  HMODULE module = LoadLibraryA(dll.c_str());
  if (!module) {
    std::printf("process_bench: cannot load %s\n", dll.c_str());
    return 1;
  }
  using StartFn = int(const char*, const char*, int, int);
  using HandleFn = int(int);
  using OutputFn = const char*(int);
  // The cast goes through void* because FARPROC's signature does not match the real ones.
  auto start = reinterpret_cast<StartFn*>(reinterpret_cast<void*>(GetProcAddress(module, "PROCESS_START")));
  auto wait = reinterpret_cast<HandleFn*>(reinterpret_cast<void*>(GetProcAddress(module, "PROCESS_WAITFOREXIT")));
  auto output = reinterpret_cast<OutputFn*>(reinterpret_cast<void*>(GetProcAddress(module, "PROCESS_GETOUTPUT")));
  if (!start || !wait || !output) {
    std::printf("process_bench: %s lacks the PROCESS_ exports\n", dll.c_str());
    return 1;
  }

  std::printf("process_bench: a child writes %u MB to standard output in 4 KB blocks; best of 3 runs each,\n",
              kMegabytes);
  std::printf("process start included\n\n");
  const std::string command = childCommand();
  int number = 0;
  std::size_t collectedBytes = 0, plain4Bytes = 0, plain64Bytes = 0;
  const double collected = best(
      [&]() -> std::size_t {
        // The code takes the handle of each started process to be the count of starts so far, 1
        // for the first, and uses it for wait and output.
        if (!start(command.c_str(), "", 1, 0)) return 0;
        ++number;
        if (!wait(number)) return 0;
        return std::strlen(output(number));
      },
      collectedBytes);
  // Both buffer sizes are measured; the ratio uses whichever is faster.
  const double plain4 = best([] { return plainRead(4096); }, plain4Bytes);
  const double plain64 = best([] { return plainRead(65536); }, plain64Bytes);

  const double mb = static_cast<double>(kMegabytes);
  const double plainBest = plain4 < plain64 ? plain4 : plain64;
  const double ratio = plainBest / collected;
  std::printf("%-44s %8s %10s\n", "reader", "MB/s", "bytes");
  std::printf("%-44s %8.0f %10zu\n", "PROCESS_WAITFOREXIT (4093-byte reads, polled)", mb / collected, collectedBytes);
  std::printf("%-44s %8.0f %10zu\n", "blocking ReadFile loop, 4 KB buffer", mb / plain4, plain4Bytes);
  std::printf("%-44s %8.0f %10zu\n", "blocking ReadFile loop, 64 KB buffer", mb / plain64, plain64Bytes);
  // All three counts must equal the exact size, so a short read in any reader marks the output
  // INCOMPLETE.
  const bool whole = collectedBytes == (static_cast<std::size_t>(kMegabytes) << 20) && collectedBytes == plain4Bytes &&
                     collectedBytes == plain64Bytes;
  std::printf("\nPROCESS_WAITFOREXIT against the faster plain loop: %.2f (goal >= %.2f) %s%s\n", ratio, kGoal,
              ratio >= kGoal ? "ok" : "MISSED", whole ? "" : "; output INCOMPLETE");
  FreeLibrary(module);
  return 0;
}

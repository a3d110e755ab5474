// The compile window taking 5 MB of pdflatex-like output (overfull boxes, warnings, page counts,
// Japanese lines) with 5 highlight rules, beside the same bytes read by a bare pipe loop in the
// same run, and beside a bare rich edit box taking the same text (what the box itself allows). A
// thread timer samples the box's length and the gaps between passes of the run
// loop's message pump.
//
//   compile_bench zentrel.dll jrecompat.dll compile_child.exe [megabytes]
#include <windows.h>

#include <richedit.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "zentrel/bridges/ChildProcess.h"

namespace {

// Casts through void* so the FARPROC can become any function type; GetProcAddress gives null for a
// name the DLL does not export.
template <class Fn>
Fn* resolve(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// pdflatex-like lines in code page 932.
std::string logLines(std::size_t bytes) {
  const char* lines[] = {
      "Overfull \\hbox (12.34567pt too wide) in paragraph at lines 120--125\r\n",
      "[]\\OT1/cmr/m/n/10 This is a line of text that did not fit the measure of the page\r\n",
      "LaTeX Warning: Reference `sec:results' on page 12 undefined on input line 342.\r\n",
      "Underfull \\hbox (badness 10000) in paragraph at lines 88--90\r\n",
      "[12] [13] [14] (./chapters/method.tex\r\n",
      "日本語の段落：表示とソースの索引を作る組版の手順を確かめる。\r\n",
      "Package hyperref Warning: Token not allowed in a PDF string (PDFDocEncoding):\r\n",
      "(hyperref)                removing `\\kern' on input line 57.\r\n",
      "Output written on main.pdf (42 pages, 345678 bytes).\r\n",
  };
  std::string out;
  // Whole lines are appended until the text reaches `bytes`, and the resize then cuts the last
  // line off part-way, so the result is exactly `bytes` long (5 MB gives 5 << 20 bytes).
  for (std::size_t i = 0; out.size() < bytes; ++i) out += lines[i % (sizeof lines / sizeof *lines)];
  out.resize(bytes);
  return out;
}

// Builds the file handed to the child: records of 'w', a four-byte length in the host's byte
// order, then at most 65536 bytes of payload. For 100000 bytes, that is two records of 65536 and
// 34464.
std::string script(const std::string& payload) {
  std::string s;
  for (std::size_t at = 0; at < payload.size(); at += 65536) {
    const std::string part = payload.substr(at, 65536);
    const unsigned n = static_cast<unsigned>(part.size());
    s += 'w';
    s.append(reinterpret_cast<const char*>(&n), 4);
    s += part;
  }
  return s;
}

// One reading by `tick`: the performance-counter time in seconds and the box's length in UTF-16
// characters.
struct Sample {
  double t;
  long length;
};

// Shared between `tick`, which fills them, and `timeBetween` and `main`, which read them after the
// run.
std::vector<Sample> g_samples;
double g_lastTick = 0;
double g_longestGap = 0;
long g_longestGapAt = 0;  // box length when the longest gap ended

// Takes the first top-level window of this thread that has a child with id 40001; returning FALSE
// stops the enumeration there.
BOOL CALLBACK findOutputBox(HWND h, LPARAM p) {
  if (HWND box = GetDlgItem(h, 40001)) {
    *reinterpret_cast<HWND*>(p) = box;
    return FALSE;
  }
  return TRUE;
}

HWND findBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &findOutputBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A thread timer (no window) fires only when a pump dispatches its WM_TIMER, so the time since the
// last tick is how long the pump was kept away. The first tick has a gap of 0 because `g_lastTick`
// starts at 0, and no sample is kept until the box exists.
void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  const double now = bench::seconds();
  const double gap = g_lastTick > 0 ? now - g_lastTick : 0;
  g_lastTick = now;
  if (HWND box = findBox()) {
    // Code page 1200 makes the count UTF-16 units, the same unit the decoded text in `main` is
    // measured in.
    GETTEXTLENGTHEX how{GTL_DEFAULT, 1200};
    g_samples.push_back({now, static_cast<long>(SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0))});
    if (gap > g_longestGap) {
      g_longestGap = gap;
      g_longestGapAt = g_samples.back().length;
    }
  }
}

// The floor: the same text put into a bare rich edit box of the same size, EM_REPLACESEL of
// `piece` characters at a time (with `growth`, one more per `growth` characters in the box, up to
// 256 K: the batches of the compile window), the queue served (and the box painted) after each.
// Fills `firstMb` and `lastMb` with the seconds of the first and last million characters.
double bareBox(const std::wstring& text, std::size_t piece, std::size_t growth, double& firstMb, double& lastMb) {
  HMODULE richEdit = LoadLibraryA("RICHED20.DLL");
  // The window class is the one `main` registers, so this must run after RegisterClassA there.
  HWND top = CreateWindowExW(0, L"OrivelCompileBenchEditor", L"bare box", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             900, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  RECT client{};
  GetClientRect(top, &client);
  HWND box = CreateWindowExW(0, L"RichEdit20W", L"", 0x50A11044, 0, 0, client.right, client.bottom, top, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Raises the box's text limit well past its default so the megabytes of text are not cut off.
  SendMessageW(box, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SendMessageW(box, EM_SETUNDOLIMIT, 0, 0);
  // A selection at the very end, so each EM_REPLACESEL appends.
  CHARRANGE end{0x7FFFFFFE, 0x7FFFFFFE};
  SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  const double began = bench::seconds();
  double firstAt = 0;
  double lastFrom = 0;
  const std::size_t total = text.size();
  for (std::size_t at = 0, n = piece; at < total; at += n) {
    // The batch size is worked out before use, so the loop header's `n = piece` only counts for
    // the first pass, and `at += n` adds the size actually inserted. With piece 16384 and growth
    // 48, at = 480000 gives 16384 + 10000 = 26384; the 256 K cap is reached from about 11.8 M
    // characters.
    n = growth ? std::min<std::size_t>(256 * 1024, piece + at / growth) : piece;
    // The clock starts on the first pass that begins within the last 2^20 characters.
    if (lastFrom == 0 && at + (1u << 20) >= total) lastFrom = bench::seconds();
    const std::wstring part = text.substr(at, n);
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(part.c_str()));
    MSG msg;
    // Serving the queue lets the box paint between passes, as it does inside the compile window.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Stamped on the first pass whose end reaches 2^20 characters.
    if (firstAt == 0 && at + n >= (1u << 20)) firstAt = bench::seconds();
  }
  const double elapsed = bench::seconds() - began;
  firstMb = firstAt - began;
  lastMb = bench::seconds() - lastFrom;
  DestroyWindow(top);
  FreeLibrary(richEdit);
  // Gives 0 when the box could not be created.
  return box ? elapsed : 0;
}

// Seconds the box took to grow from `from` to `to` characters (interpolated between samples).
double timeBetween(long from, long to) {
  // Finds the first sample at or past `length` and interpolates linearly from the one before it.
  // For samples (1.0 s, 900000) and (1.2 s, 1100000) and a length of 1048576: f = 148576 / 200000
  // = 0.743, giving 1.149 s. A length past the last sample gives the last sample's time, and no
  // samples give 0.
  auto at = [](long length) {
    for (std::size_t i = 1; i < g_samples.size(); ++i) {
      if (g_samples[i].length >= length) {
        const Sample& a = g_samples[i - 1];
        const Sample& b = g_samples[i];
        const double f = b.length == a.length ? 1 : double(length - a.length) / double(b.length - a.length);
        return a.t + f * (b.t - a.t);
      }
    }
    return g_samples.empty() ? 0.0 : g_samples.back().t;
  };
  return at(to) - at(from);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: compile_bench zentrel.dll jrecompat.dll compile_child.exe [megabytes]\n");
    return 2;
  }
  // Defaults to 5 MB; a fifth argument of "norules" drops the highlight rules.
  const std::size_t megabytes = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 5;
  HMODULE dll = LoadLibraryA(argv[1]);
  if (!dll) return 2;
  resolve<int(const char*)>(dll, "SETHMJREDLL")(argv[2]);
  auto addHilight = resolve<int(const char*, int, int, int, int, int)>(dll, "COMPILE_ADDHILIGHT");
  auto start = resolve<int(int, const char*, const char*)>(dll, "COMPILE_START");
  resolve<int(int, int)>(dll, "COMPILE_SETCOLOR")(0, 0xFFFFFF);
  resolve<int(int, int)>(dll, "COMPILE_SETSIZE")(900, 600);
  int rules = 0;
  const bool withRules = !(argc > 5 && std::string(argv[5]) == "norules");
  // `rules` adds up whatever COMPILE_ADDHILIGHT returns.
  if (withRules) rules += addHilight("^!.*$", 0, 0, 0x0000FF, 0xFFFFFF, 1);
  if (withRules) rules += addHilight("(Overfull|Underfull)", 0, 0, 0x800080, 0xFFFFFF, 0);
  if (withRules) rules += addHilight("Warning", 0, 0, 0x0080FF, 0xFFFFFF, 1);
  if (withRules) rules += addHilight("Output written on .*\\(([0-9]+) pages?", 0, 2, 0xFF0000, 0xFFFFFF, 1);
  if (withRules) rules += addHilight("表示|ソース", 0, 0, 0x008000, 0xFFFFFF, 4);

  // `megabytes` is counted in 2^20-byte units.
  const std::string payload = logLines(megabytes << 20);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string scriptPath = std::string(temp) + "orivel-compile-bench.bin";
  {
    std::FILE* f = std::fopen(scriptPath.c_str(), "wb");
    const std::string s = script(payload);
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
  }
  const std::string command = "\"" + std::string(argv[3]) + "\" \"" + scriptPath + "\"";

  // The bare loop: the same child, its pipe read to the end.
  std::size_t bareBytes = 0;
  // Best of two runs. A read of 0 bytes only ends the loop once the child has ended and a final
  // drain finds nothing more; until then the loop waits 1 ms and tries again.
  const double bare = bench::best([&] {
    zentrel::ChildProcess child;
    child.commandLine = command;
    child.redirectOutput = child.redirectError = child.redirectInput = true;
    child.keepWindow = true;
    if (!child.start()) return;
    char buffer[4093];
    bareBytes = 0;
    for (;;) {
      const std::size_t n = child.read(buffer, sizeof buffer);
      bareBytes += n;
      if (n == 0) {
        if (child.isEnded()) {
          while (std::size_t m = child.read(buffer, sizeof buffer)) bareBytes += m;
          break;
        }
        Sleep(1);
      }
    }
  }, 2);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OrivelCompileBenchEditor";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                               nullptr, nullptr, wc.hInstance, nullptr);
  // The timer is set before COMPILE_START and killed after it returns, so every tick comes from
  // messages pumped during that call, and the call's whole duration is the window's time.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, &tick);
  const double began = bench::seconds();
  // The owner's handle is passed to the export as an int.
  const int result = start(static_cast<int>(reinterpret_cast<std::intptr_t>(owner)), command.c_str(), "");
  const double window = bench::seconds() - began;
  KillTimer(nullptr, timer);
  DestroyWindow(owner);

  // The box's text: the output decoded, CR LF as one line end.
  std::wstring text(payload.size(), L'\0');
  // The string is first sized to the byte count, since no byte of code page 932 decodes to more
  // than one UTF-16 unit, and is then cut to the count MultiByteToWideChar returns.
  text.resize(static_cast<std::size_t>(
      MultiByteToWideChar(932, 0, payload.data(), static_cast<int>(payload.size()), &text[0], static_cast<int>(text.size()))));
  text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
  double bareFirst = 0;
  double bareLast = 0;
  // Two floors: fixed 16 K batches, then batches that grow with the box the way the window's do.
  const double bareBoxTime = bareBox(text, 16 * 1024, 0, bareFirst, bareLast);
  double grownFirst = 0;
  double grownLast = 0;
  const double grownBoxTime = bareBox(text, 16 * 1024, 48, grownFirst, grownLast);

  const double mb = static_cast<double>(payload.size()) / (1 << 20);
  // The length of the last sample stands for the box's final length; the last megabyte is measured
  // from `total - oneMb` up to it.
  long total = g_samples.empty() ? 0 : g_samples.back().length;
  const long oneMb = 1L << 20;
  const double first = timeBetween(0, oneMb);
  const double last = timeBetween(total - oneMb, total);
  std::printf("compile window, %.0f MB of pdflatex-like output, %d highlight rules (COMPILE_START = %d)\n", mb, rules,
              result);
  std::printf("  bare pipe loop:        %8.2f MB/s  (%zu bytes)\n", mb / bare, bareBytes);
  std::printf("  bare rich edit box:    %8.2f MB/s  (EM_REPLACESEL of the decoded text, 16 K characters a pass,\n"
              "                                     painted between; last/first 1 M chars %.2f): the floor\n",
              mb / bareBoxTime, bareLast > 0 ? bareFirst / bareLast : 0.0);
  std::printf("  bare box, batches grown: %6.2f MB/s  (16 K characters and one more per 48 in the box, as the window's\n"
              "                                     batches; last/first 1 M chars %.2f)\n",
              mb / grownBoxTime, grownLast > 0 ? grownFirst / grownLast : 0.0);
  // The pipe loop's time over the window's time: the window's throughput as a fraction of the bare
  // read's.
  std::printf("  into the box:          %8.2f MB/s  ratio to the bare loop %.3f   goal >= 0.10\n", mb / window,
              bare / window);
  std::printf("                                     ratio to the bare box  %.3f (grown batches %.3f)\n",
              bareBoxTime / window, grownBoxTime / window);
  std::printf("  first 1 M chars:       %8.2f MB/s\n", first > 0 ? 1.0 / first : 0.0);
  std::printf("  last 1 M chars:        %8.2f MB/s  last/first %.2f   goal >= 0.80\n", last > 0 ? 1.0 / last : 0.0,
              last > 0 ? first / last : 0.0);
  std::printf("  longest pump gap:      %8.1f ms   goal <= 100 ms  (at %ld characters)\n", g_longestGap * 1000,
              g_longestGapAt);
  std::printf("  box length at the end: %ld characters (%zu samples)\n", total, g_samples.size());
  // Removes the script file written into %TEMP% above.
  DeleteFileA(scriptPath.c_str());
  return 0;
}

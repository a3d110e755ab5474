// The FILE_ exports: numbered files, directory search, delete, copy, create, time stamps,
// dialogs, path normalisation and comparison, sorting a file and the file queries.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zentrel/data/FileContext.h"
#include "zentrel/data/FileDialogs.h"
#include "zentrel/data/FileOps.h"
#include "zentrel/data/FileSort.h"
#include "zentrel/data/Path.h"
#include "zentrel/data/Readable.h"
#include "zentrel/frame/Frame.h"
#include "zentrel/windows/WindowHandle.h"

using namespace zentrel;

namespace {

// fgets's limit for FILE_READFILELINE: at most 4094 bytes of a line at a time.
constexpr int kReadLineBuffer = 4095;

// On success the text is copied into the shared result and its pointer returned, even when the
// text is empty; on failure the result is kEmptyText.
const char* textResult(bool ok, const std::string& text) {
  return ok ? sharedResult().set(text) : kEmptyText;
}

}  // namespace

ZENTREL_EXPORT int FILE_OPENFILE(const char* fname, const char* mode) {
  trace("zentrel.dll:FILE_OPENFILE: fname = `%s', mode = `%s'", fname, mode);
  return runExport<FileContext>(0, {fname, mode}, [&](FileContext& files) { return files.open(fname, mode); });
}

// fgets keeps the newline, so an empty line comes back as "\n" and is distinguishable from
// kEmptyText. A line longer than 4094 bytes comes back in pieces over several calls.
ZENTREL_EXPORT const char* FILE_READFILELINE(int fp) {
  trace("zentrel.dll:FILE_READFILELINE: fp = %d", fp);
  return runExport<FileContext>(kEmptyText, {}, [&](FileContext& files) -> const char* {
    std::FILE* f = files.stream(fp);
    if (!f) return kEmptyText;
    char line[kReadLineBuffer];
    // Both end of file and a read error land here.
    if (!std::fgets(line, kReadLineBuffer, f)) {
      lastError().setWin32(GetLastError());
      return kEmptyText;
    }
    return sharedResult().set(line);
  });
}

// The text is written as it stands, and no line end is added.
ZENTREL_EXPORT int FILE_WRITEFILE(const char* text, int fp) {
  trace("zentrel.dll:FILE_WRITEFILE: text = `%s', fp = %d", text, fp);
  return runExport<FileContext>(0, {text}, [&](FileContext& files) {
    std::FILE* f = files.stream(fp);
    if (!f) return 0;
    _doserrno = 0;
    errno = 0;
    const std::size_t n = std::strlen(text);
    // An empty text writes nothing and still returns 1.
    if (n > 0 && std::fwrite(text, 1, n, f) != n) {
      // Clearing the stream's error flag keeps one failed write from marking the stream for the
      // calls after it.
      std::clearerr(f);
      setLastErrorFromRuntime();
      return 0;
    }
    return 1;
  });
}

// Returns -1 for a bad number. For a file holding "a\n", the first read returns "a\n" and this
// still gives 0, because fgets stopped at the newline; only the next read reaches the end, and
// then it gives 1.
ZENTREL_EXPORT int FILE_ISEOF(int fp) {
  trace("zentrel.dll:FILE_ISEOF: fp = %d", fp);
  return runExport<FileContext>(0, {}, [&](FileContext& files) {
    std::FILE* f = files.stream(fp);
    if (!f) return -1;
    return std::feof(f) ? 1 : 0;
  });
}

ZENTREL_EXPORT int FILE_CLOSEFILE(int fp) {
  trace("zentrel.dll:FILE_CLOSEFILE: fp = %d", fp);
  return runExport<FileContext>(0, {}, [&](FileContext& files) { return files.close(fp) ? 1 : 0; });
}

ZENTREL_EXPORT const char* FILE_FINDFIRSTFILE(const char* pattern) {
  trace("zentrel.dll:FILE_FINDFIRSTFILE: pattern = `%s'", pattern);
  return runExport<FileContext>(kEmptyText, {pattern}, [&](FileContext& files) {
    std::string name;
    // The pattern goes straight to FindFirstFileA, and any search already running is ended first.
    return textResult(files.findFirst(pattern, name), name);
  });
}

ZENTREL_EXPORT const char* FILE_FINDNEXT() {
  trace("zentrel.dll:FILE_FINDNEXT:");
  return runExport<FileContext>(kEmptyText, {}, [&](FileContext& files) {
    std::string name;
    // Without a running search the result is kEmptyText, and no last error is set.
    return textResult(files.findNext(name), name);
  });
}

ZENTREL_EXPORT int FILE_FINDCLOSE() {
  trace("zentrel.dll:FILE_FINDCLOSE:");
  return runExport<FileContext>(0, {}, [](FileContext& files) {
    files.findClose();
    // Always returns 1, even when no search was running.
    return 1;
  });
}

ZENTREL_EXPORT int FILE_DELETEFILE(const char* fname) {
  trace("zentrel.dll:FILE_DELETEFILE: fname = `%s'", fname);
  // A missing file or an empty name counts as deleted and returns 1.
  return runExport<FileContext>(0, {fname}, [&](FileContext&) { return files::remove(fname) ? 1 : 0; });
}

ZENTREL_EXPORT int FILE_COPYFILE(const char* filename1, const char* filename2) {
  trace("zentrel.dll:FILE_COPYFILE: filename1 = `%s',filename2 = `%s'", filename1, filename2);
  return runExport<FileContext>(0, {filename1, filename2}, [&](FileContext&) {
    // FALSE for bFailIfExists means an existing filename2 is overwritten; the BOOL is returned
    // unchanged.
    const BOOL ok = CopyFileA(filename1, filename2, FALSE);
    if (!ok) lastError().setWin32(GetLastError());
    return ok;
  });
}

ZENTREL_EXPORT int FILE_CREATEDIR(const char* dir) {
  trace("zentrel.dll:FILE_CREATEDIR: dir = `%s'", dir);
  return runExport<FileContext>(0, {dir}, [&](FileContext&) {
    std::string normalized;
    const bool ok = files::createDirectories(dir, &normalized);
    // The normalised path goes into the shared result whether the creation succeeded or not; only
    // the int tells which.
    sharedResult().set(normalized);
    return ok ? 1 : 0;
  });
}

ZENTREL_EXPORT int FILE_COMPARETIMESTAMP(const char* fname1, const char* fname2) {
  trace("zentrel.dll:FILE_COMPARETIMESTAMP: fname1 = `%s',fname2 = `%s'", fname1, fname2);
  // Returns 1, 0 or -1; a file whose time cannot be read counts as earlier.
  return runExport<FileContext>(0, {fname1, fname2},
                                [&](FileContext&) { return files::compareWriteTimes(fname1, fname2); });
}

ZENTREL_EXPORT const char* FILE_OPENDIRDIALOG(int hwnd, const char* title, const char* defdir) {
  trace("zentrel.dll:FILE_OPENDIRDIALOG:  hwnd = %d, title = `%s', defdir = `%s'", hwnd, title, defdir);
  return runExport<FileContext>(kEmptyText, {title, defdir}, [&](FileContext&) {
    std::string chosen;
    // An empty text means the dialog was cancelled or the choice was not a file system folder.
    return textResult(files::browseForFolder(windowOf(hwnd), title, defdir, chosen), chosen);
  });
}

ZENTREL_EXPORT const char* FILE_OPENFILEDIALOG(int hwnd, const char* title, const char* filter, const char* defdir) {
  trace("zentrel.dll:FILE_OPENFILEDIALOG: hwnd = %d, title = `%s',filter = `%s',defdir = `%s'", hwnd, title,
        filter, defdir);
  return runExport<FileContext>(kEmptyText, {title, filter, defdir}, [&](FileContext&) {
    std::string chosen;
    return textResult(files::openFileDialog(windowOf(hwnd), title, filter, defdir, chosen), chosen);
  });
}

ZENTREL_EXPORT int FILE_CHECKSAMEFILE(const char* filename1, const char* filename2) {
  trace("zentrel.dll:FILE_CHECKSAMEFILE: filename1 = `%s',filename2 = `%s'", filename1, filename2);
  return runExport<FileContext>(0, {filename1, filename2}, [&](FileContext&) {
    std::string normalized;
    const bool same = path::sameFile(filename1, filename2, &normalized);
    // The shared result is set only when both names are non-empty; otherwise it keeps its earlier
    // value.
    if (*filename1 && *filename2) sharedResult().set(normalized);
    return same ? 1 : 0;
  });
}

ZENTREL_EXPORT int FILE_SORTFILE(const char* fname, const char* fname2, int casesense, int width) {
  trace("zentrel.dll:FILE_SORTFILE: fname = `%s',fname2 = `%s',casesense = %d, width = %d", fname, fname2,
        casesense, width);
  return runExport<FileContext>(0, {fname}, [&](FileContext&) {
    // A nonzero casesense or width makes the sort respect case or width. A null or empty fname2
    // sorts without a partner file.
    return files::sortFile(fname, fname2, casesense != 0, width != 0) ? 1 : 0;
  });
}

ZENTREL_EXPORT int FILE_GETFILEATTRIBUTES(const char* fname) {
  trace("zentrel.dll:FILE_GETFILEATTRIBUTES: fname = `%s'", fname);
  return runExport<FileContext>(0, {fname}, [&](FileContext&) {
    const DWORD attributes = GetFileAttributesA(fname);
    // On failure INVALID_FILE_ATTRIBUTES, which is 0xFFFFFFFF, comes back as -1 after the cast.
    if (attributes == INVALID_FILE_ATTRIBUTES) lastError().setWin32(GetLastError());
    return static_cast<int>(attributes);
  });
}

ZENTREL_EXPORT const char* FILE_TRANSREGULARPATH(const char* path) {
  trace("zentrel.dll:FILE_TRANSREGULARPATH: path = `%s'", path);
  return runExport<FileContext>(kEmptyText, {}, [&](FileContext&) {
    // A null path is normalised as the empty text.
    return sharedResult().set(path::normalize(path ? path : ""));
  });
}

ZENTREL_EXPORT const char* FILE_WHICH(const char* cmd, int n) {
  trace("zentrel.dll:FILE_WHICH: cmd = `%s', n = %d", traceableText(cmd), n);
  return runExport<FileContext>(kEmptyText, {cmd}, [&](FileContext&) -> const char* {
    // When readableText rejects cmd, no search is made.
    if (!readableText(cmd)) return kEmptyText;
    std::string found;
    return textResult(files::which(cmd, n, found), found);
  });
}

ZENTREL_EXPORT const char* FILE_GETDRIVES() {
  trace("zentrel.dll:FILE_GETDRIVES: ");
  // One letter per present drive, for example "ACD".
  return runExport<FileContext>(kEmptyText, {},
                                [](FileContext&) { return sharedResult().set(files::driveLetters()); });
}

ZENTREL_EXPORT int FILE_GETDRIVETYPE(const char* drive) {
  trace("zentrel.dll:FILE_GETDRIVETYPE: drive = `%s'", drive);
  // The raw DRIVE_ code, for example DRIVE_FIXED (3). A root such as "C:\" needs its trailing
  // backslash.
  return runExport<FileContext>(0, {drive}, [&](FileContext&) { return static_cast<int>(GetDriveTypeA(drive)); });
}

ZENTREL_EXPORT const char* FILE_GETLONGPATHNAME(const char* sfn) {
  trace("zentrel.dll:FILE_GETLONGPATHNAME: sfn = `%s'", sfn);
  return runExport<FileContext>(kEmptyText, {sfn}, [&](FileContext&) {
    std::string out;
    return textResult(files::longPathName(sfn, out), out);
  });
}

ZENTREL_EXPORT const char* FILE_GETSHORTPATHNAME(const char* sfn) {
  trace("zentrel.dll:FILE_GETSHORTPATHNAME: sfn = `%s'", sfn);
  return runExport<FileContext>(kEmptyText, {sfn}, [&](FileContext&) {
    std::string out;
    return textResult(files::shortPathName(sfn, out), out);
  });
}

ZENTREL_EXPORT const char* FILE_GETASSOCIATION(const char* ext) {
  trace("zentrel.dll:FILE_GETASSOCIATION: ext = `%s'", ext);
  return runExport<FileContext>(kEmptyText, {ext}, [&](FileContext&) {
    std::string program;
    // ext includes its dot, as in ".tex".
    return textResult(files::association(ext, program), program);
  });
}

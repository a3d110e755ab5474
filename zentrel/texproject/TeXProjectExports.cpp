// TEXPROJECT_FINDPARENTFILE, TEXPROJECT_GETDOCUMENTOPTION, TEXPROJECT_GETDOCUMENTCLASS,
// TEXPROJECT_CREATEFILELIST, TEXPROJECT_GETFILE, TEXPROJECT_KPSEWHICH, TEXPROJECT_GETKPSEWHICH.
#include "zentrel/frame/Frame.h"
#include "zentrel/texproject/TeXProject.h"

using namespace zentrel;

ZENTREL_EXPORT const char* TEXPROJECT_FINDPARENTFILE(const char* file) {
  trace("zentrel.dll:TEXPROJECT_FINDPARENTFILE: file = `%s'", file);
  return runExport<TeXProject, const char*>(kEmptyText, {file}, [&](TeXProject& project) -> const char* {
    const std::string parent = project.findParentFile(file);
    if (parent.empty()) return kEmptyText;
    // A main file is its own answer: the caller's text comes back.
    if (parent == file) return file;
    // Any other parent is handed back through sharedResult.
    return sharedResult().set(parent);
  });
}

ZENTREL_EXPORT const char* TEXPROJECT_GETDOCUMENTOPTION() {
  trace("zentrel.dll:TEXPROJECT_GETDOCUMENTOPTION");
  // The pointer refers to the project's own string, which the next findParentFile that finds a
  // main file replaces.
  return runExport<TeXProject, const char*>(kEmptyText, {},
                                            [](TeXProject& project) { return project.documentOption().c_str(); });
}

ZENTREL_EXPORT const char* TEXPROJECT_GETDOCUMENTCLASS() {
  trace("zentrel.dll:TEXPROJECT_GETDOCUMENTCLASS");
  return runExport<TeXProject, const char*>(kEmptyText, {},
                                            [](TeXProject& project) { return project.documentClass().c_str(); });
}

ZENTREL_EXPORT int TEXPROJECT_CREATEFILELIST(const char* file) {
  trace("zentrel.dll:TEXPROJECT_CREATEFILELIST: file = `%s'", file);
  return runExport<TeXProject>(0, {file}, [&](TeXProject& project) {
    // The result is 1 once the list is built. A file that cannot be read still gives a list
    // holding just itself.
    project.createFileList(file);
    return 1;
  });
}

ZENTREL_EXPORT const char* TEXPROJECT_GETFILE() {
  trace("zentrel.dll:TEXPROJECT_GETFILE:");
  return runExport<TeXProject, const char*>(kEmptyText, {}, [](TeXProject& project) {
    // Each call advances the read position. After the last path, and until the next
    // TEXPROJECT_CREATEFILELIST, the empty text comes back.
    const std::string* next = project.nextFile();
    return next ? next->c_str() : kEmptyText;
  });
}

// progname is not checked: null or empty names no program.
ZENTREL_EXPORT int TEXPROJECT_KPSEWHICH(const char* file, const char* dir, const char* progname) {
  trace("zentrel.dll:TEXPROJECT_KPSEWHICH: file = `%s',dir = `%s',progname = `%s'", file, dir, progname);
  // The result is the number of answers, each fetched by its index with TEXPROJECT_GETKPSEWHICH.
  return runExport<TeXProject>(-1, {file, dir},
                               [&](TeXProject& project) { return project.kpsewhich(file, dir, progname); });
}

ZENTREL_EXPORT const char* TEXPROJECT_GETKPSEWHICH(int i) {
  trace("zentrel.dll:TEXPROJECT_GETKPSEWHICH: i = %d", i);
  return runExport<TeXProject, const char*>(kEmptyText, {}, [&](TeXProject& project) {
    const auto& answers = project.kpsewhichAnswers();
    // Any index out of range, negative ones included, gives the empty text.
    if (i < 0 || static_cast<std::size_t>(i) >= answers.size()) return kEmptyText;
    return answers[static_cast<std::size_t>(i)].c_str();
  });
}

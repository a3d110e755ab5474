// BIBTEX_CREATELIST, BIBTEX_ANALYZE, BIBTEX_TOFILE: the project's BibTeX databases, kept in the
// project context that the TEXPROJECT_ exports share.
#include <string>
#include <vector>

#include "zentrel/frame/Frame.h"
#include "zentrel/texproject/TeXProject.h"

using namespace zentrel;

// The .bib files named in the sources of the current file list, found by kpsewhich in the main
// file's directory; the list is filled afresh each time.
ZENTREL_EXPORT int BIBTEX_CREATELIST() {
  trace("zentrel.dll:BIBTEX_CREATELIST:");
  return runExport<TeXProject>(0, {}, [](TeXProject& project) {
    std::vector<std::string> sources;
    sources.reserve(project.files().size());
    for (const TeXProject::FileEntry& entry : project.files()) sources.push_back(entry.path);
    const std::string mainDir = sources.empty() ? std::string() : splitPath(sources.front()).dir;
    return project.bibtex().createList(sources, mainDir, &TeXProject::execKpsewhich);
  });
}

ZENTREL_EXPORT int BIBTEX_ANALYZE() {
  trace("zentrel.dll:BIBTEX_ANALYZE:");
  return runExport<TeXProject>(0, {}, [](TeXProject& project) { return project.bibtex().analyze(); });
}

ZENTREL_EXPORT int BIBTEX_TOFILE(const char* label, const char* other) {
  trace("zentrel.dll:BIBTEX_TOFILE: label = `%s', other = `%s'", label, other);
  return runExport<TeXProject>(0, {label, other},
                               [&](TeXProject& project) { return project.bibtex().toFile(label, other); });
}

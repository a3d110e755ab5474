// COLLECTSTR_SET, COLLECTSTR_SETOPT, COLLECTSTR_COLLECT, COLLECTSTR_CLEARSTR,
// COLLECTSTR_GETDATASIZE, COLLECTSTR_GETSTR, COLLECTSTR_GETCOMMENT, COLLECTSTR_GETLINE and the
// project collection: TEXPROJECT_COLLECTSET, TEXPROJECT_COLLECTCLEAR, TEXPROJECT_COLLECT,
// TEXPROJECT_COLLECTGETDATASIZE, TEXPROJECT_COLLECTGETSTR, TEXPROJECT_COLLECTGETCOMMENT,
// TEXPROJECT_COLLECTGETLINE, TEXPROJECT_COLLECTGETFILE.
#include "zentrel/frame/Frame.h"
#include "zentrel/texproject/Collection.h"
#include "zentrel/texproject/TeXProject.h"

using namespace zentrel;

namespace {

// An index that names no item makes item() give null, which these helpers turn into empty text or
// 0. Returned pointers point into the item's own strings, so they last only as long as that item.
const char* itemText(const StringCollection& c, int i) {
  const StringCollection::Item* item = c.item(i);
  return item ? item->text.c_str() : kEmptyText;
}

const char* itemComment(const StringCollection& c, int i) {
  const StringCollection::Item* item = c.item(i);
  return item ? item->comment.c_str() : kEmptyText;
}

int itemLine(const StringCollection& c, int i) {
  const StringCollection::Item* item = c.item(i);
  return item ? item->line : 0;
}

}  // namespace

// The COLLECTSTR_ exports work on the CollectStrContext collection and the TEXPROJECT_COLLECT
// exports on the project's collection. Returns 1 only for the names "output" and "comment",
// compared without case; otherwise 0.
ZENTREL_EXPORT int COLLECTSTR_SET(const char* set, const char* val) {
  trace("zentrel.dll:COLLECTSTR_SET: set = `%s', val = `%s'", set, val);
  return runExport<CollectStrContext>(0, {set, val},
                                      [&](CollectStrContext& c) { return c.collection.set(set, val) ? 1 : 0; });
}

ZENTREL_EXPORT int COLLECTSTR_SETOPT(const char* set, int val) {
  trace("zentrel.dll:COLLECTSTR_SETOPT: set = `%s', val = %d", set, val);
  // Any nonzero val turns the option on. An accepted option marks the compiled pattern stale, so
  // the next collect compiles it again.
  return runExport<CollectStrContext>(
      0, {set}, [&](CollectStrContext& c) { return c.collection.setOption(set, val != 0) ? 1 : 0; });
}

ZENTREL_EXPORT int COLLECTSTR_COLLECT(const char* file, const char* reg, const char* getstr) {
  trace("zentrel.dll:COLLECTSTR_COLLECT: file = `%s', reg = `%s', getstr = `%s'", file, reg, getstr);
  // Gives the match count, or -1 when the pattern fails to compile. A file that does not look like
  // a path or cannot be opened is searched as the text itself.
  return runExport<CollectStrContext>(-1, {file, reg, getstr},
                                      [&](CollectStrContext& c) { return c.collection.collect(file, reg, getstr); });
}

ZENTREL_EXPORT int COLLECTSTR_CLEARSTR() {
  trace("zentrel.dll:COLLECTSTR_CLEARSTR:");
  return runExport<CollectStrContext>(0, {}, [](CollectStrContext& c) {
    // Always 1.
    c.collection.clear();
    return 1;
  });
}

ZENTREL_EXPORT int COLLECTSTR_GETDATASIZE() {
  trace("zentrel.dll:COLLECTSTR_GETDATASIZE:");
  // Counts only items kept in memory. While an output file is set, matches are written there and
  // never counted here.
  return runExport<CollectStrContext>(
      0, {}, [](CollectStrContext& c) { return static_cast<int>(c.collection.items().size()); });
}

ZENTREL_EXPORT const char* COLLECTSTR_GETSTR(int i) {
  trace("zentrel.dll:COLLECTSTR_GETSTR: i = %d", i);
  // The frame is given no texts to check. The index goes straight to item(), so for example i = 5
  // with three items gives empty text.
  return runExport<CollectStrContext, const char*>(kEmptyText, {},
                                                   [&](CollectStrContext& c) { return itemText(c.collection, i); });
}

ZENTREL_EXPORT const char* COLLECTSTR_GETCOMMENT(int i) {
  trace("zentrel.dll:COLLECTSTR_GETCOMMENT: i = %d", i);
  return runExport<CollectStrContext, const char*>(
      kEmptyText, {}, [&](CollectStrContext& c) { return itemComment(c.collection, i); });
}

ZENTREL_EXPORT int COLLECTSTR_GETLINE(int i) {
  trace("zentrel.dll:COLLECTSTR_GETLINE: i = %d", i);
  return runExport<CollectStrContext>(0, {}, [&](CollectStrContext& c) { return itemLine(c.collection, i); });
}

ZENTREL_EXPORT int TEXPROJECT_COLLECTSET(const char* set, const char* val) {
  trace("zentrel.dll:TEXPROJECT_COLLECTSET: set = `%s', val = `%s'", set, val);
  return runExport<TeXProject>(0, {set, val},
                               [&](TeXProject& p) { return p.collection().set(set, val) ? 1 : 0; });
}

ZENTREL_EXPORT int TEXPROJECT_COLLECTCLEAR() {
  trace("zentrel.dll:TEXPROJECT_COLLECTCLEAR:");
  return runExport<TeXProject>(0, {}, [](TeXProject& p) {
    p.clearCollection();
    return 1;
  });
}

// The frame checks none of the texts: a null nowfile skips no file, a null pattern or template
// is refused here.
ZENTREL_EXPORT int TEXPROJECT_COLLECT(const char* nowfile, const char* reg, const char* getstr) {
  trace("zentrel.dll:TEXPROJECT_COLLECT: nowfile = `%s', reg = `%s', getstr = `%s'", nowfile, reg, getstr);
  // The frame checks none of the texts, so the null test for pattern and template happens here.
  // The error text is set before returning -1.
  return runExport<TeXProject>(-1, {}, [&](TeXProject& p) {
    if (!reg || !getstr) {
      lastError().set(kBadTextPointer);
      return -1;
    }
    return p.collect(nowfile, reg, getstr);
  });
}

ZENTREL_EXPORT int TEXPROJECT_COLLECTGETDATASIZE() {
  trace("zentrel.dll:TEXPROJECT_COLLECTGETDATASIZE:");
  return runExport<TeXProject>(0, {}, [](TeXProject& p) { return static_cast<int>(p.collection().items().size()); });
}

ZENTREL_EXPORT const char* TEXPROJECT_COLLECTGETSTR(int i) {
  trace("zentrel.dll:TEXPROJECT_COLLECTGETSTR: i = %d", i);
  return runExport<TeXProject, const char*>(kEmptyText, {}, [&](TeXProject& p) { return itemText(p.collection(), i); });
}

ZENTREL_EXPORT const char* TEXPROJECT_COLLECTGETCOMMENT(int i) {
  trace("zentrel.dll:TEXPROJECT_COLLECTGETCOMMENT: i = %d", i);
  return runExport<TeXProject, const char*>(kEmptyText, {},
                                            [&](TeXProject& p) { return itemComment(p.collection(), i); });
}

ZENTREL_EXPORT int TEXPROJECT_COLLECTGETLINE(int i) {
  trace("zentrel.dll:TEXPROJECT_COLLECTGETLINE: i = %d", i);
  return runExport<TeXProject>(0, {}, [&](TeXProject& p) { return itemLine(p.collection(), i); });
}

ZENTREL_EXPORT const char* TEXPROJECT_COLLECTGETFILE(int i) {
  trace("zentrel.dll:TEXPROJECT_COLLECTGETFILE: i = %d", i);
  return runExport<TeXProject, const char*>(kEmptyText, {}, [&](TeXProject& p) {
    // collectedFile gives null for an index that names no item, and that becomes empty text.
    const std::string* file = p.collectedFile(i);
    return file ? file->c_str() : kEmptyText;
  });
}

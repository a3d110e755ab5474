// STRING_SPLITSTR, STRING_GETSPLITSTR, STRING_ISMORESPLITSTR, STRING_SETSORTSTR, STRING_SORTSTR,
// STRING_CLEARSORTSTR, STRING_ISMORESORTSTR, STRING_GETSORTSTR, STRING_SETUNIQSTR,
// STRING_CLEARUNIQSTR, STRING_UNIQSTR, STRING_ISMOREUNIQSTR, STRING_GETUNIQSTR.
#include "zentrel/data/StringLists.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

namespace {

// Turns a null from the lists into kEmptyText, so the GET exports never return null and ISMORE
// marks the end.
const char* orEmpty(const char* text) noexcept { return text ? text : kEmptyText; }

}  // namespace

ZENTREL_EXPORT int STRING_SPLITSTR(const char* str, const char* key, int regex) {
  trace("zentrel.dll:STRING_SPLITSTR: str = `%s', key = `%s'", str, key);
  return runExport<StringContext>(0, {str, key}, [&](StringContext& s) {
    std::string error;
    // regex nonzero takes key as a pattern. On failure the message goes to the last error, and the
    // earlier pieces are already gone, so GETSPLITSTR then gives the empty text.
    if (s.split(str, key, regex != 0, error)) return 1;
    lastError().set(error);
    return 0;
  });
}

ZENTREL_EXPORT const char* STRING_GETSPLITSTR() {
  trace("zentrel.dll:STRING_GETSPLITSTR:");
  // Hands out the pieces in split order, one per call, from the first after each split.
  return runExport<StringContext>(kEmptyText, {}, [](StringContext& s) { return orEmpty(s.nextSplit()); });
}

ZENTREL_EXPORT int STRING_ISMORESPLITSTR() {
  trace("zentrel.dll:STRING_ISMORESPLITSTR:");
  return runExport<StringContext>(0, {}, [](StringContext& s) { return s.moreSplit() ? 1 : 0; });
}

ZENTREL_EXPORT int STRING_SETSORTSTR(const char* str) {
  trace("zentrel.dll:STRING_SETSORTSTR: str = `%s'", str);
  return runExport<StringContext>(0, {str}, [&](StringContext& s) {
    // Duplicates are kept. Adding leaves the read position where it is, so after SORTSTR a text
    // that sorts past the position is still met by GETSORTSTR.
    s.sorted.add(str);
    return 1;
  });
}

ZENTREL_EXPORT int STRING_SORTSTR() {
  trace("zentrel.dll:STRING_SORTSTR:");
  return runExport<StringContext>(0, {}, [](StringContext& s) {
    // Only rewinds; the order comes from insertion into the multiset.
    s.sorted.rewind();
    return 1;
  });
}

ZENTREL_EXPORT int STRING_CLEARSORTSTR() {
  trace("zentrel.dll:STRING_CLEARSORTSTR:");
  return runExport<StringContext>(0, {}, [](StringContext& s) {
    // Also moves the read position to the end, so ISMORESORTSTR is 0 until texts are added and
    // SORTSTR is called.
    s.sorted.clear();
    return 1;
  });
}

ZENTREL_EXPORT int STRING_ISMORESORTSTR() {
  trace("zentrel.dll:STRING_ISMORESORTSTR:");
  return runExport<StringContext>(0, {}, [](StringContext& s) { return s.sorted.more() ? 1 : 0; });
}

ZENTREL_EXPORT const char* STRING_GETSORTSTR() {
  trace("zentrel.dll:STRING_GETSORTSTR:");
  return runExport<StringContext>(kEmptyText, {}, [](StringContext& s) { return orEmpty(s.sorted.next()); });
}

// Writes no trace line.
ZENTREL_EXPORT int STRING_SETUNIQSTR(const char* str) {
  return runExport<StringContext>(0, {str}, [&](StringContext& s) {
    // A text already present is dropped, so each text is read back once.
    s.unique.add(str);
    return 1;
  });
}

ZENTREL_EXPORT int STRING_CLEARUNIQSTR() {
  trace("zentrel.dll:STRING_CLEARUNIQSTR:");
  return runExport<StringContext>(0, {}, [](StringContext& s) {
    s.unique.clear();
    return 1;
  });
}

ZENTREL_EXPORT int STRING_UNIQSTR() {
  trace("zentrel.dll:STRING_UNIQSTR:");
  return runExport<StringContext>(0, {}, [](StringContext& s) {
    s.unique.rewind();
    return 1;
  });
}

ZENTREL_EXPORT int STRING_ISMOREUNIQSTR() {
  trace("zentrel.dll:STRING_ISMOREUNIQSTR:");
  return runExport<StringContext>(0, {}, [](StringContext& s) { return s.unique.more() ? 1 : 0; });
}

ZENTREL_EXPORT const char* STRING_GETUNIQSTR() {
  trace("zentrel.dll:STRING_GETUNIQSTR:");
  return runExport<StringContext>(kEmptyText, {}, [](StringContext& s) { return orEmpty(s.unique.next()); });
}

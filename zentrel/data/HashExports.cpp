// HASHSTRSTR_SET, HASHSTRSTR_GET, HASHSTRSTR_ERASE, HASHSTRSTR_EXIST, HASHSTRSTR_ENUM,
// HASHSTRSTR_NEXT, HASHSTRSTR_ISMORE and the same for HASHSTRINT_.
// Both families leave the last error as it is; they set it only for a bad name.
#include <cstdarg>

#include "zentrel/data/HashTables.h"
#include "zentrel/data/Readable.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

namespace {

// The NEXT exports turn the table's null at the end of a walk into kEmptyText, so callers always
// get a pointer; ISMORE is how they tell whether the walk has ended.
const char* orEmpty(const char* text) noexcept { return text ? text : kEmptyText; }

}  // namespace

// The values follow the name and end with a null pointer.
ZENTREL_EXPORT int HASHSTRSTR_SET(const char* name, ...) {
  // Unlike the other exports, the name goes through traceableText here, because this trace runs
  // before the readability test below.
  trace("zentrel.dll:HASHSTRSTR_SET: name = `%s'", traceableText(name));
  va_list args;
  // va_start comes before runExport because the lambda captures args by reference and reads the
  // values; va_end follows whichever way the lambda returned.
  va_start(args, name);
  const int result = runExport<HashStrStrContext>(
      0, {},
      [&](HashStrStrContext& h) {
        if (!readableText(name)) {
          lastError().set(kBadTextPointer);
          return 0;
        }
        std::vector<std::string> values;
        // SET("k", "a", "b", NULL) stores ["a", "b"]; SET("k", NULL) stores an empty list.
        while (const char* value = va_arg(args, const char*)) {
          // One unreadable value fails the whole call before set, so any earlier list under name
          // stays as it was.
          if (!readableText(value)) {
            lastError().set(kBadTextPointer);
            return 0;
          }
          values.emplace_back(value);
        }
        // Replaces any earlier list under name and ends a walk begun by ENUM, so NEXT returns the
        // empty text until ENUM is called again.
        h.table.set(name, std::move(values));
        return 1;
      },
      kKeepLastError);
  va_end(args);
  return result;
}

ZENTREL_EXPORT const char* HASHSTRSTR_GET(const char* name, int i) {
  trace("zentrel.dll:HASHSTRSTR_GET, name = `%s', i = %d", name, i);
  return runExport<HashStrStrContext>(
      kEmptyText, {name},
      [&](HashStrStrContext& h) -> const char* {
        const std::vector<std::string>* values = h.table.find(name);
        // With ["a", "b"] stored, i = 1 gives "b", while i = 2 or i = -1 gives kEmptyText. The
        // returned pointer is into the table's own string, so a later SET or ERASE of that name
        // replaces or frees it.
        if (!values || i < 0 || static_cast<std::size_t>(i) >= values->size()) return kEmptyText;
        return (*values)[static_cast<std::size_t>(i)].c_str();
      },
      kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRSTR_ERASE(const char* name) {
  trace("zentrel.dll:HASHSTRSTR_ERASE: name = `%s'", name);
  return runExport<HashStrStrContext>(
      0, {name},
      [&](HashStrStrContext& h) {
        // Erasing an absent name changes nothing but still returns 1 and still ends any walk.
        h.table.erase(name);
        return 1;
      },
      kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRSTR_EXIST(const char* name) {
  trace("zentrel.dll:HASHSTRSTR_EXIST: name = `%s'", name);
  return runExport<HashStrStrContext>(
      0, {name}, [&](HashStrStrContext& h) { return h.table.exists(name) ? 1 : 0; }, kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRSTR_ENUM() {
  trace("zentrel.dll:HASHSTRSTR_ENUM:");
  return runExport<HashStrStrContext>(
      0, {},
      [](HashStrStrContext& h) {
        // The walk runs over the names in std::string's ascending order, one per NEXT.
        h.table.rewind();
        return 1;
      },
      kKeepLastError);
}

ZENTREL_EXPORT const char* HASHSTRSTR_NEXT() {
  trace("zentrel.dll:HASHSTRSTR_NEXT:");
  return runExport<HashStrStrContext>(
      kEmptyText, {}, [](HashStrStrContext& h) { return orEmpty(h.table.next()); }, kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRSTR_ISMORE() {
  trace("zentrel.dll:HASHSTRSTR_ISMORE:");
  return runExport<HashStrStrContext>(
      0, {}, [](HashStrStrContext& h) { return h.table.more() ? 1 : 0; }, kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRINT_SET(const char* name, int val) {
  trace("zentrel.dll: HASHSTRINT_SET: name = `%s', val = %d", name, val);
  return runExport<HashStrIntContext>(
      0, {name},
      [&](HashStrIntContext& h) {
        // The result is 0 here whether or not the name was new; the value replaces any earlier
        // one.
        h.table.set(name, val);
        return 0;
      },
      kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRINT_GET(const char* name) {
  trace("zentrel.dll:HASHSTRINT_GET, name = `%s'", name);
  return runExport<HashStrIntContext>(
      0, {name},
      [&](HashStrIntContext& h) {
        const std::int32_t* value = h.table.find(name);
        // An absent name and a stored 0 both give 0; EXIST tells them apart.
        return value ? *value : 0;
      },
      kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRINT_ERASE(const char* name) {
  trace("zentrel.dll:HASHSTRINT_ERASE: name = `%s'", name);
  return runExport<HashStrIntContext>(
      0, {name},
      [&](HashStrIntContext& h) {
        // Like the text family, erasing ends any walk begun by ENUM.
        h.table.erase(name);
        return 1;
      },
      kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRINT_EXIST(const char* name) {
  trace("zentrel.dll:HASHSTRINT_EXIST: name = `%s'", name);
  return runExport<HashStrIntContext>(
      0, {name}, [&](HashStrIntContext& h) { return h.table.exists(name) ? 1 : 0; }, kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRINT_ENUM() {
  trace("zentrel.dll:HASHSTRINT_ENUM:");
  return runExport<HashStrIntContext>(
      0, {},
      [](HashStrIntContext& h) {
        // A walk begun here is ended by any later SET or ERASE.
        h.table.rewind();
        return 1;
      },
      kKeepLastError);
}

ZENTREL_EXPORT const char* HASHSTRINT_NEXT() {
  trace("zentrel.dll:HASHSTRINT_NEXT:");
  return runExport<HashStrIntContext>(
      kEmptyText, {}, [](HashStrIntContext& h) { return orEmpty(h.table.next()); }, kKeepLastError);
}

ZENTREL_EXPORT int HASHSTRINT_ISMORE() {
  trace("zentrel.dll:HASHSTRINT_ISMORE:");
  return runExport<HashStrIntContext>(
      0, {}, [](HashStrIntContext& h) { return h.table.more() ? 1 : 0; }, kKeepLastError);
}

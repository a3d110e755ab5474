// PEG_NEWSYNTAX, PEG_SETRULE, PEG_SETSKIP, PEG_PARSE, PEG_EXECUTE, PEG_GETVALUE, PEG_SETVALUE,
// PEG_MATCH, PEG_GETLASTMATCHPOS, PEG_GETLASTMATCHLEN. Texts are UTF-16.
#include <windows.h>

#include <exception>
#include <string>

#include "rulib/text/Ansi.h"
#include "zentrel/frame/Frame.h"
#include "zentrel/peg/PegSyntax.h"

using namespace zentrel;

namespace {

// Narrow form of a wide name, used only to build the error messages below.
std::string toAnsi(const wchar_t* text) { return rulib::ansi::toAnsi(text, std::wcslen(text)); }

// The syntax of that name, or null with the last error set.
PegSyntax* findSyntax(PegContext& peg, const wchar_t* name) {
  auto it = peg.syntaxes.find(name);
  if (it != peg.syntaxes.end()) return it->second.get();
  lastError().set("文法" + toAnsi(name) + "はありません．");
  return nullptr;
}

// The message of an exception that ended a compilation or a parse.
void reportCurrentException() {
  // Must be called from inside a catch handler: rethrowing the exception in flight lets it be
  // sorted by type, and an empty or null message falls back to a fixed text.
  try {
    throw;
  } catch (const std::exception& e) {
    const char* what = e.what();
    lastError().set(what && *what ? what : "Unknown exception");
  } catch (...) {
    lastError().set("Unknown exception");
  }
}

// Runs op; an exception that ends a compilation, parse or search becomes the last error and the
// failure value.
template <class Op>
int reportingExceptions(int failure, Op op) {
  // Any exception from op, not only a std::exception, is turned into the last error and the
  // failure value.
  try {
    return op();
  } catch (...) {
    reportCurrentException();
    return failure;
  }
}

// The syntax's parse result, or null with the last error set.
PEGspace::ParseResult* parsed(PegSyntax& syntax) {
  // A failed parse resets the stored result, so this also fails after one.
  PEGspace::ParseResult* result = syntax.parseResult();
  if (!result) lastError().set("解析が行われていません．");
  return result;
}

}  // namespace

ZENTREL_EXPORT int PEG_NEWSYNTAX(const wchar_t* name, const wchar_t* base) {
  traceW(L"zentrel.dll:PEG_NEWSYNTAX: name = %s, base = %s", name, base);
  return runExport<PegContext>(
      0, {name, base},
      [&](PegContext& peg) {
        // A name already taken is refused and the existing syntax is kept.
        if (peg.syntaxes.count(name)) {
          lastError().set("文法" + toAnsi(name) + "はすでに存在しています．");
          return 0;
        }
        peg.syntaxes.emplace(name, std::make_unique<PegSyntax>(base));
        return 1;
      },
      kCheckFirst);
}

ZENTREL_EXPORT int PEG_SETRULE(const wchar_t* name, const wchar_t* rulename, const wchar_t* def) {
  traceW(L"zentrel.dll:PEG_SETRULE: name = %s, rulename = %s, def = %s", name, rulename, def);
  return runExport<PegContext>(
      0, {name, rulename, def},
      [&](PegContext& peg) {
        PegSyntax* syntax = findSyntax(peg, name);
        if (!syntax) return 0;
        // Reading or compiling the definition may throw, which becomes the last error and 0, while
        // an unreadable definition gives 0 from setRule.
        return reportingExceptions(0, [&] { return syntax->setRule(rulename, def) ? 1 : 0; });
      },
      kCheckFirst);
}

ZENTREL_EXPORT int PEG_SETSKIP(const wchar_t* name, const wchar_t* def) {
  traceW(L"zentrel.dll:PEG_SETSKIP: name = %s, def = %s", name, def);
  return runExport<PegContext>(
      0, {name, def},
      [&](PegContext& peg) {
        PegSyntax* syntax = findSyntax(peg, name);
        // 0 when the syntax is missing or the definition is not a bracketed set, as
        // PegSyntax::setSkip requires.
        return syntax && syntax->setSkip(def) ? 1 : 0;
      },
      kCheckFirst);
}

ZENTREL_EXPORT int PEG_PARSE(const wchar_t* name, const wchar_t* str) {
  traceW(L"zentrel.dll:PEG_PARSE: name = %s, str = %s", name, str);
  return runExport<PegContext>(
      0, {name, str},
      [&](PegContext& peg) {
        PegSyntax* syntax = findSyntax(peg, name);
        if (!syntax) return 0;
        // parse throws on a text too long for int offsets and, through the run, on nesting too
        // deep for the stack; both become the last error and 0.
        return reportingExceptions(0, [&] { return syntax->parse(str) ? 1 : 0; });
      },
      kCheckFirst);
}

ZENTREL_EXPORT const wchar_t* PEG_EXECUTE(const wchar_t* name) {
  traceW(L"zentrel.dll:PEG_EXECUTE: name = %s", name);
  return runExport<PegContext>(
      kEmptyWideText, {name},
      [&](PegContext& peg) -> const wchar_t* {
        PegSyntax* syntax = findSyntax(peg, name);
        if (!syntax) return kEmptyWideText;
        PEGspace::ParseResult* result = parsed(*syntax);
        if (!result) return kEmptyWideText;
        // Each call advances the walk to the next action and returns its text; the empty text
        // means the walk is over, or that an error is set.
        return pegResult().set(result->execute());
      },
      kCheckFirst);
}

ZENTREL_EXPORT const wchar_t* PEG_GETVALUE(const wchar_t* name, int n) {
  traceW(L"zentrel.dll:PEG_GETVALUE: name = %s, n = %d", name, n);
  return runExport<PegContext>(
      kEmptyWideText, {name},
      [&](PegContext& peg) -> const wchar_t* {
        PegSyntax* syntax = findSyntax(peg, name);
        if (!syntax) return kEmptyWideText;
        PEGspace::ParseResult* result = parsed(*syntax);
        if (!result) return kEmptyWideText;
        // value0 is the running text handed to the current action, value1 the result of its
        // operand; any other n is an error.
        if (n == 0) return pegResult().set(result->value0());
        if (n == 1) return pegResult().set(result->value1());
        lastError().set("不正な引数です．");
        return kEmptyWideText;
      },
      kCheckFirst);
}

ZENTREL_EXPORT int PEG_SETVALUE(const wchar_t* name, const wchar_t* val) {
  traceW(L"zentrel.dll:PEG_SETVALUE: name = %s, val = %s", name, val);
  return runExport<PegContext>(
      0, {name, val},
      [&](PegContext& peg) {
        PegSyntax* syntax = findSyntax(peg, name);
        if (!syntax) return 0;
        PEGspace::ParseResult* result = parsed(*syntax);
        if (!result) return 0;
        // The next PEG_EXECUTE makes this text the current action's result and passes it on to the
        // items that follow.
        result->setValue0(val);
        return 1;
      },
      kCheckFirst);
}

ZENTREL_EXPORT int PEG_MATCH(const wchar_t* name, const wchar_t* str) {
  traceW(L"zentrel.dll:PEG_MATCH: name = %s, str = %s", name, str);
  return runExport<PegContext>(
      0, {name, str},
      [&](PegContext& peg) {
        PegSyntax* syntax = findSyntax(peg, name);
        // -1 serves for a missing syntax, an exception and a search that finds nothing; otherwise
        // the result is the offset where the match begins.
        if (!syntax) return -1;
        return reportingExceptions(-1, [&] { return syntax->match(str); });
      },
      kCheckFirst);
}

ZENTREL_EXPORT int PEG_GETLASTMATCHPOS(const wchar_t* name, const wchar_t* tag) {
  traceW(L"zentrel.dll:PEG_GETLASTMATCHPOS: name = %s", name);
  if (tag) traceW(L"zentrel.dll:PEG_GETLASTMATCHPOS: tag = %s", tag);
  return runExport<PegContext>(
      0, {name},
      [&](PegContext& peg) {
        PegSyntax* syntax = findSyntax(peg, name);
        if (!syntax) return -1;
        // With a tag, the start offset recorded for it by the last parse or search; without one,
        // the start of the last successful search.
        return tag ? syntax->tag(tag).first : syntax->lastMatchPos();
      },
      kCheckFirst);
}

ZENTREL_EXPORT int PEG_GETLASTMATCHLEN(const wchar_t* name, const wchar_t* tag) {
  traceW(L"zentrel.dll:PEG_GETLASTMATCHLEN: name = %s", name);
  if (tag) traceW(L"zentrel.dll:PEG_GETLASTMATCHLEN: tag = %s", tag);
  return runExport<PegContext>(
      0, {name},
      [&](PegContext& peg) {
        PegSyntax* syntax = findSyntax(peg, name);
        // A missing syntax gives length 0 for a tag and -1 for the search.
        if (!syntax) return tag ? 0 : -1;
        if (!tag) return syntax->lastMatchLen();
        const auto& record = syntax->tag(tag);
        // A tag recorded from offset 3 to 7 has length 4.
        return record.second - record.first;
      },
      kCheckFirst);
}

/*
 * Turns rule and skip definitions into the syntax's grammar, and runs its start rule either over a
 * whole text, keeping the value for a later walk, or as a search from each start position in turn.
 * Both runs clear the tag table first, so tags describe only the latest run.
 */
#include "zentrel/peg/PegSyntax.h"

#include <climits>
#include <cwchar>

namespace zentrel {

namespace {

void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  // The search resumes after the inserted text, so a replacement is never rescanned: with from \]
  // and to ], a\]b becomes a]b.
  for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

bool PegSyntax::setRule(const std::wstring& rulename, const std::wstring& definition) {
  PEGspace::PEGNode tree;
  if (!reader_.read(definition, tree)) return false;
  grammar_.bind(rulename, grammar_.PEGNodeToRule(tree));
  return true;
}

bool PegSyntax::setSkip(const std::wstring& definition) {
  // The set is written in brackets: [ab] gives the set ab, and [a\]] gives a].
  if (definition.size() < 2 || definition.front() != L'[' || definition.back() != L']') return false;
  std::wstring set = definition.substr(1, definition.size() - 2);
  replaceAll(set, L"\\]", L"]");
  replaceAll(set, L"\\\\", L"\\");
  grammar_.skipper().setSet(PEGspace::CharSet(set));
  return true;
}

bool PegSyntax::parse(const wchar_t* text) {
  const std::size_t length = std::wcslen(text);
  // Offsets are kept as int, so the whole text must fit that range.
  if (length > static_cast<std::size_t>(INT_MAX)) throw std::length_error("the text is too long");
  grammar_.tags().clear();
  const PEGspace::It begin = text;
  const PEGspace::It end = text + length;
  PEGspace::ValueArena values;
  PEGspace::MatchState state = grammar_.prepare(begin, end, &values);
  PEGspace::It reached = nullptr;
  PEGspace::Value value = PEGspace::kEmptyList;
  if (grammar_.run(state, begin, reached, value) && reached == end) {
    // The texts of the value are views into the input, which is the caller's only until we return.
    if (state.values) values.keepInput(text);
    parseResult_ = std::make_unique<PEGspace::ParseResult>(std::move(values), value);
    return true;
  }
  // A failed parse leaves no result, so a walk of an earlier parse cannot go on.
  parseResult_.reset();
  return false;
}

int PegSyntax::match(const wchar_t* text) {
  const std::size_t length = std::wcslen(text);
  if (length > static_cast<std::size_t>(INT_MAX)) throw std::length_error("the text is too long");
  grammar_.tags().clear();
  const PEGspace::It begin = text;
  const PEGspace::It end = text + length;
  // A search keeps no value: none is built.
  PEGspace::MatchState state = grammar_.prepare(begin, end, nullptr);
  // An empty text tries no position, so it gives -1; the length runs to reached, past what run
  // skipped after the match.
  for (PEGspace::It from = begin; from != end; ++from) {
    PEGspace::It reached = nullptr;
    PEGspace::Value value = PEGspace::kEmptyList;
    if (grammar_.run(state, from, reached, value)) {
      lastMatchPos_ = static_cast<int>(from - begin);
      lastMatchLen_ = static_cast<int>(reached - from);
      return lastMatchPos_;
    }
  }
  return -1;
}

PegContext::~PegContext() {
  // The values of every syntax are gone with the syntaxes: their storage can go back.
  syntaxes.clear();
  PEGspace::poolRelease();
}

}  // namespace zentrel

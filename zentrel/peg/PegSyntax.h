// The named syntaxes of the PEG family.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "zentrel/frame/FamilyContext.h"
#include "zentrel/peg/DefinitionGrammar.h"
#include "zentrel/peg/Grammar.h"
#include "zentrel/peg/ParseResult.h"

namespace zentrel {

class PegSyntax {
 public:
  explicit PegSyntax(const std::wstring& base) : grammar_(base) {}

  // False when the definition is refused. Throws on an internal error.
  bool setRule(const std::wstring& rulename, const std::wstring& definition);
  // False unless the definition has the form [...].
  bool setSkip(const std::wstring& definition);
  // True when the whole text matched; keeps its value for execution. Throws (leaving the
  // previous parse result) when the run ends with an exception.
  bool parse(const wchar_t* text);
  // Position of the first match, or -1.
  int match(const wchar_t* text);
  // The tag's record, (0, 0) entered when it has none.
  std::pair<int, int>& tag(const std::wstring& name) { return grammar_.tags()[name]; }

  PEGspace::ParseResult* parseResult() noexcept { return parseResult_.get(); }
  int lastMatchPos() const noexcept { return lastMatchPos_; }
  int lastMatchLen() const noexcept { return lastMatchLen_; }

 private:
  std::unique_ptr<PEGspace::ParseResult> parseResult_;
  PEGspace::Grammar grammar_;
  PEGspace::DefinitionGrammar reader_;
  int lastMatchPos_ = -1;
  int lastMatchLen_ = 0;
};

struct PegContext : FamilyContext {
  static constexpr Family family = Family::Peg;
  std::map<std::wstring, std::unique_ptr<PegSyntax>> syntaxes;
  ~PegContext() override;
};

}  // namespace zentrel

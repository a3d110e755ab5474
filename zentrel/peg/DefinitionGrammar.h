// The reader of rule definitions: a fixed grammar over wide texts that turns one definition into
// a PEGNode, or refuses it.
#pragma once

#include <memory>
#include <string>

#include "zentrel/peg/PEGNode.h"

namespace PEGspace {

class DefinitionGrammar {
 public:
  // Groups and tags may nest this deep; a deeper definition is refused.
  static constexpr int kMaxNesting = 64;

  DefinitionGrammar();
  ~DefinitionGrammar();
  DefinitionGrammar(const DefinitionGrammar&) = delete;
  DefinitionGrammar& operator=(const DefinitionGrammar&) = delete;

  // True with the tree in `node` when the whole text is a definition.
  bool read(const std::wstring& definition, PEGNode& node) const;

 private:
  struct Rules;
  std::unique_ptr<Rules> rules_;
};

}  // namespace PEGspace

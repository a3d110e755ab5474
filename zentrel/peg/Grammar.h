// Matchers compiled from definition trees, the rules that refer to them by identity, and the
// grammar of one syntax that owns them.
#pragma once

#include <boost/function.hpp>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zentrel/peg/CharSet.h"
#include "zentrel/peg/PEGNode.h"
#include "zentrel/peg/PEGValue.h"

namespace PEGspace {

using It = const wchar_t*;

// The skip matcher: one character of the skip set, applied as long as it matches.
class Skipper {
 public:
  Skipper() : set_(std::wstring(L" \t")) {}
  void setSet(CharSet set) { set_ = std::move(set); }
  void skip(It& pos, It end) const noexcept {
    while (pos != end && set_.contains(*pos)) ++pos;
  }

 private:
  CharSet set_;
};

using TagTable = std::map<std::wstring, std::pair<int, int>>;

// What one run of the matchers works on.
struct MatchState {
  It begin = nullptr;
  It end = nullptr;
  const Skipper* skipper = nullptr;
  TagTable* tags = nullptr;
  // Below this address the stack is too close to its end to enter another rule.
  const char* stackFloor = nullptr;
  // False when no action can take part: no value is observable then, and none is built (every
  // value stays the empty list).
  bool values = true;

  void skip(It& pos) const noexcept { skipper->skip(pos, end); }
  int offset(It pos) const noexcept { return static_cast<int>(pos - begin); }
};

// Raised when the input nests deeper than the stack allows; ends the whole run.
struct NestingTooDeep : std::exception {
  const char* what() const noexcept override { return "入れ子が深すぎて解析できません．"; }
};

class Matcher {
 public:
  virtual ~Matcher() = default;
  // On a match: true, pos after what was matched, value set.
  virtual bool match(MatchState& state, It& pos, PEGValue& value) const = 0;
  // Whether a value of this matcher can hold an action (rules answer from the last analysis).
  virtual bool mayAct() const { return false; }
  // Takes in its children's mayAct after an analysis of the rules.
  virtual void refresh() {}
};

// A named rule: defined and redefined in place, so matchers that refer to it follow the latest
// definition. An undefined rule fails. A rule entered again at the position where it is already
// active (left recursion) fails there.
class Rule : public Matcher {
 public:
  using Body = boost::function<bool(MatchState&, It&, PEGValue&)>;
  void define(Body body) {
    body_ = std::move(body);
    matcher_ = nullptr;
  }
  void define(const Matcher* matcher);
  bool match(MatchState& state, It& pos, PEGValue& value) const override;
  bool mayAct() const override { return acts_; }
  // One step of the analysis: false to start with, then whether the definition can act; true
  // when that changed.
  void forget() noexcept { acts_ = false; }
  bool analyse() {
    const bool acts = matcher_ && matcher_->mayAct();
    if (acts == acts_) return false;
    acts_ = acts;
    return true;
  }

 private:
  Body body_;
  const Matcher* matcher_ = nullptr;  // the definition, unless a built-in
  bool acts_ = false;
  mutable std::vector<It> active_;
};

class Grammar {
 public:
  explicit Grammar(const std::wstring& base);
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  // The rule of that name, entered undefined if the table has none.
  Rule& rule(const std::wstring& name);
  // Compiles a definition tree into a matcher owned by the grammar.
  const Matcher* PEGNodeToRule(const PEGNode& node);
  // Binds a compiled definition to a rule name.
  void bind(const std::wstring& name, const Matcher* matcher) {
    rule(name).define(matcher);
    analysed_ = false;
  }

  Skipper& skipper() noexcept { return skipper_; }
  TagTable& tags() noexcept { return tags_; }

  // The state of runs over [begin, end).
  MatchState prepare(It begin, It end);
  // Runs the start rule from `from` and skips after it; true with the reached position and the
  // value on a match. Throws NestingTooDeep.
  bool run(MatchState& state, It from, It& reached, PEGValue& value);

 private:
  template <class M, class... Args>
  const Matcher* own(Args&&... args);

  // Finds which rules can yield actions (through the rules they refer to) and lets every matcher
  // take that in, so that parts that cannot act are matched without building values.
  void analyse();

  Rule* start_ = nullptr;
  bool hasActions_ = false;
  bool analysed_ = false;
  std::map<std::wstring, std::unique_ptr<Rule>> rules_;
  std::vector<std::unique_ptr<Rule>> unnamed_;
  std::vector<std::unique_ptr<Matcher>> owned_;
  Skipper skipper_;
  TagTable tags_;
};

}  // namespace PEGspace

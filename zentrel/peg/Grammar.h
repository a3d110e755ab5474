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
#include "zentrel/peg/ValueArena.h"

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
  // Where values are built, and the kept values of the sequences and repetitions being matched.
  ValueArena* arena = nullptr;
  std::vector<Value>* pending = nullptr;

  void skip(It& pos) const noexcept { skipper->skip(pos, end); }
  int offset(It pos) const noexcept { return static_cast<int>(pos - begin); }
};

// Raised when the input nests deeper than the stack allows; ends the whole run.
struct NestingTooDeep : std::exception {
  const char* what() const noexcept override { return "入れ子が深すぎて解析できません．"; }
};

// How a match can begin: whether it can consume nothing (skipped characters aside), and
// otherwise the code units its first consumed character can be, found after the skip.
struct First {
  bool empty = false;
  bool wide = false;  // some code unit at or above 128
  bool tags = false;  // it can record a tag, even in a match that then fails
  std::uint32_t ascii[4] = {0, 0, 0, 0};

  void add(std::uint16_t u) noexcept {
    if (u < 128) {
      ascii[u >> 5] |= 1u << (u & 31);
    } else {
      wide = true;
    }
  }
  void addAll() noexcept {
    wide = true;
    for (auto& word : ascii) word = ~0u;
  }
  // The code units of o too.
  void join(const First& o) noexcept {
    wide = wide || o.wide;
    tags = tags || o.tags;
    for (int i = 0; i < 4; ++i) ascii[i] |= o.ascii[i];
  }
  bool operator==(const First& o) const noexcept {
    return empty == o.empty && wide == o.wide && tags == o.tags && ascii[0] == o.ascii[0] &&
           ascii[1] == o.ascii[1] && ascii[2] == o.ascii[2] && ascii[3] == o.ascii[3];
  }
  bool operator!=(const First& o) const noexcept { return !(*this == o); }
};

// Tells where a matcher surely fails, without trying it: where the code unit after the skip
// cannot begin its match. A matcher that can match consuming nothing, or record a tag on the
// way, is always tried.
class Guard {
 public:
  Guard() = default;
  explicit Guard(const First& first) : open_(first.empty || first.tags), wide_(first.wide) {
    for (int i = 0; i < 4; ++i) ascii_[i] = first.ascii[i];
  }
  bool admits(const MatchState& state, It pos) const noexcept {
    if (open_) return true;
    state.skip(pos);
    if (pos == state.end) return false;
    const auto u = static_cast<std::uint16_t>(*pos);
    if (u < 128) return (ascii_[u >> 5] >> (u & 31)) & 1u;
    return wide_;
  }

 private:
  bool open_ = true;
  bool wide_ = true;
  std::uint32_t ascii_[4] = {0, 0, 0, 0};
};

class Matcher {
 public:
  virtual ~Matcher() = default;
  // On a match: true, pos after what was matched, value set.
  virtual bool match(MatchState& state, It& pos, Value& value) const = 0;
  // Whether a value of this matcher can hold an action (rules answer from the last analysis).
  virtual bool mayAct() const { return false; }
  // How its match can begin (rules answer from the last analysis).
  virtual First first() const = 0;
  // Takes in its children's mayAct and first after an analysis of the rules.
  virtual void refresh() {}
};

// A named rule: defined and redefined in place, so matchers that refer to it follow the latest
// definition. An undefined rule fails. A rule entered again at the position where it is already
// active (left recursion) fails there.
class Rule : public Matcher {
 public:
  using Body = boost::function<bool(MatchState&, It&, Value&)>;
  // A built-in, whose matches begin as `first` says.
  void define(Body body, const First& first) {
    body_ = std::move(body);
    matcher_ = nullptr;
    builtIn_ = first;
  }
  void define(const Matcher* matcher);
  bool match(MatchState& state, It& pos, Value& value) const override;
  bool mayAct() const override { return acts_; }
  First first() const override { return first_; }
  // One step of the analysis: nothing known to start with (no action, no match), then what
  // the definition tells from what is known of the other rules; true when that changed.
  void forget() noexcept {
    acts_ = false;
    first_ = matcher_ ? First{} : builtIn_;
  }
  bool analyse() {
    if (!matcher_) return false;
    const bool acts = matcher_->mayAct();
    const First first = matcher_->first();
    if (acts == acts_ && first == first_) return false;
    acts_ = acts;
    first_ = first;
    return true;
  }

 private:
  Body body_;
  const Matcher* matcher_ = nullptr;  // the definition, unless a built-in
  First builtIn_;                     // an undefined rule never matches
  bool acts_ = false;
  First first_;
  // Where the innermost active entry of the rule began, null when it is not active.
  mutable It active_ = nullptr;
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
  // Values go to `arena`, started for the run; without one (or without actions) none is built.
  MatchState prepare(It begin, It end, ValueArena* arena);
  // Runs the start rule from `from` and skips after it; true with the reached position and the
  // value on a match. Throws NestingTooDeep.
  bool run(MatchState& state, It from, It& reached, Value& value);

 private:
  template <class M, class... Args>
  const Matcher* own(Args&&... args);

  // Finds which rules can yield actions (through the rules they refer to) and lets every matcher
  // take that in, so that parts that cannot act are matched without building values.
  void analyse();

  // The text of every action matcher, by its number.
  std::vector<const wchar_t*> actionTexts_;
  std::vector<Value> pending_;
  Rule* start_ = nullptr;
  bool analysed_ = false;
  std::map<std::wstring, std::unique_ptr<Rule>> rules_;
  std::vector<std::unique_ptr<Rule>> unnamed_;
  std::vector<std::unique_ptr<Matcher>> owned_;
  Skipper skipper_;
  TagTable tags_;
};

}  // namespace PEGspace

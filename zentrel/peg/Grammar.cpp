#include "zentrel/peg/Grammar.h"

#include "rulib/platform/CodePage.h"
#include "rulib/platform/Stack.h"

#include <stdexcept>

// GCC 12 misreads the destruction of a temporary text value as freeing the recursive wrapper.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

namespace PEGspace {

namespace {

// Room kept free on the stack below the deepest rule entry.
constexpr std::size_t kStackReserve = 128 * 1024;

const char* stackFloor() {
  const char* base = rulib::platform::stackBase();
  return base ? base + kStackReserve : nullptr;
}

StringValue textOf(It from, It to) { return StringValue{std::wstring(from, to)}; }

// The walk over a value passes over texts inside lists, and a list without actions hands its
// incoming text back unchanged: such elements are not kept. A list of one list or one action
// walks exactly as that element, which therefore stands for it. What the macro sees through
// PEG_EXECUTE and PEG_GETVALUE is the same, with far fewer values made.
bool kept(const PEGValue& v) noexcept { return v.isAction() || (v.isList() && !v.list().empty()); }

// Matches child with values built only when it can act: a value without actions is never kept,
// so nothing is lost by not building it.
bool matchItem(const Matcher* child, bool acts, MatchState& state, It& pos, PEGValue& item) {
  if (acts || !state.values) return child->match(state, pos, item);
  struct Restore {
    MatchState& state;
    ~Restore() { state.values = true; }
  } restore{state};
  state.values = false;
  return child->match(state, pos, item);
}

bool anyActs(const std::vector<const Matcher*>& children) {
  for (const Matcher* c : children)
    if (c->mayAct()) return true;
  return false;
}

// The kept values of one sequence, repetition or option, in order. One alone stands for the whole,
// so the list is made only when a second one comes: most items keep one value or none.
class Kept {
 public:
  void add(PEGValue&& item) {
    if (count_ == 1) list_.push_back(std::move(first_));
    if (count_ == 0) {
      first_ = std::move(item);
    } else {
      list_.push_back(std::move(item));
    }
    ++count_;
  }
  // The value of the whole: the one kept value, or the list of them (empty for none).
  void settle(PEGValue& value) {
    if (count_ == 1) {
      value = std::move(first_);
    } else {
      value = std::move(list_);
    }
  }

 private:
  std::size_t count_ = 0;
  PEGValue first_;
  List list_;
};

// A quoted literal: its code units as one unit; its value is the empty text.
class Literal : public Matcher {
 public:
  explicit Literal(std::wstring text) : text_(std::move(text)) {}
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    It p = pos;
    state.skip(p);
    if (static_cast<std::size_t>(state.end - p) < text_.size()) return false;
    for (wchar_t c : text_) {
      if (*p != c) return false;
      ++p;
    }
    pos = p;
    if (state.values) value = StringValue{};
    return true;
  }

 private:
  std::wstring text_;
};

class Choice : public Matcher {
 public:
  explicit Choice(std::vector<const Matcher*> children) : children_(std::move(children)) {}
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    for (const Matcher* child : children_) {
      It p = pos;
      if (child->match(state, p, value)) {
        pos = p;
        return true;
      }
    }
    return false;
  }
  bool mayAct() const override { return anyActs(children_); }

 private:
  std::vector<const Matcher*> children_;
};

class Sequence : public Matcher {
 public:
  explicit Sequence(std::vector<const Matcher*> children)
      : children_(std::move(children)), acts_(children_.size(), true) {}
  bool mayAct() const override { return anyActs(children_); }
  void refresh() override {
    for (std::size_t i = 0; i < children_.size(); ++i) acts_[i] = children_[i]->mayAct();
  }
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    // Most trials fail at the first item: the list is made only after it matched.
    It p = pos;
    if (!state.values) {
      for (const Matcher* child : children_) {
        if (!child->match(state, p, value)) return false;
      }
      pos = p;
      return true;
    }
    Kept values;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      PEGValue item;
      if (!matchItem(children_[i], acts_[i], state, p, item)) return false;
      if (kept(item)) values.add(std::move(item));
    }
    pos = p;
    values.settle(value);
    return true;
  }

 private:
  std::vector<const Matcher*> children_;
  std::vector<char> acts_;  // per child: whether it can act
};

class Difference : public Matcher {
 public:
  Difference(const Matcher* a, const Matcher* b) : a_(a), b_(b) {}
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    It p = pos;
    PEGValue ignored;
    if (b_->match(state, p, ignored)) return false;
    return a_->match(state, pos, value);
  }
  bool mayAct() const override { return a_->mayAct(); }

 private:
  const Matcher* a_;
  const Matcher* b_;
};

// `*` and `+`: greedy, never giving back. An iteration that consumes nothing ends the
// repetition (it would repeat forever); `+` keeps such a first iteration as its one repetition.
class Repeat : public Matcher {
 public:
  Repeat(const Matcher* a, bool once) : a_(a), once_(once) {}
  bool mayAct() const override { return a_->mayAct(); }
  void refresh() override { acts_ = a_->mayAct(); }
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    Kept values;
    std::size_t count = 0;
    It p = pos;
    for (;;) {
      It q = p;
      PEGValue item;
      if (!matchItem(a_, acts_, state, q, item)) break;
      if (q == p && !(once_ && count == 0)) break;
      if (state.values && kept(item)) values.add(std::move(item));
      ++count;
      p = q;
      if (q == pos) break;  // an empty first iteration of `+`
    }
    if (once_ && count == 0) return false;
    pos = p;
    if (state.values) values.settle(value);
    return true;
  }

 private:
  const Matcher* a_;
  bool once_;
  bool acts_ = true;
};

class Optional : public Matcher {
 public:
  explicit Optional(const Matcher* a) : a_(a) {}
  bool mayAct() const override { return a_->mayAct(); }
  void refresh() override { acts_ = a_->mayAct(); }
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    Kept values;
    It p = pos;
    PEGValue item;
    if (matchItem(a_, acts_, state, p, item)) {
      if (state.values && kept(item)) values.add(std::move(item));
      pos = p;
    }
    if (state.values) values.settle(value);
    return true;
  }

 private:
  const Matcher* a_;
  bool acts_ = true;
};

class AndPredicate : public Matcher {
 public:
  explicit AndPredicate(const Matcher* a) : a_(a) {}
  bool mayAct() const override { return a_->mayAct(); }
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    It p = pos;
    PEGValue item;
    if (!a_->match(state, p, item)) return false;
    if (state.values) {
      Kept values;
      if (kept(item)) values.add(std::move(item));
      values.settle(value);
    }
    return true;
  }

 private:
  const Matcher* a_;
};

class NotPredicate : public Matcher {
 public:
  explicit NotPredicate(const Matcher* a) : a_(a) {}
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    It p = pos;
    PEGValue ignored;
    if (a_->match(state, p, ignored)) return false;
    if (state.values) value = List{};
    return true;
  }

 private:
  const Matcher* a_;
};

class Acted : public Matcher {
 public:
  Acted(const Matcher* p, std::wstring text) : p_(p), text_(std::move(text)) {}
  bool mayAct() const override { return true; }
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    auto operand = std::allocate_shared<PEGValue>(PoolAllocator<PEGValue>());
    if (!p_->match(state, pos, *operand)) return false;
    value = Action{text_.c_str(), std::move(operand)};
    return true;
  }

 private:
  const Matcher* p_;
  std::wstring text_;
};

// Records where its expression matched: begin after the skip before it, end after the skip
// that follows it. Records stay when a later failure abandons the match.
class Tag : public Matcher {
 public:
  Tag(std::wstring name, const Matcher* e) : name_(std::move(name)), e_(e) {}
  bool mayAct() const override { return e_->mayAct(); }
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    It p = pos;
    state.skip(p);
    const It begin = p;
    if (!e_->match(state, p, value)) return false;
    state.skip(p);
    (*state.tags)[name_] = {state.offset(begin), state.offset(p)};
    pos = p;
    return true;
  }

 private:
  std::wstring name_;
  const Matcher* e_;
};

// `.`, `.+`, `.*`.
class Any : public Matcher {
 public:
  explicit Any(wchar_t code) : code_(code) {}
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    It p = pos;
    state.skip(p);
    const It from = p;
    if (code_ == op::kAny) {
      if (p == state.end) return false;
      ++p;
    } else {
      if (code_ == op::kAnyPlus && p == state.end) return false;
      p = state.end;
    }
    if (state.values) value = textOf(from, p);
    pos = p;
    return true;
  }

 private:
  wchar_t code_;
};

// The class forms: one, one or more, or zero or more characters in (or not in) a set.
class Class : public Matcher {
 public:
  Class(const std::wstring& body, bool negated, int least, bool many)
      : set_(body), negated_(negated), least_(least), many_(many) {}
  bool match(MatchState& state, It& pos, PEGValue& value) const override {
    It p = pos;
    state.skip(p);
    const It from = p;
    while (p != state.end && set_.contains(*p) != negated_) {
      ++p;
      if (!many_) break;
    }
    if (p - from < least_) return false;
    if (state.values) value = textOf(from, p);
    pos = p;
    return true;
  }

 private:
  CharSet set_;
  bool negated_;
  int least_;
  bool many_;
};

bool matchStart(MatchState& state, It& pos, PEGValue& value) {
  It p = pos;
  state.skip(p);
  if (p != state.begin) return false;
  pos = p;
  if (state.values) value = List{};
  return true;
}

bool matchEnd(MatchState& state, It& pos, PEGValue& value) {
  It p = pos;
  state.skip(p);
  if (p != state.end) return false;
  pos = p;
  if (state.values) value = List{};
  return true;
}

// "..." with \" and \\ as escapes, no skipping inside.
bool matchQuotedString(MatchState& state, It& pos, PEGValue& value) {
  It p = pos;
  state.skip(p);
  if (p == state.end || *p != L'"') return false;
  ++p;
  std::wstring text;
  for (;;) {
    if (p == state.end) return false;
    const wchar_t c = *p;
    if (c == L'"') break;
    if (c == L'\\' && p + 1 != state.end && (p[1] == L'"' || p[1] == L'\\')) {
      if (state.values) text += p[1];
      p += 2;
    } else {
      if (state.values) text += c;
      ++p;
    }
  }
  pos = p + 1;
  if (state.values) value = StringValue{std::move(text)};
  return true;
}

std::string narrowCode(wchar_t code) {
  char buffer[8] = {};
  const int n = rulib::platform::fromWide(rulib::platform::kAnsiCodePage, &code, 1, buffer, sizeof buffer - 1, nullptr);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

void Rule::define(const Matcher* matcher) {
  define([matcher](MatchState& state, It& pos, PEGValue& value) { return matcher->match(state, pos, value); });
  matcher_ = matcher;
}

bool Rule::match(MatchState& state, It& pos, PEGValue& value) const {
  if (!body_) return false;
  // Positions along the active entries only grow, so a re-entry at the same position shows
  // in the innermost one.
  if (!active_.empty() && active_.back() == pos) return false;
  char here = 0;
  if (state.stackFloor && &here < state.stackFloor) throw NestingTooDeep();
  active_.push_back(pos);
  struct Leave {
    std::vector<It>& active;
    ~Leave() { active.pop_back(); }
  } leave{active_};
  return body_(state, pos, value);
}

Grammar::Grammar(const std::wstring& base) {
  start_ = &rule(base);
  // The built-ins take their names over, also from a start rule named like one of them; that
  // start rule then stays without a name.
  auto builtIn = [this](const wchar_t* name, Rule::Body body) {
    auto& slot = rules_[name];
    if (slot) unnamed_.push_back(std::move(slot));
    slot = std::make_unique<Rule>();
    slot->define(std::move(body));
  };
  builtIn(L"start", &matchStart);
  builtIn(L"end", &matchEnd);
  builtIn(L"quoted_string", &matchQuotedString);
}

Rule& Grammar::rule(const std::wstring& name) {
  auto& slot = rules_[name];
  if (!slot) slot = std::make_unique<Rule>();
  return *slot;
}

template <class M, class... Args>
const Matcher* Grammar::own(Args&&... args) {
  owned_.push_back(std::make_unique<M>(std::forward<Args>(args)...));
  return owned_.back().get();
}

const Matcher* Grammar::PEGNodeToRule(const PEGNode& node) {
  if (const auto* ref = boost::get<PEGRule>(&node)) return &rule(ref->text);
  if (const auto* text = boost::get<StringValue>(&node)) return own<Literal>(text->text);
  const PEGOperator& op = boost::get<PEGOperator>(node);
  const auto& c = op.children;
  auto child = [&](std::size_t i) { return PEGNodeToRule(c.at(i)); };
  auto body = [&]() -> const std::wstring& { return boost::get<StringValue>(c.at(0)).text; };
  switch (op.code) {
    case op::kChoice:
    case op::kSequence: {
      if (c.size() == 1) return child(0);
      std::vector<const Matcher*> children;
      for (std::size_t i = 0; i < c.size(); ++i) children.push_back(child(i));
      if (op.code == op::kChoice) return own<Choice>(std::move(children));
      return own<Sequence>(std::move(children));
    }
    case op::kDifference: {
      const Matcher* a = child(0);
      return own<Difference>(a, child(1));
    }
    case op::kOptional: return own<Optional>(child(0));
    case op::kPlus: return own<Repeat>(child(0), true);
    case op::kStar: return own<Repeat>(child(0), false);
    case op::kAnd: return own<AndPredicate>(child(0));
    case op::kNot: return own<NotPredicate>(child(0));
    case op::kAction:
      hasActions_ = true;
      return own<Acted>(child(0), boost::get<PEGRule>(c.at(1)).text);
    case op::kTag: return own<Tag>(boost::get<PEGRule>(c.at(0)).text, child(1));
    case op::kAny:
    case op::kAnyPlus:
    case op::kAnyStar: return own<Any>(op.code);
    case op::kClass: return own<Class>(body(), false, 1, false);
    case op::kNegClass: return own<Class>(body(), true, 1, false);
    case op::kClassPlus: return own<Class>(body(), false, 1, true);
    case op::kClassStar: return own<Class>(body(), false, 0, true);
    case op::kNegClassPlus: return own<Class>(body(), true, 1, true);
    case op::kNegClassStar: return own<Class>(body(), true, 0, true);
    default:
      throw std::runtime_error("unknown operator " + narrowCode(op.code) + "is found in PEGNodeToRule (it's a bug)");
  }
}

void Grammar::analyse() {
  std::vector<Rule*> all;
  for (auto& named : rules_) all.push_back(named.second.get());
  for (auto& rule : unnamed_) all.push_back(rule.get());
  for (Rule* rule : all) rule->forget();
  // A rule can act once its definition can, which may go through other rules: repeat until
  // nothing changes (each round turns at least one rule on).
  for (bool changed = true; changed;) {
    changed = false;
    for (Rule* rule : all) changed = rule->analyse() || changed;
  }
  for (auto& matcher : owned_) matcher->refresh();
  analysed_ = true;
}

MatchState Grammar::prepare(It begin, It end) {
  if (!analysed_) analyse();
  MatchState state;
  state.begin = begin;
  state.end = end;
  state.skipper = &skipper_;
  state.tags = &tags_;
  state.stackFloor = stackFloor();
  state.values = hasActions_;
  return state;
}

bool Grammar::run(MatchState& state, It from, It& reached, PEGValue& value) {
  It pos = from;
  if (!start_->match(state, pos, value)) return false;
  state.skip(pos);
  reached = pos;
  return true;
}

}  // namespace PEGspace

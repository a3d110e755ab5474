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

inline Value textOf(MatchState& state, It from, It to) {
  return state.arena->text(static_cast<std::size_t>(from - state.begin), static_cast<std::size_t>(to - from));
}

// The walk over a value passes over texts inside lists, and a list without actions hands its
// incoming text back unchanged: such elements are not kept. A list of one list or one action
// walks exactly as that element, which therefore stands for it. What the macro sees through
// PEG_EXECUTE and PEG_GETVALUE is the same, with far fewer values made.
bool kept(Value v) noexcept { return v != kEmptyList && kindOf(v) != kind::kText; }

// Matches child with values built only when it can act: a value without actions is never kept,
// so nothing is lost by not building it.
bool matchItem(const Matcher* child, bool acts, MatchState& state, It& pos, Value& item) {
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

// A matcher that consumes nothing: it begins no character itself.
First consumesNothing(const Matcher* child) {
  First f;
  f.empty = true;
  f.tags = child->first().tags;
  return f;
}

// The kept values of one sequence, repetition or option, in order. One alone stands for the whole,
// so the list is made only when a second one comes: most items keep one value or none. The
// values wait on the run's pending stack, above those of the enclosing matchers, until the list
// is made; they leave it with this object.
class Kept {
 public:
  // Only while values are built.
  explicit Kept(MatchState& state) : pending_(state.pending) {}
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  ~Kept() {
    if (count_ > 1) pending_->resize(base_);
  }
  void add(Value item) {
    if (count_ == 0) {
      first_ = item;
    } else {
      // What the matchers in between pushed they have taken off again.
      if (count_ == 1) {
        base_ = pending_->size();
        pending_->push_back(first_);
      }
      pending_->push_back(item);
    }
    ++count_;
  }
  // The value of the whole: the one kept value, or the list of them (empty for none).
  Value settle(ValueArena& arena) {
    if (count_ <= 1) return first_;
    return arena.list(pending_->data() + base_, count_);
  }

 private:
  std::vector<Value>* pending_;
  std::size_t base_ = 0;
  std::size_t count_ = 0;
  Value first_ = kEmptyList;
};

// Drops the values made by a match that is abandoned.
class Attempt {
 public:
  explicit Attempt(MatchState& state) : arena_(state.values ? state.arena : nullptr) {
    if (arena_) mark_ = arena_->mark();
  }
  void abandon() noexcept {
    if (arena_) arena_->rewind(mark_);
  }

 private:
  ValueArena* arena_;
  ValueArena::Mark mark_{};
};

// A quoted literal: its code units as one unit; its value is the empty text.
class Literal : public Matcher {
 public:
  explicit Literal(std::wstring text) : text_(std::move(text)) {}
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    state.skip(p);
    if (static_cast<std::size_t>(state.end - p) < text_.size()) return false;
    for (wchar_t c : text_) {
      if (*p != c) return false;
      ++p;
    }
    pos = p;
    value = kEmptyText;
    return true;
  }
  First first() const override {
    First f;
    if (text_.empty()) {
      f.empty = true;
    } else {
      f.add(static_cast<std::uint16_t>(text_[0]));
    }
    return f;
  }
  const std::wstring& text() const noexcept { return text_; }

 private:
  std::wstring text_;
};

// A choice among literals of one character each, such as «'+' | '-'»: one test instead of one
// trial per literal, with the same match and value.
class OneOf : public Matcher {
 public:
  explicit OneOf(const std::wstring& chars) : set_(CharSet::of(chars)) {}
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    state.skip(p);
    if (p == state.end || !set_.contains(*p)) return false;
    pos = p + 1;
    value = kEmptyText;
    return true;
  }
  First first() const override {
    First f;
    for (std::uint16_t u = 0; u < 128; ++u) {
      if (set_.contains(static_cast<wchar_t>(u))) f.add(u);
    }
    f.wide = set_.hasWide();
    return f;
  }

 private:
  CharSet set_;
};

// The characters of a choice whose alternatives are all literals of one character, or nothing.
bool singleCharacters(const std::vector<const Matcher*>& children, std::wstring& chars) {
  for (const Matcher* c : children) {
    const auto* literal = dynamic_cast<const Literal*>(c);
    if (!literal || literal->text().size() != 1) return false;
    chars += literal->text()[0];
  }
  return true;
}

class Choice : public Matcher {
 public:
  explicit Choice(std::vector<const Matcher*> children)
      : children_(std::move(children)), guards_(children_.size()) {}
  First first() const override {
    First f;
    for (const Matcher* c : children_) {
      const First g = c->first();
      f.join(g);
      f.empty = f.empty || g.empty;
    }
    return f;
  }
  void refresh() override {
    for (std::size_t i = 0; i < children_.size(); ++i) guards_[i] = Guard(children_[i]->first());
  }
  bool match(MatchState& state, It& pos, Value& value) const override {
    for (std::size_t i = 0; i < children_.size(); ++i) {
      if (!guards_[i].admits(state, pos)) continue;
      const Matcher* child = children_[i];
      It p = pos;
      Attempt attempt(state);
      if (child->match(state, p, value)) {
        pos = p;
        return true;
      }
      attempt.abandon();
    }
    return false;
  }
  bool mayAct() const override { return anyActs(children_); }

 private:
  std::vector<const Matcher*> children_;
  std::vector<Guard> guards_;
};

class Sequence : public Matcher {
 public:
  explicit Sequence(std::vector<const Matcher*> children)
      : children_(std::move(children)), acts_(children_.size(), true) {}
  bool mayAct() const override { return anyActs(children_); }
  // Begins as its first item, and as the next while the ones before can consume nothing.
  First first() const override {
    First f;
    f.empty = true;
    for (const Matcher* c : children_) {
      const First g = c->first();
      if (f.empty) {
        f.join(g);
        f.empty = g.empty;
      } else {
        f.tags = f.tags || g.tags;
      }
    }
    return f;
  }
  void refresh() override {
    for (std::size_t i = 0; i < children_.size(); ++i) acts_[i] = children_[i]->mayAct();
  }
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    if (!state.values) {
      for (const Matcher* child : children_) {
        if (!child->match(state, p, value)) return false;
      }
      pos = p;
      return true;
    }
    Kept values(state);
    for (std::size_t i = 0; i < children_.size(); ++i) {
      Value item = kEmptyList;
      if (!matchItem(children_[i], acts_[i], state, p, item)) return false;
      if (kept(item)) values.add(item);
    }
    pos = p;
    value = values.settle(*state.arena);
    return true;
  }

 private:
  std::vector<const Matcher*> children_;
  std::vector<char> acts_;  // per child: whether it can act
};

class Difference : public Matcher {
 public:
  Difference(const Matcher* a, const Matcher* b) : a_(a), b_(b) {}
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    Value ignored = kEmptyList;
    if (matchItem(b_, false, state, p, ignored)) return false;
    return a_->match(state, pos, value);
  }
  bool mayAct() const override { return a_->mayAct(); }
  First first() const override {
    First f = a_->first();
    f.tags = f.tags || b_->first().tags;
    return f;
  }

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
  First first() const override {
    First f = a_->first();
    if (!once_) f.empty = true;
    return f;
  }
  void refresh() override {
    acts_ = a_->mayAct();
    guard_ = Guard(a_->first());
  }
  bool match(MatchState& state, It& pos, Value& value) const override {
    Kept values(state);
    std::size_t count = 0;
    It p = pos;
    for (;;) {
      It q = p;
      if (!guard_.admits(state, p)) break;
      Value item = kEmptyList;
      Attempt attempt(state);
      if (!matchItem(a_, acts_, state, q, item) || (q == p && !(once_ && count == 0))) {
        attempt.abandon();
        break;
      }
      if (state.values && kept(item)) values.add(item);
      ++count;
      p = q;
      if (q == pos) break;  // an empty first iteration of `+`
    }
    if (once_ && count == 0) return false;
    pos = p;
    if (state.values) value = values.settle(*state.arena);
    return true;
  }

 private:
  const Matcher* a_;
  bool once_;
  bool acts_ = true;
  Guard guard_;
};

class Optional : public Matcher {
 public:
  explicit Optional(const Matcher* a) : a_(a) {}
  bool mayAct() const override { return a_->mayAct(); }
  First first() const override {
    First f = a_->first();
    f.empty = true;
    return f;
  }
  void refresh() override {
    acts_ = a_->mayAct();
    guard_ = Guard(a_->first());
  }
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    Value item = kEmptyList;
    Attempt attempt(state);
    if (guard_.admits(state, pos) && matchItem(a_, acts_, state, p, item)) {
      pos = p;
    } else {
      attempt.abandon();
      item = kEmptyList;
    }
    // The list of zero or one value: a kept value stands for it, and an empty one is not kept.
    if (state.values) value = kept(item) ? item : kEmptyList;
    return true;
  }

 private:
  const Matcher* a_;
  bool acts_ = true;
  Guard guard_;
};

class AndPredicate : public Matcher {
 public:
  explicit AndPredicate(const Matcher* a) : a_(a) {}
  bool mayAct() const override { return a_->mayAct(); }
  First first() const override { return consumesNothing(a_); }
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    Value item = kEmptyList;
    Attempt attempt(state);
    if (!a_->match(state, p, item)) {
      attempt.abandon();
      return false;
    }
    if (state.values) value = kept(item) ? item : kEmptyList;
    return true;
  }

 private:
  const Matcher* a_;
};

class NotPredicate : public Matcher {
 public:
  explicit NotPredicate(const Matcher* a) : a_(a) {}
  First first() const override { return consumesNothing(a_); }
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    Value ignored = kEmptyList;
    if (matchItem(a_, false, state, p, ignored)) return false;
    value = kEmptyList;
    return true;
  }

 private:
  const Matcher* a_;
};

// An action: its value refers to the operand's value and to its text by the matcher's number.
class Acted : public Matcher {
 public:
  Acted(const Matcher* p, std::wstring text, std::size_t number) : p_(p), text_(std::move(text)), number_(number) {}
  const wchar_t* text() const noexcept { return text_.c_str(); }
  bool mayAct() const override { return true; }
  First first() const override { return p_->first(); }
  bool match(MatchState& state, It& pos, Value& value) const override {
    Value operand = kEmptyList;
    if (!p_->match(state, pos, operand)) return false;
    if (state.values) value = state.arena->action(number_, operand);
    return true;
  }

 private:
  const Matcher* p_;
  std::wstring text_;
  std::size_t number_;
};

// Records where its expression matched: begin after the skip before it, end after the skip
// that follows it. Records stay when a later failure abandons the match.
class Tag : public Matcher {
 public:
  Tag(std::wstring name, const Matcher* e) : name_(std::move(name)), e_(e) {}
  bool mayAct() const override { return e_->mayAct(); }
  First first() const override {
    First f = e_->first();
    f.tags = true;
    return f;
  }
  bool match(MatchState& state, It& pos, Value& value) const override {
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
  First first() const override {
    First f;
    f.addAll();
    f.empty = code_ == op::kAnyStar;
    return f;
  }
  bool match(MatchState& state, It& pos, Value& value) const override {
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
    if (state.values) value = textOf(state, from, p);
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
  First first() const override {
    First f;
    f.empty = least_ == 0;
    for (std::uint16_t u = 0; u < 128; ++u) {
      if (set_.contains(static_cast<wchar_t>(u)) != negated_) f.add(u);
    }
    f.wide = negated_ || set_.hasWide();
    return f;
  }
  bool match(MatchState& state, It& pos, Value& value) const override {
    It p = pos;
    state.skip(p);
    const It from = p;
    while (p != state.end && set_.contains(*p) != negated_) {
      ++p;
      if (!many_) break;
    }
    if (p - from < least_) return false;
    if (state.values) value = textOf(state, from, p);
    pos = p;
    return true;
  }

 private:
  CharSet set_;
  bool negated_;
  int least_;
  bool many_;
};

bool matchStart(MatchState& state, It& pos, Value& value) {
  It p = pos;
  state.skip(p);
  if (p != state.begin) return false;
  pos = p;
  value = kEmptyList;
  return true;
}

bool matchEnd(MatchState& state, It& pos, Value& value) {
  It p = pos;
  state.skip(p);
  if (p != state.end) return false;
  pos = p;
  value = kEmptyList;
  return true;
}

// "..." with \" and \\ as escapes, no skipping inside.
bool matchQuotedString(MatchState& state, It& pos, Value& value) {
  It p = pos;
  state.skip(p);
  if (p == state.end || *p != L'"') return false;
  ++p;
  const It from = p;
  bool escaped = false;
  for (;;) {
    if (p == state.end) return false;
    const wchar_t c = *p;
    if (c == L'"') break;
    if (c == L'\\' && p + 1 != state.end && (p[1] == L'"' || p[1] == L'\\')) {
      escaped = true;
      p += 2;
    } else {
      ++p;
    }
  }
  pos = p + 1;
  if (!state.values) return true;
  if (!escaped) {
    value = textOf(state, from, p);
    return true;
  }
  // The contents unescaped are not in the input as they are.
  std::wstring text;
  for (It q = from; q != p; ++q) {
    if (*q == L'\\' && (q[1] == L'"' || q[1] == L'\\')) ++q;
    text += *q;
  }
  value = state.arena->ownText(text.data(), text.size());
  return true;
}

std::string narrowCode(wchar_t code) {
  char buffer[8] = {};
  const int n = rulib::platform::fromWide(rulib::platform::kAnsiCodePage, &code, 1, buffer, sizeof buffer - 1, nullptr);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

void Rule::define(const Matcher* matcher) {
  define([matcher](MatchState& state, It& pos, Value& value) { return matcher->match(state, pos, value); }, First{});
  matcher_ = matcher;
}

bool Rule::match(MatchState& state, It& pos, Value& value) const {
  if (!matcher_ && !body_) return false;
  // Positions along the active entries only grow, so a re-entry at the same position shows
  // in the innermost one.
  if (active_ == pos) return false;
  char here = 0;
  if (state.stackFloor && &here < state.stackFloor) throw NestingTooDeep();
  struct Leave {
    It& active;
    It outer;
    ~Leave() { active = outer; }
  } leave{active_, active_};
  active_ = pos;
  return matcher_ ? matcher_->match(state, pos, value) : body_(state, pos, value);
}

Grammar::Grammar(const std::wstring& base) {
  start_ = &rule(base);
  // The built-ins take their names over, also from a start rule named like one of them; that
  // start rule then stays without a name.
  auto builtIn = [this](const wchar_t* name, Rule::Body body, const First& first) {
    auto& slot = rules_[name];
    if (slot) unnamed_.push_back(std::move(slot));
    slot = std::make_unique<Rule>();
    slot->define(std::move(body), first);
  };
  First anchor;  // consumes nothing
  anchor.empty = true;
  First quote;
  quote.add(L'"');
  builtIn(L"start", &matchStart, anchor);
  builtIn(L"end", &matchEnd, anchor);
  builtIn(L"quoted_string", &matchQuotedString, quote);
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
      std::wstring chars;
      if (op.code == op::kChoice && singleCharacters(children, chars)) return own<OneOf>(chars);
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
    case op::kAction: {
      const Matcher* operand = child(0);
      actionTexts_.reserve(actionTexts_.size() + 1);
      const auto* acted = static_cast<const Acted*>(
          own<Acted>(operand, boost::get<PEGRule>(c.at(1)).text, actionTexts_.size()));
      actionTexts_.push_back(acted->text());
      return acted;
    }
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
  // What a rule can do (act, begin with) is what its definition can, which may go through other
  // rules: repeat until nothing changes (each round adds to what some rule can).
  for (bool changed = true; changed;) {
    changed = false;
    for (Rule* rule : all) changed = rule->analyse() || changed;
  }
  for (auto& matcher : owned_) matcher->refresh();
  analysed_ = true;
}

MatchState Grammar::prepare(It begin, It end, ValueArena* arena) {
  if (!analysed_) analyse();
  MatchState state;
  state.begin = begin;
  state.end = end;
  state.skipper = &skipper_;
  state.tags = &tags_;
  state.stackFloor = stackFloor();
  state.values = arena && !actionTexts_.empty();
  if (state.values) {
    arena->start(static_cast<std::size_t>(end - begin), actionTexts_);
    pending_.clear();
    state.arena = arena;
    state.pending = &pending_;
  }
  return state;
}

bool Grammar::run(MatchState& state, It from, It& reached, Value& value) {
  It pos = from;
  if (!start_->match(state, pos, value)) return false;
  state.skip(pos);
  reached = pos;
  return true;
}

}  // namespace PEGspace

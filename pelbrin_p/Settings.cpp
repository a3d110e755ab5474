/*
 * Moves the settings between a ProfileReader or ProfileWriter and the in-memory lists of commands
 * and menus. load reads the counts from Program, takes the numbered sections found below them and
 * ends with check. write stores the lists back numbered densely from 0. problem finds repeated
 * titles and menu items that name no command. The helpers keep edits within those rules and within
 * what the reader returns unchanged.
 */
#include "pelbrin_p/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <set>
#include <unordered_set>

#include "rulib/text/Mbcs.h"

namespace pelbrin {

namespace {

const char kProgram[] = "Program";

// Declared ahead because presentIndices uses it.
char asciiLower(char c);

std::string numbered(const char* word, int i) { return word + std::to_string(i); }

// Indices i in [0, count) for which a section word<i> exists, ascending. Sections that do not
// exist read as empty titles and are skipped anyway; this keeps a huge count from looping.
std::vector<int> presentIndices(const std::vector<std::string>& sections, const char* word, int count) {
  // A name must match the word without regard to ASCII case, followed by 1 to 10 decimal digits
  // without a leading zero. Example: Command0, COMMAND2, Command02 and Command9 with count 3 give
  // 0 and 2, and the set drops repeats and sorts.
  std::set<int> found;
  const std::size_t n = std::char_traits<char>::length(word);
  for (const std::string& s : sections) {
    if (s.size() <= n || s.size() > n + 10) continue;
    if (!std::equal(word, word + n, s.begin(), [](char a, char b) { return asciiLower(a) == asciiLower(b); })) continue;
    const std::string digits = s.substr(n);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (digits.size() > 1 && digits[0] == '0') continue;  // not how an index is written
    const long long i = std::atoll(digits.c_str());
    // Ten digits fit in a long long, and an index below count fits in int. A negative count finds
    // nothing.
    if (i < count) found.insert(static_cast<int>(i));
  }
  return {found.begin(), found.end()};
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool Settings::load(ProfileReader& profile) {
  commands_.clear();
  menus_.clear();
  const std::vector<std::string> sections = profile.sectionNames();

  const int n = profile.number(kProgram, "CommandNum");
  for (int i : presentIndices(sections, "Command", n)) {
    const std::string section = numbered("Command", i);
    CommandData c;
    c.Title = profile.text(section, "Title");
    // Indices without a section or with an empty title are dropped, so the commands close up in
    // file order.
    if (c.Title.empty()) continue;
    c.ExecType = profile.text(section, "ExecType");
    c.Program = profile.text(section, "Program");
    c.Argument = profile.text(section, "Argument");
    c.Dir = profile.text(section, "Dir");
    c.Macro = profile.text(section, "Macro");
    c.Set = profile.text(section, "Set");
    commands_.push_back(std::move(c));
  }

  const int m = profile.number(kProgram, "MenuNum");
  for (int i : presentIndices(sections, "Menu", m)) {
    const std::string section = numbered("Menu", i);
    MenuData menu;
    menu.Title = profile.text(section, "Title");
    if (menu.Title.empty()) continue;
    const int k = profile.number(section, "CommandNum");
    for (int j = 0; j < k; ++j) {
      MenuItemData item;
      item.Command = profile.text(section, numbered("Command", j));
      item.CommandArg = profile.text(section, numbered("CommandArg", j));
      const bool runsNothing = item.Command.empty();
      menu.items.push_back(std::move(item));
      // An item without a command fails the check here; the items after it cannot matter,
      // and a count of 2147483647 must not be read item by item.
      if (runsNothing) break;
    }
    menus_.push_back(std::move(menu));
  }
  // The lists stay filled even when check fails.
  return check();
}

// Checks run in a fixed order and return the first hit: repeated command titles, then repeated
// menu titles, then items naming no command. Titles compare exactly, case included, and the
// indices in the message start at 0.
std::string Settings::problem() const {
  {
    std::unordered_set<std::string> seen;
    for (const CommandData& c : commands_)
      if (!seen.insert(c.Title).second) return "Command達の中に重複があります．";
  }
  {
    std::unordered_set<std::string> seen;
    for (const MenuData& m : menus_)
      if (!seen.insert(m.Title).second) return "Menu達の中に重複があります．";
  }
  std::unordered_set<std::string> titles;
  for (const CommandData& c : commands_) titles.insert(c.Title);
  for (std::size_t i = 0; i < menus_.size(); ++i) {
    const auto& items = menus_[i].items;
    for (std::size_t j = 0; j < items.size(); ++j)
      if (!titles.count(items[j].Command))
        return std::to_string(i) + "番目のメニューの" + std::to_string(j) + "番目のCommandが見つかりません．";
  }
  return {};
}

bool Settings::check() const {
  const std::string message = problem();
  if (message.empty()) return true;
  if (reporter_) reporter_(message);
  return false;
}

// Stops at the first failed write. Sections beyond the new counts, and item keys beyond a menu's
// new CommandNum, stay in the file, but load ignores them because it reads only below the counts.
bool Settings::write(ProfileWriter& profile) const {
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    const CommandData& c = commands_[i];
    const std::string section = numbered("Command", static_cast<int>(i));
    const std::pair<const char*, const std::string*> keys[] = {
        {"Title", &c.Title}, {"ExecType", &c.ExecType}, {"Program", &c.Program}, {"Argument", &c.Argument},
        {"Dir", &c.Dir},     {"Macro", &c.Macro},       {"Set", &c.Set}};
    for (const auto& [key, value] : keys)
      if (!profile.write(section, key, quoteValue(*value))) return false;
  }
  if (!profile.write(kProgram, "CommandNum", std::to_string(commands_.size()))) return false;
  for (std::size_t i = 0; i < menus_.size(); ++i) {
    const MenuData& m = menus_[i];
    const std::string section = numbered("Menu", static_cast<int>(i));
    if (!profile.write(section, "Title", quoteValue(m.Title))) return false;
    for (std::size_t j = 0; j < m.items.size(); ++j) {
      if (!profile.write(section, numbered("Command", static_cast<int>(j)), quoteValue(m.items[j].Command)) ||
          !profile.write(section, numbered("CommandArg", static_cast<int>(j)), quoteValue(m.items[j].CommandArg)))
        return false;
    }
    if (!profile.write(section, "CommandNum", std::to_string(m.items.size()))) return false;
  }
  return profile.write(kProgram, "MenuNum", std::to_string(menus_.size()));
}

// i must be a valid index, since unlike the inserts it is not clamped.
void Settings::removeCommand(int i) { commands_.erase(commands_.begin() + i); }

void Settings::insertCommand(int i, const CommandData& c) {
  // The position is clamped: with 2 commands, 5 inserts at the end and -1 at the front.
  commands_.insert(commands_.begin() + std::clamp(i, 0, commandCount()), c);
}

void Settings::removeMenu(int i) { menus_.erase(menus_.begin() + i); }

void Settings::insertMenu(int i, const MenuData& m) {
  menus_.insert(menus_.begin() + std::clamp(i, 0, menuCount()), m);
}

bool Settings::commandTitleExists(const std::string& title) const {
  return std::any_of(commands_.begin(), commands_.end(), [&](const CommandData& c) { return c.Title == title; });
}

bool Settings::menuTitleExists(const std::string& title) const {
  return std::any_of(menus_.begin(), menus_.end(), [&](const MenuData& m) { return m.Title == title; });
}

bool Settings::commandUsed(const std::string& title) const {
  for (const MenuData& m : menus_)
    for (const MenuItemData& item : m.items)
      if (item.Command == title) return true;
  return false;
}

void Settings::renameCommandInMenus(const std::string& from, const std::string& to) {
  // Keeps menu items pointing at a renamed command, which problem would otherwise report as not
  // found.
  for (MenuData& m : menus_)
    for (MenuItemData& item : m.items)
      if (item.Command == from) item.Command = to;
}

std::string quoteValue(const std::string& value) {
  if (value.empty()) return value;
  const char first = value.front();
  const char last = value.back();
  const bool enclosed = (first == '"' || first == '\'') && last == first;
  // Quotes are added only where the reader would strip something. "\"a\"" is written as
  // "\"\"a\"\"" and reads back as "\"a\"", and " a" is written as "\" a\"".
  if (enclosed || isProfileBlank(first) || isProfileBlank(last)) return '"' + value + '"';
  return value;
}

// The length 3 keeps the NUL in the set, where a plain C string would end before it.
bool storableValue(const std::string& value) { return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

std::string copyTitle(const std::string& title, const std::function<bool(const std::string&)>& taken) {
  const std::string base = title + "_コピー";
  if (!taken(base)) return base;
  // Tries (2), (3) and on until taken says no, so taken must become false for some number.
  for (int n = 2;; ++n) {
    std::string candidate = base + "(" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

std::string titleProblem(const std::string& title, const std::string& current,
                         const std::function<bool(const std::string&)>& exists) {
  // Only the ASCII space is refused, checked one character at a time. An empty title passes the
  // loop and gets its own message. A title equal to current skips the exists check, so an edit may
  // keep its own title.
  for (std::size_t i = 0; i < title.size(); i = rulib::mbcs::nextChar(title.data(), title.size(), i))
    if (title[i] == ' ') return "タイトルに空白を使わないでください．";
  if (title.empty()) return "タイトルが入力されていません．";
  if (title != current && exists(title)) return "すでに使われているタイトルです．";
  return {};
}

std::string itemDisplayText(const MenuItemData& item) {
  if (item.CommandArg.empty()) return item.Command;
  return item.Command + " （" + item.CommandArg + "）";
}

}  // namespace pelbrin

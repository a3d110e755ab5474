// The settings of commands and menus that the editor's macros run, and their profile file.
// Window-free: the file goes through the Profile interface, problems through a Reporter.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelbrin {

struct CommandData {
  std::string Title;
  std::string ExecType;  // "compile", "run" or "execmacro"
  std::string Program;
  std::string Argument;
  std::string Dir;
  std::string Macro;
  std::string Set;
};

struct MenuItemData {
  std::string Command;  // the Title of the command the item runs
  std::string CommandArg;
};

struct MenuData {
  std::string Title;
  std::vector<MenuItemData> items;
};

// A profile (INI) file: section and key names match without regard to case; a missing key reads
// as "" or 0; one enclosing pair of quotes is removed from a value on reading.
class ProfileReader {
 public:
  virtual ~ProfileReader() = default;
  virtual std::string text(const std::string& section, const std::string& key) = 0;
  virtual int number(const std::string& section, const std::string& key) = 0;
  // The names of all sections of the file.
  virtual std::vector<std::string> sectionNames() = 0;
};

class ProfileWriter {
 public:
  virtual ~ProfileWriter() = default;
  // Replaces one key's value (the value as it is to be stored, quoting included).
  virtual bool write(const std::string& section, const std::string& key, const std::string& value) = 0;
};

// The outcome of a save: the system's error code and what failed when it did not succeed.
struct SaveResult {
  bool ok = true;
  unsigned long error = 0;  // Win32 error code, 0 when the failure has no system code
  std::string reason;       // set when the failure has no system code
};

class Settings {
 public:
  using Reporter = std::function<void(const std::string& message)>;

  // Problems found by check() are passed to the reporter (none set: they are only returned).
  void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }

  // Replaces both lists from the file, then checks them.
  bool load(const std::string& path);
  bool load(ProfileReader& profile);
  // Writes both lists into the file as it is now (its other sections and keys stay) through a
  // copy that replaces it only once complete; on failure the file stays as it was.
  SaveResult save(const std::string& path) const;
  // Writes every key; false at the first key that could not be written.
  bool write(ProfileWriter& profile) const;
  // The first problem, reported; true when there is none.
  bool check() const;
  // The first problem's message, or "" when the lists are consistent.
  std::string problem() const;

  int commandCount() const { return static_cast<int>(commands_.size()); }
  CommandData command(int i) const { return commands_.at(i); }
  void addCommand(const CommandData& c) { commands_.push_back(c); }
  void removeCommand(int i);
  void insertCommand(int i, const CommandData& c);

  int menuCount() const { return static_cast<int>(menus_.size()); }
  MenuData menu(int i) const { return menus_.at(i); }
  void addMenu(const MenuData& m) { menus_.push_back(m); }
  void removeMenu(int i);
  void insertMenu(int i, const MenuData& m);

  bool commandTitleExists(const std::string& title) const;
  bool menuTitleExists(const std::string& title) const;
  // True when an item of any menu names the title.
  bool commandUsed(const std::string& title) const;
  // Makes every menu item that runs `from` run `to`.
  void renameCommandInMenus(const std::string& from, const std::string& to);

  const std::vector<CommandData>& commands() const { return commands_; }
  const std::vector<MenuData>& menus() const { return menus_; }

 private:
  std::vector<CommandData> commands_;
  std::vector<MenuData> menus_;
  Reporter reporter_;
};

// The characters reading takes off both ends of a value (and of section and key names).
inline bool isProfileBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A value as it is written so that reading, which removes one enclosing pair of quotes and the
// blanks around the value, gives it back unchanged.
std::string quoteValue(const std::string& value);

// Whether a value survives a profile file at all (it holds no line break or zero byte).
bool storableValue(const std::string& value);

// The title of a copy of `title`: title_コピー, then title_コピー(2), (3), ... whichever is free.
std::string copyTitle(const std::string& title, const std::function<bool(const std::string&)>& taken);

// The problem with a title typed into a dialog ("" when it is fine): a space, empty, or taken by
// another entry (`current` is the title the entry has now).
std::string titleProblem(const std::string& title, const std::string& current,
                         const std::function<bool(const std::string&)>& exists);

// How a menu item is listed: the command, then " （argument）" when there is one.
std::string itemDisplayText(const MenuItemData& item);

}  // namespace pelbrin

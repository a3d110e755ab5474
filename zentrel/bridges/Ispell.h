// The ISPELL_ family: an ispell child process in pipe mode (-a) that checks lines for the macro.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zentrel/bridges/ChildProcess.h"
#include "zentrel/frame/FamilyContext.h"

namespace zentrel {

class IspellContext : public FamilyContext {
 public:
  static constexpr Family family = Family::Ispell;

  // How long one line may take to be answered.
  static constexpr unsigned long kAnswerLimitMs = 2000;
  // How long a starting checker may take to print its greeting line (loading its dictionary).
  static constexpr unsigned long kGreetingLimitMs = 5000;
  // Bytes of a line sent at once, before the last word or character is completed.
  static constexpr std::size_t kPieceSize = 200;

  // Starts «"cmd" opt -a» in curdir (the current directory when empty) with the environment
  // table applied for the child only. 1 when the checker runs; 0 with the reason in the last
  // error (the greeting, when the checker ended right after it).
  int init(const char* cmd, const char* opt, const char* curdir);
  // 1 when a checker was running (it is now stopped), else 0.
  int uninit();

  // Position of the first (last) misspelled word of the line, -1 when there is none, -2 when
  // the checker did not answer in time. A misspelling sets position, length and suggestions.
  int checkDown(const char* line);
  int checkUp(const char* line);

  // Sends "*word" (add to the personal dictionary) or "@word" (accept for this run).
  // 1 when the checker printed nothing in reply; 0 with the reply (or why) in the last error.
  int command(char kind, const char* word);

  void setEnv(const char* name, const char* value) { environment_[name] = value; }
  void clearEnv() noexcept { environment_.clear(); }

  const char* suggestion(int i) const noexcept;
  int suggestionCount() const noexcept { return static_cast<int>(suggestions_.size()); }
  int position() const noexcept { return position_; }
  int length() const noexcept { return length_; }

  // At unload: stopped as by uninit(), and ended for good.
  void release() noexcept override;

 private:
  // One answer line of the checker: a misspelling (its length) with its offset in the piece.
  struct Miss {
    std::size_t length = 0;
    std::size_t offset = 0;
    std::vector<std::string> suggestions;
  };

  bool running();
  // Writes text and collects the reply to it; false (last error "ispellが暴走") on time-out.
  bool exchange(const std::string& text, std::string& reply);
  // Exchanges line[from, to) (from after its command characters) and finds the first or the
  // last misspelling of the answer. 1 found, 0 none, -1 no answer.
  int checkPiece(const std::string& line, const std::vector<char>& trail, std::size_t from, std::size_t to,
                 bool last);
  static bool parseAnswer(std::string_view line, Miss& miss);

  ChildProcess checker_;
  // Nothing can be left in the checker's output from an earlier request: the last exchange read
  // its answer to the end and no further.
  bool settled_ = false;
  std::map<std::string, std::string> environment_;
  std::vector<std::string> suggestions_;
  int position_ = -1;
  int length_ = 0;
};

extern const char kIspellRunaway[];
extern const char kIspellStartFailed[];
extern const char kIspellAlreadyRunning[];
extern const char kIspellNotRunning[];

}  // namespace zentrel

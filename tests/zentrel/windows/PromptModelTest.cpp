// The window-free half of the list prompts: the list order, the completions.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zentrel/windows/EditCandidates.h"
#include "zentrel/windows/FileOpenNames.h"

namespace {

using Strings = std::vector<std::string>;

// Each pair of neighbours must compare lstrcmpiA less than or equal, which is the order a sorted
// list box keeps. The texts mix case, symbols, digits, half- and full-width kana, shared prefixes
// and an empty string.
TEST(PromptModel, ListOrderIsTheOrderOfASortedListBox) {
  const Strings texts = {"b",  "A",   "a",    "-y",  "_x",   "Z",  "10", "9",  "ｶ",    "カ",   "か", "表示",
                         "表", "co-op", "coop", "co_op", "Co-Op", "", "ss", "SS",  "\\end", "\\End", "~", "'"};
  std::vector<const std::string*> order;
  for (const std::string& t : texts) order.push_back(&t);
  // The pointers are sorted in place and the texts stay where they are. The size check shows that
  // no entry was dropped or added.
  zentrel::sortForList(order);
  ASSERT_EQ(texts.size(), order.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_LE(lstrcmpiA(order[i - 1]->c_str(), order[i]->c_str()), 0) << *order[i - 1] << " / " << *order[i];
  }
}

TEST(PromptModel, CommonPrefixes) {
  const zentrel::CandidateSet set = {"\\subsection", "\\subsubsection", "\\section", "表示", "表現"};
  // Only \subsection and \subsubsection begin with "\su", so \section does not shorten the answer
  // to "\s".
  EXPECT_EQ("\\subs", zentrel::commonCandidatePrefix(set, "\\su"));
  EXPECT_EQ("表", zentrel::commonCandidatePrefix(set, "表"));
  EXPECT_EQ("", zentrel::commonCandidatePrefix(set, "x"));

  // Names: letters without regard to case, double-byte characters whole.
  EXPECT_EQ("Alp", zentrel::commonNamePrefix("Alpine\\", {"Alpine\\", "alpha.tex", "ALPS"}));
  EXPECT_EQ("表", zentrel::commonNamePrefix("表示", {"表示", "表現"}));
  EXPECT_EQ("", zentrel::commonNamePrefix("亜", {"亜", "唖"}));

  // The folder part "sub\" is kept, and the last part "b" is replaced by the name "bib".
  EXPECT_EQ("sub\\bib", zentrel::completedFileName("sub\\b", "bib"));
  EXPECT_EQ("表示\\ソース", zentrel::completedFileName("表示\\ソ", "ソース"));
  EXPECT_EQ("ソース", zentrel::completedFileName("ソ", "ソース"));  // ソ ends in 0x5C: no folder
}

}  // namespace

// The BibTeX database: the entry reader on real databases of the TeX Live packages (ASCII,
// ISO-2022-JP and UTF-8) and on fixtures for the awkward cases, the key and description files,
// the bibliography names of a source file and the kpsewhich answer.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "rulib/textfile/TextFile.h"
#include "support/ChildOutput.h"
#include "support/TestPaths.h"
#include "zentrel/bridges/ChildProcess.h"
#include "zentrel/frame/LastError.h"
#include "zentrel/regex/Component.h"
#include "zentrel/regex/RegEx.h"
#include "zentrel/texproject/BibDatabase.h"

using orivel::test::TempDir;
using orivel::test::windowsPath;
using zentrel::BibDatabase;
using zentrel::BibEntry;

namespace {

std::vector<BibEntry> readPath(const std::string& path) {
  std::vector<BibEntry> entries;
  const int n = BibDatabase::readFile(path.c_str(), entries);
  EXPECT_EQ(static_cast<int>(entries.size()), n);
  return entries;
}

std::vector<BibEntry> readText(const std::string& bytes) {
  TempDir dir;
  return readPath(dir.write("x.bib", bytes));
}

const BibEntry* byKey(const std::vector<BibEntry>& entries, const std::string& key) {
  for (const BibEntry& e : entries) {
    if (e.label == key) return &e;
  }
  return nullptr;
}

std::string keys(const std::vector<BibEntry>& entries) {
  std::string out;
  for (const BibEntry& e : entries) out += e.label + "|";
  return out;
}

std::string readAll(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

const std::string kXampl = "/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib";
const std::string kJxampl = "/usr/share/texlive/texmf-dist/pbibtex/bib/jxampl.bib";
const std::string kJbtxdoc = "/usr/share/doc/texlive-doc/ptex/pbibtex/jbtxdoc.bib";
const std::string kBtxdoc = "/usr/share/doc/texlive-doc/bibtex/base/btxdoc.bib";
const std::string kOberdiek = "/usr/share/texlive/texmf-dist/bibtex/bib/oberdiek/oberdiek-bundle.bib";
const std::string kJbtest = "/usr/share/doc/texlive-doc/uptex/uptex-base/samples/jbtest.bib";

// ---- Real databases ------------------------------------------------------------------------

struct RealCase {
  const std::string* path;
  int count;
  const char* first;
  const char* last;
};

class RealDatabase : public testing::TestWithParam<RealCase> {};

TEST_P(RealDatabase, ReadsEveryEntryOnce) {
  const RealCase& c = GetParam();
  const std::vector<BibEntry> entries = readPath(windowsPath(*c.path));
  ASSERT_EQ(c.count, static_cast<int>(entries.size())) << *c.path << "\n" << keys(entries);
  if (c.first) {
    EXPECT_EQ(c.first, entries.front().label);
  }
  EXPECT_EQ(c.last, entries.back().label);
  for (const BibEntry& e : entries) {
    EXPECT_NE("string", e.type);
    EXPECT_NE("preamble", e.type);
    EXPECT_NE("comment", e.type);
    EXPECT_EQ(std::string::npos, e.label.find('\n'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    TeXLive, RealDatabase,
    testing::Values(RealCase{&kXampl, 36, "article-minimal", "random-note-crossref"},
                    // ISO-2022-JP, with @string(...) entries between ordinary ones.
                    RealCase{&kJxampl, 90, "article-minimal", "grosz"},
                    // @COMMENT(...), an entry type on the line after its '@', a (...) entry.
                    RealCase{&kJbtxdoc, 12, "fake-database-key", "jbibtex"},
                    RealCase{&kBtxdoc, 10, "fake-database-key", "van-leunen"},
                    RealCase{&kOberdiek, 39, "oberdiek:aliascnt", "oberdiek:twoopt"},
                    // UTF-8.
                    RealCase{&kJbtest, 15, nullptr, "Булгаков"}));

TEST(RealDatabaseKeys, XamplInFileOrder) {
  const std::vector<BibEntry> entries = readPath(windowsPath(kXampl));
  EXPECT_EQ(
      "article-minimal|article-full|article-crossref|whole-journal|inbook-minimal|inbook-full|"
      "inbook-crossref|book-minimal|book-full|book-crossref|whole-set|booklet-minimal|booklet-full|"
      "incollection-minimal|incollection-full|incollection-crossref|whole-collection|manual-minimal|"
      "manual-full|mastersthesis-minimal|mastersthesis-full|misc-minimal|misc-full|"
      "inproceedings-minimal|inproceedings-full|inproceedings-crossref|proceedings-minimal|"
      "proceedings-full|whole-proceedings|phdthesis-minimal|phdthesis-full|techreport-minimal|"
      "techreport-full|unpublished-minimal|unpublished-full|random-note-crossref|",
      keys(entries));
}

struct FieldCase {
  const std::string* path;
  const char* key;
  const char* type;
  const char* author;
  const char* title;
  const char* note;
  const char* search;  // nullptr: not checked
};

class RealEntry : public testing::TestWithParam<FieldCase> {};

TEST_P(RealEntry, HasItsFields) {
  const FieldCase& c = GetParam();
  const std::vector<BibEntry> entries = readPath(windowsPath(*c.path));
  const BibEntry* e = byKey(entries, c.key);
  ASSERT_NE(nullptr, e) << c.key << "\n" << keys(entries);
  EXPECT_EQ(c.type, e->type);
  EXPECT_EQ(c.author, e->author);
  EXPECT_EQ(c.title, e->title);
  EXPECT_EQ(c.note, e->note);
  if (c.search) {
    EXPECT_EQ(c.search, e->searchText);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TeXLive, RealEntry,
    testing::Values(
        FieldCase{&kXampl, "article-full", "article", "L[eslie] A. Aamport",
                  "The Gnats and Gnus Document Preparation System", "This is a full ARTICLE entry",
                  "L[eslie] A. Aamport The Gnats and Gnus Document Preparation System This is a full "
                  "ARTICLE entry"},
        FieldCase{&kXampl, "mastersthesis-full", "mastersthesis", "{\\'{E}}douard Masterly",
                  "Mastering Thesis Writing", "This is a full MASTERSTHESIS entry",
                  "Edouard Masterly Mastering Thesis Writing This is a full MASTERSTHESIS entry"},
        // No note of its own: the previous entry's note must not stay.
        // A quoted value with {\"{U}}: the quote inside braces ends nothing.
        FieldCase{&kXampl, "unpublished-minimal", "unpublished",
                  "Ulrich {\\\"{U}}nderwood and Ned {\\~N}et and Paul {\\={P}}ot",
                  "Lower Bounds for Wishful Research Results",
                  "Talk at Fanstord University (this is a minimal UNPUBLISHED entry)", nullptr},
        FieldCase{&kXampl, "whole-journal", "article", "", "", "The entire issue is devoted to gnats and gnus (this entry is a cross-referenced ARTICLE (journal))", nullptr},
        FieldCase{&kJxampl, "ha", "article", "浜松 芳夫 and 中田 勝治 and 加地 郁夫",
                  "個別軌道輸送システム十字路付近のモデル化とその解析", "", nullptr},
        // Right after @string(ieeeassp={...}).
        FieldCase{&kJxampl, "cvs", "booklet", "機械振興協会", "{CVS技術レポート}", "",
                  "機械振興協会 CVS技術レポート "},
        // Right after two @STRING(...); the full-width space stays.
        FieldCase{&kJxampl, "goto", "incollection", "後藤　英一", "計算機による数式処理とは", "", nullptr},
        FieldCase{&kJxampl, "Rich", "book", "Elaine A. Rich", "Artificial Intelligence",
                  "(翻訳~: 廣田, 宮村 訳~: ``人工知能 I, II'',マグロウヒル(1984))", nullptr},
        // Opened with '(' after an '@' on an earlier line; the title spans four lines.
        FieldCase{&kJbtxdoc, "scribe", "manual", "", "Scribe Document Production System User Manual",
                  "scribe-note", nullptr},
        FieldCase{&kJbtxdoc, "松井", "manual", "松井 正一",
                  "日本語TeXの使い方日本語TeXの使い方日本語TeXの使い方日本語TeXの使い方日本語TeXの使い方"
                  "日本語TeXの使い方日本語TeXの使い方日本語TeXの使い方日本語TeXの使い方",
                  "ＪＢｉｂＴｅＸのテスト", nullptr},
        FieldCase{&kJbtxdoc, "jbibtex", "unpublished", "松井 正一", "日本語{\\BibTeX:\\JBibTeX}",
                  "\\JBibTeX~C Versionキットと共に配布されている文書(ver.0.20用, 1989年)",
                  "松井 正一 日本語\\BibTeX:\\JBibTeX \\JBibTeX~C "
                  "Versionキットと共に配布されている文書(ver.0.20用, 1989年)"},
        FieldCase{&kBtxdoc, "prime-number-theorem", "misc",
                  "Charles Louis Xavier Joseph de la Vall{\\'e}e Poussin", "",
                  "A strong form of the prime number theorem, 19th century",
                  "Charles Louis Xavier Joseph de la Vallee Poussin  A strong form of the prime "
                  "number theorem, 19th century"}));

// The .bib files below a folder and its subfolders (Windows paths).
void findDatabases(const std::string& folder, std::vector<std::string>& out) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      findDatabases(folder + "\\" + name, out);
    } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bib") == 0) {
      out.push_back(folder + "\\" + name);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

// The keys of the \bibitem lines of a .bbl, read through the text file reader so that keys
// outside ASCII come in the same code page as the database reader's.
std::vector<std::string> bblKeys(const std::string& path) {
  std::vector<std::string> keys;
  rulib::TextFile bbl;
  if (!bbl.open(path.c_str())) return keys;
  char line[4096];
  for (int n; (n = bbl.readLine(line, sizeof line)) > 0;) {
    const std::string text(line, static_cast<std::size_t>(n));
    if (text.compare(0, 8, "\\bibitem") != 0) continue;
    std::size_t open = 8;
    if (open < text.size() && text[open] == '[') open = text.find("]{", open) + 1;
    const std::size_t close = text.find('}', open);
    if (open >= text.size() || close == std::string::npos) continue;
    keys.push_back(text.substr(open + 1, close - open - 1));
  }
  return keys;
}

// Each key once, sorted; BibTeX keeps only the first of two entries whose keys differ in case
// alone.
std::vector<std::string> keySet(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }),
             keys.end());
  return keys;
}

// TeX Live's .bib files beside the .bbl that the real bibtex writes for \nocite{*}: the same
// keys. Japanese databases go to the Japanese BibTeX of their encoding.
TEST(RealDatabaseKeys, SameKeysAsTheBblOfRealBibTeX) {
  struct Database {
    std::string path;  // Windows path
    const char* tool;
  };
  std::vector<Database> databases = {
      {windowsPath(kBtxdoc), "bibtex"},
      {windowsPath(kJxampl), "pbibtex"},
      {windowsPath(kJbtxdoc), "pbibtex"},
      {windowsPath("/usr/share/doc/texlive-doc/ptex/pbibtex/jbibtex.bib"), "pbibtex"},
      {windowsPath(kJbtest), "upbibtex"},
      {windowsPath("/usr/share/doc/texlive-doc/uptex/uptex-base/samples/linebreak.bib"), "upbibtex"},
  };
  std::vector<std::string> installed;
  for (const char* folder : {"/usr/share/texlive/texmf-dist/bibtex/bib", "/usr/share/doc/texlive-doc/bibtex",
                             "/usr/share/doc/texlive-doc/latex", "/usr/share/doc/texlive-doc/support"}) {
    findDatabases(windowsPath(folder), installed);
  }
  EXPECT_GE(installed.size(), 4u);
  for (const std::string& path : installed) databases.push_back({path, "bibtex"});

  std::size_t compared = 0;
  for (const Database& db : databases) {
    SCOPED_TRACE(db.path);
    TempDir dir;
    ASSERT_TRUE(CopyFileA(db.path.c_str(), dir.file("db.bib").c_str(), FALSE));
    dir.write("doc.aux", "\\relax \n\\citation{*}\n\\bibstyle{plain}\n\\bibdata{db}\n");
    zentrel::ChildProcess bibtex;
    bibtex.commandLine = "\"" + windowsPath(UNIXTOOLS_BIN) + "\\" + db.tool + ".exe\" doc";
    bibtex.workingDirectory = dir.path();
    bibtex.redirectOutput = bibtex.redirectError = true;
    ASSERT_TRUE(bibtex.start());
    const std::string log = orivel::test::readUntilEnd(bibtex);
    const std::vector<std::string> written = keySet(bblKeys(dir.file("doc.bbl")));
    std::vector<std::string> read;
    for (const BibEntry& e : readPath(dir.file("db.bib"))) read.push_back(e.label);
    read = keySet(read);
    if (written.empty()) continue;  // nothing for BibTeX to write: no comparison
    ++compared;
    std::vector<std::string> onlyRead, onlyWritten;
    std::set_difference(read.begin(), read.end(), written.begin(), written.end(), std::back_inserter(onlyRead));
    std::set_difference(written.begin(), written.end(), read.begin(), read.end(), std::back_inserter(onlyWritten));
    std::string diff;
    for (const std::string& k : onlyRead) diff += " +" + k;
    for (const std::string& k : onlyWritten) diff += " -" + k;
    EXPECT_EQ("", diff) << written.size() << " keys in the .bbl\n" << log.substr(0, 2000);
  }
  // All but the databases that hold nothing for BibTeX (abbreviations only).
  EXPECT_GE(compared, databases.size() * 3 / 4) << compared << " of " << databases.size();
  std::printf("compared %zu of %zu databases\n", compared, databases.size());
}

// ---- Fixtures ------------------------------------------------------------------------------

struct TextCase {
  const char* name;
  std::string bib;
  std::string expectedKeys;
  const char* key;  // entry whose fields are checked, nullptr for none
  const char* author;
  const char* title;
  const char* note;
};

class Fixture : public testing::TestWithParam<TextCase> {};

TEST_P(Fixture, Reads) {
  const TextCase& c = GetParam();
  const std::vector<BibEntry> entries = readText(c.bib);
  EXPECT_EQ(c.expectedKeys, keys(entries)) << c.name;
  if (!c.key) return;
  const BibEntry* e = byKey(entries, c.key);
  ASSERT_NE(nullptr, e) << c.name;
  EXPECT_EQ(c.author, e->author) << c.name;
  EXPECT_EQ(c.title, e->title) << c.name;
  EXPECT_EQ(c.note, e->note) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fixture,
    testing::Values(
        // The last field ends on the line of the entry's closing brace.
        TextCase{"last field on the closing line", "@misc{k, title={T}}\n", "k|", "k", "", "T", ""},
        TextCase{"last field after others", "@misc{k,\n author = {A},\n title = \"T, U\"}\n@misc{j,title={V}}",
                 "k|j|", "k", "A", "T, U", ""},
        TextCase{"last field after a line break", "@misc{k, title={Long\n  title}}", "k|", "k", "",
                 "Long title", ""},
        TextCase{"note belongs to its entry",
                 "@misc{a, note={N1}, title={T1}}\n@misc{b, title={T2}}\n", "a|b|", "b", "", "T2", ""},
        TextCase{"values", "@Article{Key, TITLE = {A, {B}}, Author = {X} # {Y},\n note = \"Q, R\" , year=1}",
                 "Key|", "Key", "X} # {Y", "A, {B}", "Q, R"},
        // Blanks are trimmed before the outer braces go: those inside them make one space each.
        TextCase{"blanks collapse", "@a{k,\n title = {  One\t\t two\n\n   three  },\n author = \t{A\tB}\t\n}\n",
                 "k|", "k", "A B", " One two three ", ""},
        TextCase{"a later field replaces", "@a{k, title={A}, title={B},}", "k|", "k", "", "B", ""},
        TextCase{"not a field", "@a{k, {title} = {X}, \"author\" = {Y}, title}", "k|", "k", "", "", ""},
        // Entries that store nothing, in both forms; their inner brackets do not end them.
        TextCase{"string preamble comment",
                 "@string{foo = \"bar\"}\n@preamble{ \"\\newcommand{\\x}{(}\" }\n@comment{ a } b }\n"
                 "@string(ieee={IEEE (Trans.)})\n@STRING(q = \"a)b\")\n@comment(x {)} y)\n@misc{k, title={T}}",
                 "k|", "k", "", "T", ""},
        // Opened with '(': the matching ')' outside braces and quotes ends the entry.
        TextCase{"parenthesis entries",
                 "@article(p1, title = {X (y)}, author = \"B)\")\n@book{p2, title={Z}}\n"
                 "@book(p3, title = {W})",
                 "p1|p2|p3|", "p1", "B)", "X (y)", ""},
        TextCase{"key without fields", "@misc{solo}\n@misc{next, title={N}}\n@misc(paren)", "solo|next|paren|",
                 "next", "", "N", ""},
        // The blanks (and the line end) between the key and its comma are no part of it.
        TextCase{"key and type over lines", "@\n  MISC  \n{\n  the-key\n ,title={T}}", "the-key|", "the-key",
                 "", "T", ""},
        TextCase{"blanks before the comma", "@misc{k1 \t, title={T}}\n@misc{k2\n\t\n  ,}", "k1|k2|", "k1", "", "T", ""},
        // Braces count inside a quoted value, and a '"' inside braces ends nothing: the '"' of
        // an umlaut neither cuts the value nor lets a later '@' start an entry.
        TextCase{"umlauts in quoted values",
                 "@article{k, author = \"J{\\\"o}rg M{\\\"u}ller, Jr.\", title = \"Caf{\\\"e} @ noon, {\"}\",\n"
                 " note = \"n\"}\n@misc{m, title={M}}",
                 "k|m|", "k", "J{\\\"o}rg M{\\\"u}ller, Jr.", "Caf{\\\"e} @ noon, {\"}", "n"},
        TextCase{"quotes inside a braced value", "@misc{k, title = {A \"quoted\" word, here}, author = {X}}",
                 "k|", "k", "X", "A \"quoted\" word, here", ""},
        TextCase{"free @ starts an entry", "mail me at x@y.org\n@misc{k, title={T}}\n", "k|", nullptr, "", "",
                 ""},
        // Double-byte characters whose second byte is a brace, a backslash or a quote.
        TextCase{"second bytes", "@misc{表, title={ボ}, author = {マ表}, note = \"ソ\"}\n@misc{k2,}",
                 "表|k2|", "表", "マ表", "ボ", "ソ"},
        // ァ is 83 40: its second byte is no '@'.
        TextCase{"second byte at", "ァ{x, title={bad}}\n@misc{ァ, title={ァ}}", "ァ|", "ァ", "", "ァ", ""},
        // Faults of the database: defined results.
        TextCase{"unterminated entry at the end", "@misc{a, title={T}}\n@misc{b, title={U},\n", "a|", nullptr,
                 "", "", ""},
        TextCase{"unterminated type at the end", "@misc{a, title={T}}\n@misc", "a|", nullptr, "", "", ""},
        TextCase{"unbalanced open brace", "@misc{a, title={T}}\n@misc{b, title={Broken\n}\n@misc{c, title={C}}\n",
                 "a|", nullptr, "", "", ""},
        TextCase{"extra closing brace", "@misc{a, title={T}}}}\n@misc{b, title={U}}\n", "a|b|", "b", "", "U", ""},
        TextCase{"empty file", "", "", nullptr, "", "", ""}));

TEST(FixtureTypes, LowerCasedWithoutBlanks) {
  const std::vector<BibEntry> entries =
      readText("@ STRING {x = {y}}\n@\tArticle\t{k1, title={T}}\n@\n  MISC  \n{k2,}\n@comment{@book{k3,}}");
  ASSERT_EQ("k1|k2|", keys(entries));
  EXPECT_EQ("article", entries[0].type);
  EXPECT_EQ("misc", entries[1].type);
}

TEST(FixtureSize, MegabyteValueKeepsEveryByte) {
  const std::string big(1 << 20, 'x');
  const std::vector<BibEntry> entries =
      readText("@misc{a, abstract = {" + big + "}, title = {" + big + "y},\n note = \"n\"}\n@misc{b, title={U}}");
  ASSERT_EQ("a|b|", keys(entries));
  EXPECT_EQ(big + "y", entries[0].title);
  EXPECT_EQ("n", entries[0].note);
  EXPECT_EQ("U", entries[1].title);
}

TEST(FixtureSize, LongLinesSplitByTheReader) {
  // A key and a type longer than one line piece.
  const std::string longKey(9000, 'k');
  const std::vector<BibEntry> entries = readText("@misc{" + longKey + ", title = {T}}\n@misc{b,}");
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(longKey, entries[0].label);
  EXPECT_EQ("T", entries[0].title);
}

TEST(FixtureBytes, NulBytesInValuesAndFreeText) {
  // CR line ends: the byte reader keeps NUL bytes, inside values too.
  std::string cr = "@misc{a, title={T}}\r";
  cr += std::string("junk \0 text\r", 12);
  cr += std::string("@misc{b, title={U\0V}, note={N}}\r", 32);
  cr += "@misc{c, title={W}}\r";
  std::vector<BibEntry> entries = readText(cr);
  ASSERT_EQ("a|b|c|", keys(entries));
  EXPECT_EQ(std::string("U\0V", 3), entries[1].title);
  EXPECT_EQ("N", entries[1].note);
  EXPECT_EQ("W", entries[2].title);

  // LF line ends go through the run-time library's line reader, which ends a line's text at a
  // NUL: the entries before it stay whole, whatever the rest of the line held.
  std::string lf = "@misc{a, title={T}}\n";
  lf += std::string("junk \0 text\n", 12);
  lf += "@misc{b, title={U}}\n";
  lf += std::string("@misc{x, title={U\0V}, note={N}}\n", 32);
  lf += "@misc{c, title={W}}\n";
  entries = readText(lf);
  ASSERT_LE(2u, entries.size());
  EXPECT_EQ("a|b|", keys(entries).substr(0, 4));
  EXPECT_EQ("U", entries[1].title);
}

TEST(FixtureBytes, RandomDelimitersNeverOverrun) {
  // Texts made of delimiters, lead bytes and line ends: every entry comes from an '@' of its own.
  const char alphabet[] = "@@{{}}()\",,==  \t\n\n\r\\ax\x83\x95\x81\x40\x7b\x7d\0";
  unsigned seed = 12345;
  TempDir dir;
  for (int round = 0; round < 150; ++round) {
    std::string bib;
    const int size = 1 + round * 37 % 3000;
    for (int i = 0; i < size; ++i) {
      seed = seed * 1103515245u + 12345u;
      bib += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    std::vector<BibEntry> entries;
    const std::string path = dir.write("r" + std::to_string(round) + ".bib", bib);
    const int n = BibDatabase::readFile(path.c_str(), entries);
    ASSERT_EQ(static_cast<int>(entries.size()), n);
    EXPECT_LE(static_cast<std::size_t>(n), static_cast<std::size_t>(std::count(bib.begin(), bib.end(), '@'))) << round;
    for (const BibEntry& e : entries) {
      EXPECT_EQ(std::string::npos, e.label.find('\n')) << round;
      EXPECT_LE(e.title.size(), bib.size());
    }
  }
}

TEST(FixtureFiles, MissingFileGivesNothing) {
  std::vector<BibEntry> entries;
  EXPECT_EQ(0, BibDatabase::readFile("Z:\\nowhere\\none.bib", entries));
  EXPECT_EQ(0, BibDatabase::readFile(nullptr, entries));
  EXPECT_TRUE(entries.empty());
}

TEST(SearchText, DropsBracesDollarsAndAccents) {
  const std::vector<BibEntry> entries = readText(
      "@misc{k, author = {{\\\"U}ber \\v{c}\\c{c} \\`a\\'e\\^i\\~n\\=o\\.z}, title = {$x^2$ \\\\'q},"
      " note={表{ソ}}}");
  ASSERT_EQ(1u, entries.size());
  // "\\'q": the backslash pair stays, then "\'" is removed from what is left.
  EXPECT_EQ("Uber cc aeinoz x^2 \\q 表ソ", entries[0].searchText);
}

TEST(SearchText, KeepsSecondBytesThatLookLikeBackslashes) {
  // 表 and ソ end in 5C: with the byte after them they are no accent command.
  const std::vector<BibEntry> entries = readText("@misc{k, title = {表`ソ'表v}}");
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(" 表`ソ'表v ", entries[0].searchText);
}

// ---- Analyze and the key and description files --------------------------------------------

TEST(Analyze, ReadsTheListInOrderAndStartsAfresh) {
  TempDir dir;
  BibDatabase db;
  db.bibFiles() = {dir.write("a.bib", "@misc{a1,}\n@misc{a2,}"), dir.file("missing.bib"),
                   dir.write("b.bib", "@misc{b1,}")};
  EXPECT_EQ(3, db.analyze());
  EXPECT_EQ(3, db.analyze());
  EXPECT_EQ("a1|a2|b1|", keys(db.entries()));
}

TEST(ToFile, WritesMatchingKeyAndDescriptionLines) {
  TempDir dir;
  BibDatabase db;
  db.bibFiles() = {dir.write("a.bib",
                             "@misc{k1, author = {A \\\"o}, title = {T}}\n"
                             "@misc{表, author = {表}, title = {x\\y}}\n@misc{k3,}")};
  ASSERT_EQ(3, db.analyze());
  const std::string keysPath = dir.file("keys.txt");
  const std::string descPath = dir.file("desc.txt");
  EXPECT_EQ(0, db.toFile(keysPath.c_str(), descPath.c_str()));
  EXPECT_EQ("k1\r\n表\r\nk3\r\n", readAll(keysPath));
  EXPECT_EQ(
      "author : A \\\\\"o\\ntitle : T\r\n"
      "author : 表\\ntitle : x\\\\y\r\n"
      "author : \\ntitle : \r\n",
      readAll(descPath));
  // Appends; an empty name writes nothing.
  EXPECT_EQ(0, db.toFile("", descPath.c_str()));
  EXPECT_EQ("k1\r\n表\r\nk3\r\n", readAll(keysPath));
  EXPECT_EQ(
      "author : A \\\\\"o\\ntitle : T\r\n"
      "author : 表\\ntitle : x\\\\y\r\n"
      "author : \\ntitle : \r\n"
      "author : A \\\\\"o\\ntitle : T\r\n"
      "author : 表\\ntitle : x\\\\y\r\n"
      "author : \\ntitle : \r\n",
      readAll(descPath));
  EXPECT_EQ(0, db.toFile(nullptr, "Z:\\nowhere\\dir\\d.txt"));
}

// ---- Bibliography names and the kpsewhich answer -------------------------------------------

class Names : public testing::Test {
 protected:
  void SetUp() override { HmJre::componentPath() = windowsPath(JRECOMPAT_DLL); }
  std::string names(const std::string& tex) {
    std::string out;
    HmJre::RegEx re;
    EXPECT_TRUE(BibDatabase::bibliographyNames(dir_.write("main.tex", tex).c_str(), re, out));
    return out;
  }
  TempDir dir_;
};

TEST_F(Names, CommandsAndPieces) {
  EXPECT_EQ("a.bib b.bib  c.bib ", names("\\bibliography{a,b.bib, c}\n"));
  EXPECT_EQ("refs.bib ", names("x \\addbibresource[datatype=bibtex]{refs.bib} \\bibliography{no}\n"));
  EXPECT_EQ("x.bib  y.BIB z.bib.bib ", names("\\addglobalbib{x}\n%\n\\addsectionbib{y.BIB,z.bib.bib}"));
  EXPECT_EQ("表.bib ", names("\\bibliography{表}"));
  EXPECT_EQ("open.bib ", names("\\bibliography{open\n"));
  EXPECT_EQ("", names("\\cite{x}\n"));
}

TEST_F(Names, UnreadableSourceSetsTheError) {
  zentrel::lastError().clear();
  std::string out = "old";
  HmJre::RegEx re;
  EXPECT_FALSE(BibDatabase::bibliographyNames(dir_.file("none.tex").c_str(), re, out));
  EXPECT_EQ("", out);
  EXPECT_STREQ("ファイルが開けませんでした．", zentrel::lastError().text());
}

TEST_F(Names, CreateListAsksKpsewhichOnceAndStartsAfresh) {
  const std::string main = dir_.write("main.tex", "\\bibliography{refs,more}\n\\input{ch}\n");
  const std::string chapter = dir_.write("ch.tex", "\\addbibresource{sub/extra.bib}\n");
  std::vector<std::string> calls;
  auto runner = [&](const std::string& args, const std::string& where) {
    calls.push_back(args + "@" + where);
    return std::string("refs.bib\r\n./sub/extra.bib\r\nC:/abs/more.bib\r\n\r\ntrailing");
  };
  BibDatabase db;
  const std::vector<std::string> files = {main, dir_.file("gone.tex"), chapter};
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(3, db.createList(files, dir_.path(), runner));
    ASSERT_EQ(3u, db.bibFiles().size());
    EXPECT_EQ(dir_.path() + "\\refs.bib", db.bibFiles()[0]);
    EXPECT_EQ(dir_.path() + "\\.\\sub\\extra.bib", db.bibFiles()[1]);
    EXPECT_EQ("C:\\abs\\more.bib", db.bibFiles()[2]);
  }
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("refs.bib more.bib   sub/extra.bib  @" + dir_.path(), calls[0]);

  // No bibliography: nothing is run and the list is empty.
  const std::string plain = dir_.write("plain.tex", "no commands\n");
  EXPECT_EQ(0, db.createList({plain}, dir_.path(), runner));
  EXPECT_EQ(2u, calls.size());
  EXPECT_TRUE(db.bibFiles().empty());
}

// kpsewhich of Debian's TeX Live through the relay, as the project's runner starts it.
std::string realKpsewhich(const std::string& args, const std::string& dir) {
  zentrel::ChildProcess p;
  p.applicationName = windowsPath(UNIXTOOLS_BIN) + "\\kpsewhich.exe";
  p.commandLine = "kpsewhich " + args;
  p.workingDirectory = dir;
  p.redirectOutput = true;
  p.show = SW_HIDE;
  if (!p.start()) return "";
  std::string out;
  char buf[4096];
  for (;;) {
    const std::size_t n = p.read(buf, sizeof buf);
    if (n > 0) {
      out.append(buf, n);
      continue;
    }
    if (p.isEnded()) {
      for (std::size_t m; (m = p.read(buf, sizeof buf)) > 0;) out.append(buf, m);
      return out;
    }
    Sleep(5);
  }
}

TEST_F(Names, RealKpsewhichFindsLocalAndInstalledDatabases) {
  dir_.write("refs.bib", "@misc{local1, title={Here}}\n@misc{local2,}\n");
  const std::string main =
      dir_.write("main.tex", "\\documentclass{article}\n\\bibliography{refs,xampl}\n\\begin{document}\n");
  BibDatabase db;
  ASSERT_EQ(2, db.createList({main}, dir_.path(), realKpsewhich));
  // The local file comes back relative and is made absolute; the installed one is absolute.
  EXPECT_EQ(dir_.path() + "\\.\\refs.bib", db.bibFiles()[0]);
  EXPECT_EQ(windowsPath(kXampl), db.bibFiles()[1]);
  ASSERT_EQ(38, db.analyze());
  EXPECT_EQ("local1", db.entries()[0].label);
  EXPECT_EQ("Here", db.entries()[0].title);
  EXPECT_EQ("article-minimal", db.entries()[2].label);
}

TEST(NamesWithoutComponent, FindNothing) {
  HmJre::componentPath() = "Z:\\nowhere\\component.dll";
  TempDir dir;
  std::string out;
  HmJre::RegEx re;
  EXPECT_TRUE(BibDatabase::bibliographyNames(dir.write("m.tex", "\\bibliography{a}").c_str(), re, out));
  EXPECT_EQ("", out);
}

// Without the component the list stays empty, and the last error says why.
TEST(NamesWithoutComponent, CreateListSaysWhy) {
  HmJre::componentPath() = "Z:\\nowhere\\component.dll";
  TempDir dir;
  const std::string main = dir.write("m.tex", "\\bibliography{a}");
  BibDatabase db;
  int runs = 0;
  zentrel::lastError().clear();
  EXPECT_EQ(0, db.createList({main}, dir.path(), [&](const std::string&, const std::string&) {
    ++runs;
    return std::string();
  }));
  EXPECT_EQ(0, runs);
  EXPECT_STREQ("正規表現DLL（HmJre.dll）が使えないため，参考文献の指定を探せませんでした．", zentrel::lastError().text());
}

}  // namespace

/*
 * Maps each error code of the component to its fixed message through one constant table. Codes of
 * Boost regex errors sit at kBoostErrorBase plus the Boost error kind, so one table holds both the
 * component's own codes and each Boost kind it lists.
 */
#include "platform/jrecompat/Messages.h"

namespace jrecompat {
namespace {

namespace rc = boost::regex_constants;

// One table row. The text is a static literal, so a pointer handed out by messageOf stays valid
// for the life of the program.
struct Message {
  int code;
  const char* text;
};

// Narrow literals are compiled to code page 932.
const Message kMessages[] = {
    {kNoError, "エラーはありません。"},
    {kBadRecord, "JRE2構造体が不正か、開かれていないか、正規表現がコンパイルされていません。"},
    {kEmptyPattern, "検索文字列が空です。"},
    {kOutOfMemory, "メモリが不足しています。"},
    {kInternalError, "正規表現の処理中に内部エラーが発生しました。"},
    {boostErrorCode(rc::error_no_match), "一致しませんでした。"},
    {boostErrorCode(rc::error_bad_pattern), "正規表現の書き方が正しくありません。"},
    {boostErrorCode(rc::error_collate), "照合要素の名前が正しくありません。"},
    // Boost reports a range with its ends out of order ([z-a]) as this kind too.
    {boostErrorCode(rc::error_ctype), "文字クラスの名前か、[ ] の中の文字の範囲が正しくありません。"},
    {boostErrorCode(rc::error_escape), "\\ で始まるエスケープの書き方が正しくありません。"},
    {boostErrorCode(rc::error_backref), "後方参照が存在しないグループを指しています。"},
    {boostErrorCode(rc::error_brack), "[ と ] の対応が取れていません。"},
    {boostErrorCode(rc::error_paren), "( と ) の対応が取れていません。"},
    {boostErrorCode(rc::error_brace), "{ と } の対応が取れていません。"},
    {boostErrorCode(rc::error_badbrace), "{ } の中の回数の指定が正しくありません。"},
    {boostErrorCode(rc::error_range), "[ ] の中の範囲の指定 (-) が正しくありません。"},
    {boostErrorCode(rc::error_space), "正規表現を変換するためのメモリが不足しています。"},
    {boostErrorCode(rc::error_badrepeat), "繰り返しの指定 (*, +, ?, { }) の前に繰り返す対象がありません。"},
    {boostErrorCode(rc::error_end), "正規表現が途中で終わっています。"},
    {boostErrorCode(rc::error_size), "正規表現が長すぎます。"},
    {boostErrorCode(rc::error_right_paren), "対応する ( のない ) があります。"},
    {boostErrorCode(rc::error_empty), "空の正規表現は使えません。"},
    {boostErrorCode(rc::error_complexity), "正規表現が複雑すぎるため、検索を打ち切りました。"},
    {boostErrorCode(rc::error_stack), "検索中にスタックが不足したため、検索を打ち切りました。"},
    {boostErrorCode(rc::error_perl_extension), "(? で始まる拡張構文が正しくありません。"},
    {boostErrorCode(rc::error_unknown), "正規表現に原因不明のエラーがあります。"},
};

}  // namespace

// Scans the table in order and returns the first row whose code equals code. A code not in the
// table falls through to nullptr, for example 99 or a Boost kind with no row, so callers must
// check before using the result.
const char* messageOf(int code) {
  for (const Message& m : kMessages) {
    if (m.code == code) return m.text;
  }
  return nullptr;
}

}  // namespace jrecompat

#include "lookup/fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lookup/lookup.h"

namespace {

std::string code_bytes(uint16_t code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

std::string folded(const std::string& utf8) {
  std::string out;
  fold_for_search(to_sjis(utf8).value(), out);
  return to_utf8(out);
}

}  // namespace

// Each full-width character of the table is the one the host's CP932 conversion names with
// the code point U+FF01 + (ASCII - 0x21), and every printable ASCII byte but the space has one.
TEST(Fold, WideAsciiTableMatchesTheConversion) {
  EXPECT_TRUE(std::is_sorted(std::begin(kWideAscii), std::end(kWideAscii),
                             [](const WideAscii& a, const WideAscii& b) { return a.code < b.code; }));
  std::string seen;
  for (const WideAscii& w : kWideAscii) {
    const uint32_t point = 0xFF01 + static_cast<uint32_t>(w.ascii - '!');
    const std::string expected = {static_cast<char>(0xE0 | point >> 12), static_cast<char>(0x80 | (point >> 6 & 0x3F)),
                                  static_cast<char>(0x80 | (point & 0x3F))};
    EXPECT_EQ(to_utf8(code_bytes(w.code)), expected) << std::hex << w.code;
    if (seen.find(w.ascii) == std::string::npos) seen += w.ascii;
  }
  EXPECT_EQ(seen.size(), 94u);
}

// The full-width forms of the half-width katakana and signs, in the order of their bytes.
TEST(Fold, HalfKanaTable) {
  std::string all;
  for (uint16_t code : kHalfKana) all += code_bytes(code);
  EXPECT_EQ(to_utf8(all),
            "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨ"
            "ラリルレロワン゛゜");
}

TEST(Fold, FoldsBothWidthsAndCase) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ＡＢＣ", "ABC"},
      {"ａｂｃ１２３", "ABC123"},
      {"ｓｔｒｃｐｙ（）", "STRCPY()"},
      {"＂＇", "\"'"},
      {"ｶﾀｶﾅ", "カタカナ"},
      {"ｶﾞｷﾞﾊﾟﾎﾟｳﾞ", "ガギパポヴ"},
      {"ｱﾞﾜﾟ", "ア゛ワ゜"},  // no voiced form in CP932: the mark stays a sign of its own
      {"ﾞ", "゛"},
      {"ｰ｡", "ー。"},
      {"カタカナ", "カタカナ"},
      {"アイ", "アイ"},  // 0x83 0x41: its trail byte is 'A', and stays as it is
      {"mixed ＭＩＸ ﾐｯｸｽ", "MIXED MIX ミックス"},
      {"こぴー", "コピー"},  // hiragana as katakana
      {"ぁあみむめもゃんゝゞ", "ァアミムメモャンヽヾ"},  // both sides of the katakana's 0x7F gap
      {"ゑをん", "ヱヲン"},  // the last hiragana
  };
  for (const auto& c : cases) EXPECT_EQ(folded(c.in), c.out) << c.in;
  // A lead byte at the end and bytes of no character pass as they are.
  std::string out;
  fold_for_search("a\x82", out);
  EXPECT_EQ(out, "A\x82");
}

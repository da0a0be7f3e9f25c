#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup/lookup.h"

namespace {

std::string sjis(const std::string& utf8) { return to_sjis(utf8).value(); }

// The sections of |utf8_text| as "kind:heading:begin-end" in UTF-8 and bytes of the Shift-JIS.
std::string sections_of(const std::string& utf8_text) {
  const std::string text = sjis(utf8_text);
  std::string out;
  for (const EntrySection& s : entry_sections(text))
    out += std::to_string(static_cast<int>(s.kind)) + ":" + to_utf8(s.heading) + ":" + std::to_string(s.begin) + "-" +
           std::to_string(s.end) + " ";
  return out;
}

}  // namespace

// A heading begins at the line's first byte with 【 and its last non-blank character is 】,
// with at most 32 bytes between; the known headings name their kind.
TEST(EntryText, Sections) {
  const struct {
    const char* text;
    const char* sections;
    const char* why;
  } cases[] = {
      {"【名前】\n  a\n【書式】\n  b\n", "1:【名前】:0-13 2:【書式】:13-26 ", "two headings"},
      {"intro\n【解説】\n", "0::0-6 3:【解説】:6-15 ", "the text before the first heading is untitled"},
      {"no headings\nat all\n", "0::0-19 ", "one untitled section"},
      {"  【参照】\n", "0::0-11 ", "an indented heading is none"},
      {"【参照】  \n", "5:【参照】:0-11 ", "trailing blanks"},
      {"【参照】　\n", "5:【参照】:0-11 ", "a trailing ideographic space"},
      {"【参照】 x\n", "0::0-11 ", "text after the closing mark"},
      {"【戻り値】\n【返り値】\n【形式】\n【説明】\n【関連項目】\n【使用例】\n【例】\n【注意】\n",
       "4:【戻り値】:0-11 4:【返り値】:11-22 2:【形式】:22-31 3:【説明】:31-40 5:【関連項目】:40-53 "
       "6:【使用例】:53-64 6:【例】:64-71 7:【注意】:71-80 ",
       "every known kind, and another heading"},
      {"【１２３４５６７８９０１２３４５６】\n", "7:【１２３４５６７８９０１２３４５６】:0-37 ", "32 bytes between the marks"},
      {"【１２３４５６７８９０１２３４５６７】\n", "0::0-39 ", "34 bytes are too many"},
  };
  for (const auto& c : cases) EXPECT_EQ(sections_of(c.text), c.sections) << c.why;
  EXPECT_TRUE(entry_sections("").empty());
}

// The see-also names: bare and with a section number, only in see-also sections, with their
// places; digits begin no name, a style around a name is no part of it.
TEST(EntryText, SeeAlsoNames) {
  const std::string text = sjis("【名前】\n  strcpy\n【参照】\n  strcat, memcpy(3), 2x, \x1b[1mbold\x1b[0m(2)\n"
                                "【関連項目】\n  アfopen\n【注意】\n  never\n");
  const std::vector<SeeAlsoName> names = see_also_names(text, entry_sections(text));
  std::string out;
  for (const SeeAlsoName& n : names)
    out += std::string(n.name) + "/" + std::string(n.section) + "@" + text.substr(n.at, n.size) + " ";
  EXPECT_EQ(out, "strcat/@strcat memcpy/3@memcpy(3) bold/@bold fopen/@fopen ");
}

TEST(EntryText, PrintedLines) {
  EXPECT_EQ(printed_lines("a\n\nb\nc"), (std::vector<std::string_view>{"a", "", "b", "c"}));
  EXPECT_TRUE(printed_lines("").empty());
}

// The names of a names field, one rule for every front end: blanks (the ideographic space
// included) and commas separate, a double-byte character is walked whole.
TEST(EntryText, NamesOfAField) {
  const struct {
    std::string field;
    std::vector<std::string> names;
  } cases[] = {
      {" strcpy, strncpy ", {"strcpy", "strncpy"}},
      {sjis("foo　bar "), {"foo", "bar"}},
      {"\tx\ty,z", {"x", "y", "z"}},
      {sjis(" ア@ "), {sjis("ア@")}},  // 0x83 0x40: its trail byte is no blank
      {"  ", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (std::string_view n : names_of_field(c.field)) got.emplace_back(n);
    EXPECT_EQ(got, c.names) << c.field;
    EXPECT_EQ(first_name_of(c.field), c.names.empty() ? "" : c.names[0]) << c.field;
  }
}

// Conversion: '?' for a byte that starts no character (one for a lead and trail pair), for a
// C1 control in UTF-8, and for a lead byte cut at the end; a character cut between two pieces
// is whole.
TEST(EntryText, Conversion) {
  EXPECT_EQ(to_utf8(sjis("文字")), "文字");
  EXPECT_EQ(to_utf8("a\x85\x40" "b"), "a?b");  // no character in CP932
  EXPECT_EQ(to_utf8("a\x82"), "a?");         // a lead byte at the end
  EXPECT_EQ(to_sjis("\xE2\x82\xAC"), std::nullopt);  // the euro sign has no CP932 form
  TextConversion conversion;
  ASSERT_TRUE(open_conversion(conversion, "UTF-8"));
  const std::string word = sjis("字");
  std::string out;
  convert_text(conversion, word.substr(0, 1), out);
  convert_text(conversion, word.substr(1), out);
  finish_conversion(conversion, out);
  EXPECT_EQ(out, "字");
  EXPECT_FALSE(open_conversion(conversion, "NO-SUCH-CHARSET"));
  EXPECT_TRUE(conversion_open(conversion));  // the open one stays
}

#include "web/render.h"

#include <gtest/gtest.h>

#include <map>

TEST(Render, Utf8FromShiftJis) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"abc", "abc"},
      {to_sjis("文字列").value(), "文字列"},
      {"\x80", "?"},                    // no character of CP932
      {"a\x82", "a?"},                  // a lead byte cut off at the end
      {"\x82\x20z", "? z"},             // a lead byte without its trail byte
      {"\xFD\xFE\xFF", "???"},
      {"\xA0", "?"},
      {"\xB1", "ｱ"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.in), c.out) << c.in;
}

TEST(Render, Utf8Validation) {
  EXPECT_TRUE(is_utf8("plain ascii"));
  EXPECT_TRUE(is_utf8("ＡＢＣ ｶﾀｶﾅ 文字 \xF0\x9F\x98\x80"));
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x96", "\x80"})
    EXPECT_FALSE(is_utf8(bad)) << bad;
}

TEST(Render, UrlDecodingAndEncoding) {
  EXPECT_EQ(url_decode("a%20b+c", true), "a b c");
  EXPECT_EQ(url_decode("a+b", false), "a+b");
  EXPECT_EQ(url_decode("%2f%2F", false), "//");
  EXPECT_EQ(url_decode("%00", false), std::string(1, '\0'));
  for (const char* bad : {"%", "%2", "%zz", "a%g0"}) EXPECT_FALSE(url_decode(bad, true)) << bad;
  EXPECT_EQ(url_encode("a b/c?&=%文"), "a%20b%2Fc%3F%26%3D%25%E6%96%87");
  EXPECT_EQ(url_decode(url_encode("a b/c?&=%文"), false), "a b/c?&=%文");
}

TEST(Render, Escaping) {
  EXPECT_EQ(html("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  std::string json;
  append_json("\"\\\n\t\x01</script>&", json);
  EXPECT_EQ(json, "\"\\\"\\\\\\n\\t\\u0001\\u003c/script\\u003e\\u0026\"");
}

namespace {

std::string entry_html(const std::string& utf8_text, const std::map<std::string, std::string>& links = {}) {
  std::string out;
  append_entry_html(to_sjis(utf8_text).value(), [&links](std::string_view name) -> std::optional<std::string> {
    auto it = links.find(std::string(name));
    if (it == links.end()) return std::nullopt;
    return it->second;
  }, out);
  return out;
}

}  // namespace

TEST(Render, EntryTextStylesAndControls) {
  EXPECT_EQ(entry_html("a\x1b[1mbold\x1b[0m b\n"), "a<span class=\"sgr-b\">bold</span> b\n");
  EXPECT_EQ(entry_html("\x1b[1;31mx\x1b[22my\x1b[mz\n"),
            "<span class=\"sgr-b sgr-fg1\">x</span><span class=\"sgr-fg1\">y</span>z\n");
  EXPECT_EQ(entry_html("\x1b[4mopen to the end"), "<span class=\"sgr-u\">open to the end</span>");
  // Other escapes and control bytes in caret notation; tab and line ends as they are.
  EXPECT_EQ(entry_html("\x1b]0;title\x07\tx\r\n"), "^[]0;title^G\tx^M\n");
  EXPECT_EQ(entry_html("\x1b[2J\x7f"), "^[[2J^?");
  EXPECT_EQ(entry_html("<b>&amp;</b>\n"), "&lt;b&gt;&amp;amp;&lt;/b&gt;\n");
}

TEST(Render, SeeAlsoLinks) {
  const std::map<std::string, std::string> links = {
      {"strcat", "/m/T/strcat"}, {"memcpy", "/n/memcpy"}, {"fopen", "/m/T/fopen"}};
  // Only in a see-also section, which the next heading ends; a name with a section number links whole.
  EXPECT_EQ(entry_html("【名前】\n  strcat\n【参照】\n  strcat, memcpy(3), nothing\n【注意】\n  strcat\n", links),
            "【名前】\n  strcat\n【参照】\n  <a class=\"see-also\" href=\"/m/T/strcat\">strcat</a>, "
            "<a class=\"see-also\" href=\"/n/memcpy\">memcpy(3)</a>, nothing\n【注意】\n  strcat\n");
  // A heading begins at the line's first byte and may end in blanks; digits begin no name.
  EXPECT_EQ(entry_html("【関連項目】 \n fopen 2fopen x_fopen\n", links),
            "【関連項目】 \n <a class=\"see-also\" href=\"/m/T/fopen\">fopen</a> 2fopen x_fopen\n");
  EXPECT_EQ(entry_html("  【参照】\n  fopen\n", links), "  【参照】\n  fopen\n");
  // A style around a name is no part of it.
  EXPECT_EQ(entry_html("【参照】\n\x1b[1mfopen\x1b[0m\n", links),
            "【参照】\n<span class=\"sgr-b\"><a class=\"see-also\" href=\"/m/T/fopen\">fopen</a></span>\n");
  // A name that only follows the trail byte of a double-byte character still links.
  EXPECT_EQ(entry_html("【参照】\nアfopen\n", links), "【参照】\nア<a class=\"see-also\" href=\"/m/T/fopen\">fopen</a>\n");
}

// Text shown on a page, from a manual or from the host's file names: no control byte raw.
TEST(Render, ShownTextAndHostNames) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain\ttab", "plain\ttab"},
      {std::string("\x1b[1m\x07\0\x7f\x01", 8), "^[[1m^G^@^?^A"},
      {"csi \xC2\x9B" "2J", "csi ?2J"},        // C1 CSI in UTF-8
      {"\xC2\xA0 \xC3\xA9", "\xC2\xA0 \xC3\xA9"},  // the characters just past C1 stay
  };
  for (const auto& c : cases) EXPECT_EQ(shown_text(c.in), c.out) << c.in;
  EXPECT_EQ(host_name_utf8("日本.MDF"), "日本.MDF");
  EXPECT_EQ(host_name_utf8(to_sjis("日本.MDF").value()), "日本.MDF");
}

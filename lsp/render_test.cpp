#include "lsp/render.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace {

ShownEntry strcpy_entry() {
  ShownEntry e;
  e.names = {"strcpy", "strncpy"};
  e.description = "文字列をコピーする";
  e.manual = "TARVIC";
  e.synopsis = ShownSection{"【書式】", "  #include <tvstring.h>\n\n  char *strcpy(char *dst, const char *src);\n"
                                         "  char *strncpy(char *dst, const char *src,\n                size_t n);\n"};
  e.return_value = ShownSection{"【戻り値】", "  dst を返す。\n"};
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "  line " + std::to_string(i) + "\n";
  e.explanation = ShownSection{"【解説】", text};
  e.see_also = {"strcat", "memcpy"};
  return e;
}

}  // namespace

TEST(Render, HoverMarkdownKeepsTheLayout) {
  const std::string md = hover_text({strcpy_entry()}, true, 20);
  EXPECT_EQ(md.substr(0, md.find('\n')), "**strcpy**, **strncpy** — 文字列をコピーする (TARVIC)");
  // The synopsis in a C block, its indent taken off, the lines as the manual has them.
  EXPECT_NE(md.find("【書式】\n```c\n#include <tvstring.h>\n\nchar *strcpy(char *dst, const char *src);\n"
                    "char *strncpy(char *dst, const char *src,\n              size_t n);\n```\n"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("【戻り値】\n```text\ndst を返す。\n```\n"), std::string::npos);
  EXPECT_NE(md.find("line 20\n…\n```\n"), std::string::npos) << "20 lines of the description, then …";
  EXPECT_EQ(md.find("line 21"), std::string::npos);
  EXPECT_NE(md.find("【参照】\n```text\nstrcat, memcpy\n```\n"), std::string::npos);
}

TEST(Render, HoverPlainAndSeveralEntries) {
  ShownEntry other;
  other.names = {"strcpy"};
  other.description = "a_b*c";
  other.manual = "GRAFIX";
  const std::string plain = hover_text({strcpy_entry(), other}, false, 20);
  EXPECT_EQ(plain.substr(0, plain.find('\n')), "strcpy, strncpy - 文字列をコピーする (TARVIC)");
  EXPECT_NE(plain.find("【書式】\n  #include <tvstring.h>\n\n  char *strcpy(char *dst, const char *src);\n"),
            std::string::npos);
  EXPECT_NE(plain.find("【参照】\n  strcat, memcpy\n"), std::string::npos);
  EXPECT_NE(plain.find("\nstrcpy - a_b*c (GRAFIX)\n"), std::string::npos);
  // In Markdown the second entry stands after a rule, its text escaped.
  const std::string md = hover_text({strcpy_entry(), other}, true, 20);
  EXPECT_NE(md.find("\n---\n\n**strcpy** — a\\_b\\*c (GRAFIX)\n"), std::string::npos) << md;
}

TEST(Render, FenceLongerThanTheBackticksOfTheText) {
  ShownEntry e;
  e.names = {"q"};
  e.synopsis = ShownSection{"【書式】", "  a ``` b\n"};
  EXPECT_NE(synopsis_text(e, true).find("````c\na ``` b\n````\n"), std::string::npos);
}

TEST(Render, Prototypes) {
  const struct {
    std::string synopsis;
    std::string name;
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> parameters;
    bool variadic;
  } cases[] = {
      {"  char *strcpy(char *dst, const char *src);\n  char *strncpy(char *dst, const char *src, size_t n);\n",
       "strcpy", {"char *strcpy(char *dst, const char *src);"}, {{"char *dst", "const char *src"}}, false},
      {"  char *strncpy(char *dst, const char *src,\n                size_t n);\n", "strncpy",
       {"char *strncpy(char *dst, const char *src, size_t n);"}, {{"char *dst", "const char *src", "size_t n"}}, false},
      {"  int printf(const char *format, ...);\n", "printf", {"int printf(const char *format, ...);"},
       {{"const char *format", "..."}}, true},
      {"  int rand(void);\n  void srand(unsigned seed);\n", "rand", {"int rand(void);"}, {{}}, false},
      {"  void qsort(void *base, size_t n, size_t size,\n    int (*compar)(const void *, const void *));\n", "qsort",
       {"void qsort(void *base, size_t n, size_t size, int (*compar)(const void *, const void *));"},
       {{"void *base", "size_t n", "size_t size", "int (*compar)(const void *, const void *)"}}, false},
      {"  tvmemcpy is like memcpy.\n", "memcpy", {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.synopsis);
    const std::vector<Prototype> found = prototypes_of(c.synopsis, c.name);
    ASSERT_EQ(found.size(), c.labels.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].label, c.labels[i]);
      std::vector<std::string> params;
      for (const Span& s : found[i].parameters) params.push_back(found[i].label.substr(s.begin, s.end - s.begin));
      EXPECT_EQ(params, c.parameters[i]);
      EXPECT_EQ(found[i].variadic, c.variadic);
    }
  }
}

TEST(Render, PlainTextOfControls) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"\x1b[1mstrcpy\x1b[0m", "strcpy"},
      {"\x1b[1;31mred\x1b[m", "red"},
      {"a\x07" "b\rc\x7f", "a^Gb^Mc^?"},
      {"\x1b]0;title\x07", "^[]0;title^G"},
      {"\x1b[" + std::string(kMaxSgrParameters + 1, '1') + "m", "^[[" + std::string(kMaxSgrParameters + 1, '1') + "m"},
      {"tab\tand\nline", "tab\tand\nline"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_text(c.text), c.shown) << c.text;
}

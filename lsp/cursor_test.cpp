#include "lsp/cursor.h"

#include <gtest/gtest.h>

namespace {

// |text| with the cursor written as '|': the text without it and the cursor's offset.
std::pair<std::string, size_t> at_bar(std::string_view text) {
  const size_t at = text.find('|');
  return {std::string(text.substr(0, at)) + std::string(text.substr(at + 1)), at};
}

std::string word(std::string_view text, Span s) { return std::string(text.substr(s.begin, s.end - s.begin)); }

}  // namespace

TEST(Cursor, IdentifierUnderAndBefore) {
  const struct {
    const char* text;
    const char* under;
    const char* before;
  } cases[] = {
      {"  str|cpy(a, b);", "strcpy", "str"},
      {"  strcpy|(a, b);", "strcpy", "strcpy"},
      {"  |strcpy(a, b);", "strcpy", ""},
      {"x = 1|2;", "", ""},
      {"x = 0x1|f;", "", ""},
      {"a->mem|cpy", "memcpy", "mem"},
      {"_exit|", "_exit", "_exit"},
      {"( |)", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [text, at] = at_bar(c.text);
    EXPECT_EQ(word(text, identifier_at(text, at)), c.under);
    EXPECT_EQ(word(text, word_before(text, at)), c.before);
  }
}

TEST(Cursor, OpenCallsAndTheirParameter) {
  const struct {
    const char* text;
    std::vector<std::pair<std::string, int>> calls;  // innermost first
    const char* why;
  } cases[] = {
      {"memcpy(|", {{"memcpy", 0}}, "just opened"},
      {"memcpy(dst, src, |", {{"memcpy", 2}}, "third parameter"},
      {"memcpy (dst, |", {{"memcpy", 1}}, "a blank before the parenthesis"},
      {"memcpy(dst, f(a, b), |", {{"memcpy", 2}}, "a finished call's commas do not count"},
      {"memcpy(dst, f(a, |", {{"f", 1}, {"memcpy", 1}}, "nested calls, innermost first"},
      {"memcpy(buf[i, j], |", {{"memcpy", 1}}, "commas inside brackets"},
      {"printf(\"a, b (\", |", {{"printf", 1}}, "commas and parentheses in a string"},
      {"printf('(', ',', |", {{"printf", 2}}, "in character constants"},
      {"f(a /* , ( */, |", {{"f", 1}}, "in a block comment"},
      {"f(a, // , (\n |", {{"f", 1}}, "in a line comment"},
      {"if (strcmp(a, |", {{"strcmp", 1}, {"", 0}}, "a keyword's parenthesis is no call"},
      {"for (i = 0; i < strlen(s|", {{"strlen", 0}, {"", 0}}, "a for loop's head keeps its parenthesis"},
      {"memcpy(a, b, c);\nx = |", {}, "a closed call"},
      {"memcpy(a, b\n;\nx = |", {}, "an unclosed call ended by ';'"},
      {"f(a, {\n x(|", {{"x", 0}}, "a block inside a call hides the call"},
      {"f(a, \"unfinished|", {}, "inside a string"},
      {"f(a, /* open |", {}, "inside a comment"},
      {"f(a)) , g(|", {{"g", 0}}, "a closer too many"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto [text, at] = at_bar(c.text);
    std::vector<std::pair<std::string, int>> got;
    for (const OpenCall& call : open_calls(text, at)) got.emplace_back(call.name, call.parameter);
    EXPECT_EQ(got, c.calls);
  }
}

TEST(Cursor, DeepAndLongTextsStayBounded) {
  // Deeper than the followed depth: the brackets still pair, the call outside them is found.
  std::string text = "memcpy(a, " + std::string(1000, '(') + std::string(1000, ')') + ", ";
  std::vector<OpenCall> calls = open_calls(text, text.size());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "memcpy");
  EXPECT_EQ(calls[0].parameter, 2);
  // A call opened further back than the scan reaches is not seen; one within it is.
  text = "far(\n" + std::string(kMaxCallScanBytes, ' ') + "\nnear(a, ";
  calls = open_calls(text, text.size());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "near");
}

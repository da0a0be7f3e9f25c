#include "lsp/document.h"

#include <gtest/gtest.h>

namespace {

constexpr PositionEncoding k16 = PositionEncoding::kUtf16;
constexpr PositionEncoding k8 = PositionEncoding::kUtf8;

}  // namespace

TEST(Document, PositionsToOffsets) {
  // "é" is 2 bytes and 1 unit, "日" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
  const std::string text = "aé日😀b\r\nx\ry\nlast";
  const struct {
    Position position;
    PositionEncoding encoding;
    size_t offset;
    const char* why;
  } cases[] = {
      {{0, 0}, k16, 0, "start"},
      {{0, 2}, k16, 3, "after a two-byte character"},
      {{0, 3}, k16, 6, "after a three-byte character"},
      {{0, 4}, k16, 6, "between the halves of a surrogate pair: the character's start"},
      {{0, 5}, k16, 10, "after the pair"},
      {{0, 6}, k16, 11, "the line's end, before CR LF"},
      {{0, 99}, k16, 11, "beyond the line's end: its end"},
      {{0, 6}, k8, 6, "UTF-8 counts bytes"},
      {{0, 7}, k8, 6, "inside a character in bytes: its start"},
      {{1, 0}, k16, 13, "after CR LF"},
      {{2, 0}, k16, 15, "after a lone CR"},
      {{3, 2}, k16, 19, "last line"},
      {{9, 0}, k16, text.size(), "beyond the last line: the end"},
      {{-1, 5}, k16, 0, "a negative line: the start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(offset_of(text, c.position, c.encoding), c.offset);
  }
  // And back, at character starts.
  for (size_t offset : {size_t{0}, size_t{3}, size_t{6}, size_t{10}, size_t{13}, size_t{15}, size_t{19}}) {
    for (PositionEncoding e : {k16, k8}) {
      SCOPED_TRACE(offset);
      EXPECT_EQ(offset_of(text, position_of(text, offset, e), e), offset);
    }
  }
}

TEST(Document, BytesThatAreNoUtf8CountOneEach) {
  const std::string text = "\xff\xc3(x";  // a stray byte, a lead byte without its trail
  EXPECT_EQ(offset_of(text, {0, 2}, k16), 2u);
  EXPECT_EQ(position_of(text, 3, k16).character, 3);
}

TEST(Document, EditsOfRanges) {
  const struct {
    std::string text;
    Position start, end;
    std::string replacement;
    PositionEncoding encoding;
    std::string after;
    const char* why;
  } cases[] = {
      {"int main() {\n}\n", {1, 0}, {1, 0}, "  strcpy(a, b);\n", k16, "int main() {\n  strcpy(a, b);\n}\n", "insert a line"},
      {"strcpy(a)", {0, 7}, {0, 8}, "dst", k16, "strcpy(dst)", "replace a word"},
      {"日本x", {0, 2}, {0, 3}, "y", k16, "日本y", "after two wide characters in UTF-16"},
      {"日本x", {0, 6}, {0, 7}, "y", k8, "日本y", "the same in UTF-8 bytes"},
      {"a\nb\nc", {0, 1}, {2, 0}, "", k16, "ac", "join lines"},
      {"abc", {0, 1}, {5, 0}, "", k16, "a", "an end beyond the text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string text = c.text;
    EXPECT_TRUE(apply_edit(text, c.start, c.end, c.replacement, c.encoding));
    EXPECT_EQ(text, c.after);
  }
  std::string text = "abc";
  EXPECT_FALSE(apply_edit(text, {0, 2}, {0, 1}, "x", k16));
  EXPECT_EQ(text, "abc");
}

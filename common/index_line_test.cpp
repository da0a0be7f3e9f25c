#include "common/index_line.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

TEST(IndexLine, TakingLinesApart) {
  struct Case {
    std::string line;
    bool split_ok;
    // Compared only where split_ok is set, as offset and count are only where numbers_ok is.
    std::string names, description;
    bool numbers_ok;
    int64_t offset;
    int32_t count;
    const char* why;
  };
  // The byte right after the first '-' is dropped whatever it is, so "alpha-beta - text" leaves
  // "eta - text". Literals are broken after \x40 because a hex escape would swallow the digit that
  // follows. The line with NUL bytes gives its length, 16, since a string made from the bare
  // literal would end at the first NUL.
  const std::vector<Case> cases = {
      {"     28    8 : alpha beta - compute things\n", true, " alpha beta ", "compute things\n", true, 28, 8,
       "the worked example"},
      {"     28    8 : alpha-beta - text\n", true, " alpha", "eta - text\n", true, 28, 8,
       "the first '-' ends the names"},
      {"     28    8 alpha beta - x\n", false, "", "", true, 28, 8, "no ':'"},
      {"     28    8 : alpha beta\n", false, "", "", true, 28, 8, "no '-' after the ':'"},
      {"- 1 2 : x\n", false, "", "", false, 0, 0, "a '-' only before the ':'"},
      {"\n", false, "", "", false, 0, 0, "an empty line"},
      {"     28\t   8 : a - b\n", true, " a ", "b\n", false, 0, 0, "a tab after the offset"},
      {"     28    8\t: a - b\n", true, " a ", "b\n", false, 0, 0, "a tab after the count"},
      {"12345678    3 : a - b\n", true, " a ", "b\n", true, 12345678, 3, "eight digits read in full"},
      {"9223372036854775807 1 : a - b\n", true, " a ", "b\n", true, INT64_MAX, 1, "the largest offset"},
      {"9223372036854775808 1 : a - b\n", true, " a ", "b\n", false, 0, 0, "an offset too large"},
      {"1 2147483648 : a - b\n", true, " a ", "b\n", false, 0, 0, "a line count too large"},
      {"1 2147483647 : a - b\n", true, " a ", "b\n", true, 1, INT32_MAX, "the largest line count"},
      {"  : a - b\n", true, " a ", "b\n", false, 0, 0, "no digits"},
      {"1 : a - b\n", true, " a ", "b\n", false, 0, 0, "no line count"},
      {"-5 3 : a - b\n", true, " a ", "b\n", false, 0, 0, "a signed offset"},
      {"5 -3 : a - b\n", true, " a ", "b\n", false, 0, 0, "a signed line count"},
      {"+5 3 : a - b\n", true, " a ", "b\n", false, 0, 0, "a plus sign"},
      {"0005 0003 : a - b\n", true, " a ", "b\n", true, 5, 3, "leading zeros"},
      {"\x81\x40" "5 \x81\x40" "6 : a - b\n", true, " a ", "b\n", true, 5, 6, "ideographic spaces before numbers"},
      {"5\x81\x40" "6 : a - b\n", true, " a ", "b\n", false, 0, 0, "an ideographic space after a number"},
      {"1 2 : a -", true, " a ", "", true, 1, 2, "nothing after the '-'"},
      {"1 2 : a -x", true, " a ", "", true, 1, 2, "one byte after the '-'"},
      {"1 2 : a:b - c:d-e\n", true, " a:b ", "c:d-e\n", true, 1, 2, "':' in names, ':' and '-' in the description"},
      {std::string("1 2 : a\0b - c\0d\n", 16), true, std::string(" a\0b ", 5), std::string("c\0d\n", 4), true, 1, 2,
       "NUL bytes are ordinary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    IndexEntry e;
    ASSERT_EQ(split_index_line(c.line, e), c.split_ok);
    if (c.split_ok) {
      EXPECT_EQ(e.names, c.names);
      EXPECT_EQ(e.description, c.description);
    }
    // A fresh entry, read even when the split failed: the line without ':' still yields 28 and 8.
    IndexEntry n;
    ASSERT_EQ(parse_index_numbers(c.line, n), c.numbers_ok);
    if (c.numbers_ok) {
      EXPECT_EQ(n.offset, c.offset);
      EXPECT_EQ(n.line_count, c.count);
    }
  }
}

namespace {

// The room of a line that put_index_line is given in the tests.
constexpr size_t kRoom = 4096;

}  // namespace

TEST(IndexLine, WritingLines) {
  // put_index_line against the C library's formatting of the numbers, in and beyond their
  // usual columns.
  struct Case {
    int64_t offset;
    int32_t line_count;
  };
  // 9999999 and 9999 just fill the columns of 7 and 4, and 10000000 and 10000 overflow them by one
  // digit. 2147483648 is one more than an int32_t holds.
  const std::vector<Case> cases = {
      {0, 0},        {0, 1},    {14, 4},   {9999999, 9999}, {10000000, 10000}, {12345678, 12345},
      {2147483648LL, 7}, {123, 45}, {INT64_MAX, INT32_MAX},
  };
  char line[kRoom];
  auto put = [&line](int64_t offset, int32_t line_count, std::string_view names, std::string_view description,
                     size_t max = kRoom) {
    // Old bytes are overwritten so that text left by an earlier call cannot pass for new output.
    memset(line, '#', sizeof line);
    // A returned length of 0 becomes an empty string, which is how a refusal shows below.
    return std::string(line, put_index_line(line, max, offset, line_count, names, description));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%7" PRId64 " %4" PRId32 " : ", c.offset, c.line_count);
    const std::string expected = numbers + std::string("abs labs - absolute value");
    EXPECT_EQ(put(c.offset, c.line_count, "abs labs ", "absolute value"), expected);
    EXPECT_EQ(format_index_line(c.offset, c.line_count, "abs labs ", "absolute value"), expected + "\n");
  }
  EXPECT_EQ(format_index_line(12345678, 12345, "x ", ""), "12345678 12345 : x - \n");

  // A line of |max| bytes is written, one byte more is refused; so is one far too long.
  const std::string names(100 - std::string_view("      0    1 : - ").size(), 'n');
  // The fixed part takes 17 bytes (7 + 1 + 4 + 3 + 2), so 83 bytes of names make exactly 100.
  EXPECT_EQ(put(0, 1, names, "", 100).size(), 100u);
  EXPECT_EQ(put(0, 1, names, "d", 100), "");
  // Names and description are each at least as long as the whole buffer, so copying before
  // checking the length would overrun it.
  EXPECT_EQ(put(0, 1, names + std::string(kRoom, 'n'), std::string(kRoom, 'd')), "");

  IndexEntry e;
  std::string written = format_index_line(2147483648LL, 7, "a b ", "d");
  ASSERT_TRUE(split_index_line(written, e));
  ASSERT_TRUE(parse_index_numbers(written, e));
  EXPECT_EQ(e.offset, 2147483648LL);
  EXPECT_EQ(e.line_count, 7);
  // The blank written after ':' belongs to the names field when read, so "a b " comes back with
  // one in front.
  EXPECT_EQ(e.names, " a b ");
}

// The fast path of a whole line gives what its plain twin gives, on the usual lines and on
// those it leaves to the twin.
TEST(IndexLine, WholeLineAsItsPlainTwin) {
  const std::string lines[] = {
      "     10    3 : strcpy strncpy - copy\n",  // as mkmdf writes it
      "10 3 :a- b",                             // no line end, no blanks around the names
      "\t10 3 : a - b\n",                       // a tab before the numbers
      "10\t3 : a - b\n",                        // a tab between them
      "1234567890 3 : a - b\n",                 // more digits than the fast path reads
      "9223372036854775808 1 : a - b\n",        // an offset past its type
      "10 2147483648 : a - b\n",                // a count past its type
      "10 3 a - b\n",                           // no ':'
      "10 3 : a b\n",                           // no '-' after it
      "10 : a - b\n",                           // one number
      "10 3 x: a - b\n",                        // bytes before the ':'
      "10 3 :-\n",                              // empty names and description
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    IndexEntry whole, plain;
    const bool whole_ok = split_whole_index_line(line, whole);
    ASSERT_EQ(whole_ok, split_index_line(line, plain) && parse_index_numbers(line, plain));
    if (!whole_ok) continue;
    EXPECT_EQ(whole.names, plain.names);
    EXPECT_EQ(whole.description, plain.description);
    EXPECT_EQ(whole.offset, plain.offset);
    EXPECT_EQ(whole.line_count, plain.line_count);
  }
}

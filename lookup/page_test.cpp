#include "lookup/page.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "common/test_util.h"
#include "lookup/output.h"

namespace {

// Loads the rules of an index file whose skip section holds |lines|.
int load_from(const std::string& skip_lines, bool with_end = true) {
  ScopedTempDir dir;
  write_file(dir.path + "X.MDF", "X.MAN\nfree\n# SKIP DATA\n" + skip_lines + (with_end ? "# INDEX LIST\n" : ""));
  TextReader r;
  EXPECT_TRUE(reader_open(r, dir.path + "X.MDF"));
  int result = load_skip_rules(r);
  reader_close(r);
  return result;
}

// What print_page writes for the manual |text|.
std::string printed(const std::string& text, int64_t offset, int32_t count, int* result = nullptr) {
  ScopedTempDir dir;
  write_file(dir.path + "X.MAN", text);
  TextWriter out;
  EXPECT_TRUE(writer_create_new(out, dir.path + "out"));
  out_stream = &out;
  int r = print_page(dir.path + "X.MAN", offset, count);
  if (result) *result = r;
  writer_close(out);
  out_stream = nullptr;
  return read_file(dir.path + "out");
}

}  // namespace

TEST(Page, LoadSkipRules) {
  ASSERT_EQ(load_from("$BLANK_ONLY\n$PAGE_NUMBER  \nSample Library Reference \t\n"), 0);
  EXPECT_TRUE(skip_rules.blank_only);
  EXPECT_TRUE(skip_rules.page_number);
  ASSERT_EQ(skip_rules.skip_count, 1);
  EXPECT_EQ(std::string(skip_rules.skip_texts[0], skip_rules.skip_lengths[0]), "Sample Library Reference");

  ASSERT_EQ(load_from(std::string(100, 'h') + "\n  lead\n\n# skip data\n"), 0);
  ASSERT_EQ(skip_rules.skip_count, 4);
  EXPECT_EQ(skip_rules.skip_lengths[0], 80);  // cut to its first 80 bytes
  EXPECT_EQ(std::string(skip_rules.skip_texts[1], skip_rules.skip_lengths[1]), "  lead");
  EXPECT_EQ(skip_rules.skip_lengths[2], 0);  // an empty line is an empty skip text
  EXPECT_EQ(std::string(skip_rules.skip_texts[3], skip_rules.skip_lengths[3]), "# skip data");
  EXPECT_FALSE(skip_rules.blank_only);

  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "text" + std::to_string(i) + "\n";
  ASSERT_EQ(load_from(twenty + "$PAGE_NUMBER\nextra\n$BLANK_ONLY\n"), 0);
  EXPECT_EQ(skip_rules.skip_count, 20);
  EXPECT_TRUE(skip_rules.page_number);   // before the 21st text: still takes effect
  EXPECT_FALSE(skip_rules.blank_only);   // after it: no effect

  EXPECT_EQ(load_from("$BLANK_ONLY\n", false), -1);
  ScopedTempDir dir;
  write_file(dir.path + "E.MDF", "E.MAN\n# INDEX LIST\n");
  TextReader r;
  ASSERT_TRUE(reader_open(r, dir.path + "E.MDF"));
  EXPECT_EQ(load_skip_rules(r), -1);
  reader_close(r);
}

TEST(Page, FilteredLines) {
  ASSERT_EQ(load_from("$BLANK_ONLY\n$PAGE_NUMBER\nSample Library Reference\n"), 0);
  struct Case {
    std::string piece;
    bool dropped;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"\n", true, "empty line"},
      {" \t\x81\x40\n", true, "blanks only, the ideographic space included"},
      {"   ", false, "blanks without a line end"},
      {"                 - 1 -\n", true, "centred page number"},
      {"- 12 -\n", true, "- 12 -"},
      {"-12-\n", true, "-12-"},
      {"  - 3 -   page three\n", true, "text after the second '-'"},
      {"- 12\n", false, "no second '-'"},
      {"-- 12 --\n", false, "two leading '-'"},
      {"- A -\n", false, "a letter"},
      {"- \x82\x50\x82\x51 -\n", false, "full-width digits"},
      {"Sample Library Reference\n", true, "the running header"},
      {"Sample Library Reference, page 2\n", true, "a line the skip text begins"},
      {" Sample Library Reference\n", false, "a blank before the header"},
      {"Sample Library\n", false, "shorter than the skip text"},
      {"NAME\n", false, "ordinary text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(is_filtered_line(c.piece), c.dropped);
  }
  ASSERT_EQ(load_from("\n"), 0);  // an empty skip text drops every line
  EXPECT_TRUE(is_filtered_line("anything\n"));
}

TEST(Page, GapsBecomeOneEmptyLine) {
  ASSERT_EQ(load_from("$BLANK_ONLY\n$PAGE_NUMBER\nHEAD\n"), 0);
  struct Case {
    std::string manual;
    int32_t count;
    std::string expected;
    const char* why;
  };
  const std::string long_line = std::string(1023, 'x') + "HEAD" + std::string(10, 'y');
  const std::vector<Case> cases = {
      {"\r\n\r\nA\r\n", 3, "\nA\n\n", "dropped pieces first: one empty line before"},
      {"A\r\n\r\n- 2 -\r\nHEAD\r\n\r\nB\r\n", 6, "A\n\nB\n\n", "a run between two printed pieces"},
      {"A\r\n\r\n\r\n", 3, "A\n\n", "a run at the end is not shown"},
      {"\r\nHEAD\r\n", 2, "\n", "every piece dropped: one empty line"},
      {"A\r\n", 0, "\n", "no lines"},
      {"A\r\n", -5, "\n", "a negative count"},
      {"A\r\n   ", 2, "A\n   \n", "blanks without a line end at the end are printed"},
      {long_line + "\r\nC\r\n", 3, std::string(1023, 'x') + "\nC\n\n", "a dropped continuation piece leaves a gap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int result = 1;
    EXPECT_EQ(printed(c.manual, 0, c.count, &result), c.expected);
    EXPECT_EQ(result, 0);
  }
}

TEST(Page, Failures) {
  ASSERT_EQ(load_from(""), 0);
  int result = 0;
  EXPECT_EQ(printed("A\r\nB\r\n", 0, 5, &result), "A\nB\n");  // no closing empty line
  EXPECT_EQ(result, -1);
  EXPECT_EQ(printed("A\r\n", 100, 1, &result), "");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(printed("A\r\n", 100, 0, &result), "\n");  // the move past the end is no failure
  EXPECT_EQ(result, 0);
  TextWriter out;
  writer_attach(out, -1);
  out_stream = &out;
  EXPECT_EQ(print_page("/nonexistent/X.MAN", 0, 0), -1);
  out_stream = nullptr;
}

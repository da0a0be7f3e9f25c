/*
 * Checks the display rules in three steps: taking them from the head of an index file, applying
 * them to single pieces, and printing whole entries with read_page. load_from wraps skip lines in
 * a complete index head, and printed runs read_page on a manual written to a temporary directory
 * and collects the text, the messages and the result. The manuals are written with "\r\n" while
 * the expected output has "\n", so the tests also rely on the reader's handling of line ends.
 */
#include "lookup/page.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "common/test_util.h"
#include "lookup/test_receiver.h"

namespace {

// Takes into |rules| the rules of an index file head whose skip section holds |lines|.
bool load_from(const std::string& skip_lines, SkipRules& rules, bool with_end = true) {
  // Without the closing "# INDEX LIST" the section never ends, which is how a test gets a load
  // that fails.
  return parse_skip_rules("X.MAN\nfree\n# SKIP DATA\n" + skip_lines + (with_end ? "# INDEX LIST\n" : ""), rules);
}

// What read_page hands over with |rules| for the manual |text|, and what it returns.
struct Printed {
  std::string output;    // the printed text
  std::string messages;  // the messages of the problems
  bool result = false;
};

Printed printed(const SkipRules& rules, const std::string& text, int64_t offset, int32_t count) {
  ScopedTempDir dir;
  write_file(dir.path + "X.MAN", text);
  RecordingReceiver receiver;
  TextReader manual;
  Printed p;
  p.result = read_page(manual, rules, dir.path + "X.MAN", offset, count, receiver);
  p.messages = receiver.messages;
  p.output = receiver.output;
  // The messages name the manual by its path, which changes from run to run.
  for (size_t at; (at = p.messages.find(dir.path)) != std::string::npos;) p.messages.replace(at, dir.path.size(), "DIR/");
  return p;
}

}  // namespace

TEST(Page, LoadSkipRules) {
  SkipRules rules;
  // Trailing blanks and tabs are cut both from a keyword and from a skip text, so "$PAGE_NUMBER  "
  // still counts as the keyword.
  ASSERT_TRUE(load_from("$BLANK_ONLY\n$PAGE_NUMBER  \nSample Library Reference \t\n", rules));
  EXPECT_TRUE(rules.blank_only);
  EXPECT_TRUE(rules.page_number);
  ASSERT_EQ(rules.skip_count, 1);
  EXPECT_EQ(std::string(rules.skip_texts[0], rules.skip_lengths[0]), "Sample Library Reference");

  // Loads into the rules filled above, so the check of blank_only below also shows that a load
  // clears what an earlier one set. Leading blanks are kept, and the section names are
  // case-sensitive: "# skip data" is an ordinary text.
  ASSERT_TRUE(load_from(std::string(100, 'h') + "\n  lead\n\n# skip data\n", rules));
  ASSERT_EQ(rules.skip_count, 4);
  EXPECT_EQ(rules.skip_lengths[0], 80);  // cut to its first 80 bytes
  EXPECT_EQ(std::string(rules.skip_texts[1], rules.skip_lengths[1]), "  lead");
  EXPECT_EQ(rules.skip_lengths[2], 0);  // an empty line is an empty skip text
  EXPECT_EQ(std::string(rules.skip_texts[3], rules.skip_lengths[3]), "# skip data");
  EXPECT_FALSE(rules.blank_only);

  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "text" + std::to_string(i) + "\n";
  // The keyword takes no place among the 20 texts. "extra" would be the 21st, so reading stops
  // there and "$BLANK_ONLY" is not reached.
  ASSERT_TRUE(load_from(twenty + "$PAGE_NUMBER\nextra\n$BLANK_ONLY\n", rules));
  EXPECT_EQ(rules.skip_count, 20);
  EXPECT_TRUE(rules.page_number);   // before the 21st text: still takes effect
  EXPECT_FALSE(rules.blank_only);   // after it: no effect

  EXPECT_FALSE(load_from("$BLANK_ONLY\n", rules, false));
  EXPECT_FALSE(parse_skip_rules("E.MAN\n# INDEX LIST\n", rules));  // no skip section
  // The file is read as the text is taken apart: the same rules from a file.
  ScopedTempDir dir;
  write_file(dir.path + "E.MDF", "E.MAN\r\n# SKIP DATA\r\n$BLANK_ONLY \r\nHEAD\r\n# INDEX LIST\r\n");
  TextReader r;
  ASSERT_TRUE(reader_open(r, dir.path + "E.MDF"));
  ASSERT_TRUE(load_skip_rules(r, rules));
  EXPECT_TRUE(rules.blank_only);
  ASSERT_EQ(rules.skip_count, 1);
  EXPECT_EQ(std::string(rules.skip_texts[0], rules.skip_lengths[0]), "HEAD");
  reader_close(r);
}

TEST(Page, FilteredLines) {
  SkipRules rules;
  ASSERT_TRUE(load_from("$BLANK_ONLY\n$PAGE_NUMBER\nSample Library Reference\n", rules));
  struct Case {
    std::string piece;
    bool dropped;
    const char* why;
  };
  // A page number needs a '-', digits and another '-', with blanks allowed between them: "-- 12
  // --" fails because a '-' follows the first one where a digit is due. A skip text has to match
  // from the first byte and in full. "Sample Library\n" has 15 bytes against the 24 of the header,
  // so it is kept.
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
    EXPECT_EQ(is_filtered_line(rules, c.piece), c.dropped);
  }
  ASSERT_TRUE(load_from("\n", rules));  // an empty skip text drops every line
  EXPECT_TRUE(is_filtered_line(rules, "anything\n"));
}

TEST(Page, GapsBecomeOneEmptyLine) {
  SkipRules rules;
  ASSERT_TRUE(load_from("$BLANK_ONLY\n$PAGE_NUMBER\nHEAD\n", rules));
  struct Case {
    std::string manual;
    int32_t count;
    std::string expected;
    const char* why;
  };
  // A piece holds at most 1023 bytes, so this line is read as two: the x's without a line end,
  // then "HEAD" and the y's, which the skip text drops.
  const std::string long_line = std::string(1023, 'x') + "HEAD" + std::string(10, 'y');
  // The count is of pieces, not lines: the last row needs 3 for two lines. There the "\n" that
  // closes the gap also ends the row of x's. In the second row "A" is shown, four pieces are
  // dropped, and "B" comes after a single empty line. The final "\n" of each expected text is the
  // one that ends every page.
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
    const Printed p = printed(rules, c.manual, 0, c.count);
    EXPECT_EQ(p.output, c.expected);
    EXPECT_EQ(p.messages, "");
    EXPECT_TRUE(p.result);
  }
}

TEST(Page, Failures) {
  SkipRules rules;
  // No rules at all, so each piece read is handed over unchanged.
  ASSERT_TRUE(load_from("", rules));
  struct Case {
    std::string manual;
    int64_t offset;
    int32_t count;
    std::string output, messages;
    bool result;
    const char* why;
  };
  // In the first row two of the five pieces are handed over before the third read fails, so the
  // output holds them but no closing line. A move past the end succeeds, and only the read after
  // it fails. With a count of 0 nothing is read, so the same offset gives an empty page and no
  // problem.
  const std::vector<Case> cases = {
      {"A\r\nB\r\n", 0, 5, "A\nB\n", "Can't read manual page 'DIR/X.MAN'\n", false,
       "the manual ends inside the page: no closing empty line"},
      {"A\r\n", 100, 1, "", "Can't read manual page 'DIR/X.MAN'\n", false, "the page begins past the end"},
      {"A\r\n", 100, 0, "\n", "", true, "the move past the end is no failure"},
      {"A\r\n", -1, 1, "", "Can't seek to manual page 'DIR/X.MAN'\n", false, "a negative offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Printed p = printed(rules, c.manual, c.offset, c.count);
    EXPECT_EQ(p.output, c.output);
    EXPECT_EQ(p.messages, c.messages);
    EXPECT_EQ(p.result, c.result);
  }
  RecordingReceiver receiver;
  TextReader manual;
  // The manual is opened before the count is looked at, so a missing file is a problem even for an
  // entry of no lines.
  EXPECT_FALSE(read_page(manual, rules, "/nonexistent/X.MAN", 0, 0, receiver));
  // Asserted rather than expected, because the lines below read the first problem.
  ASSERT_EQ(receiver.problems.size(), 1u);
  EXPECT_EQ(receiver.problems[0].kind, ProblemKind::kManualOpen);
  EXPECT_EQ(receiver.problems[0].path, "/nonexistent/X.MAN");
  EXPECT_EQ(receiver.messages, "Can't open manual file '/nonexistent/X.MAN'\n");
}

// The matches of a text search in one entry's printed text, as varek-web marks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"
#include "common/text_reader.h"
#include "lookup/index_header.h"
#include "lookup/lookup.h"
#include "lookup/page.h"
#include "lookup/test_receiver.h"

namespace {

// The matches as "line:begin-end" parts, a space between parts of one match, " | " between
// matches.
std::string shown(const std::vector<TextMatch>& matches) {
  std::string out;
  for (const TextMatch& match : matches) {
    if (!out.empty()) out += " | ";
    for (size_t i = 0; i < match.lines.size(); ++i) {
      const TextMatchLine& l = match.lines[i];
      out += (i ? " " : "") + std::to_string(l.line) + ":" + std::to_string(l.begin) + "-" + std::to_string(l.end);
    }
  }
  return out;
}

}  // namespace

TEST(TextMatches, LinesAndBytesOfEachMatch) {
  struct Row {
    const char* printed;
    std::vector<size_t> page_breaks;
    const char* keyword;
    bool fold;
    const char* want;
    const char* why;
  };
  const Row rows[] = {
      {"an open file\nopen\n\n", {}, "open", true, "0:3-7 | 1:13-17", "each match on its line"},
      {"open open\n\n", {}, "OPEN", true, "0:0-4 | 0:5-9", "two on one line, letters folded"},
      {"open open\n\n", {}, "OPEN", false, "", "none with -c"},
      {"a buffer\n  overrun.\n\n", {}, "buffer overrun", true, "0:2-8 1:11-18", "over a wrap: both lines"},
      {"ab\ncd\nef\n\n", {}, "bcde", true, "0:1-2 1:3-5 2:6-7", "over two wraps"},
      {"a buffer\n\noverrun\n\n", {9}, "bufferoverrun", true, "0:2-8 2:10-17", "past a page break's empty line"},
      {"a buffer\n\noverrun\n\n", {}, "bufferoverrun", true, "", "not past a paragraph's"},
      {"a buffer\noverrun\n\n", {}, "buffer ", true, "0:2-8", "a trailing space that is the wrap"},
      {"x\ny\n\n", {}, " ", true, "0:1-1", "a space that is a wrap has no bytes"},
      {"open\nfile\n\n", {}, "^file$", true, "1:5-9", "anchors within a line"},
      {"ab\n\n", {}, "", true, "0:0-0 | 1:3-3", "the empty keyword: each line"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(shown(find_text_matches(row.printed, row.page_breaks, row.keyword, row.fold)), row.want);
  }
}

TEST(TextMatches, PageBreaksAsThePageReaderAnnouncesThem) {
  // A paragraph over a page break (page number, running header) and then over a blank line:
  // the match runs on over the first, not the second.
  ScopedTempDir dir;
  const std::string path = dir.path + "M.MAN";
  write_file(path, "a buffer\r\n\r\n  - 4 -\r\nHDR\r\noverrun here, a buffer\r\n\r\noverrun\r\n");
  SkipRules rules;
  rules.blank_only = rules.page_number = true;
  memcpy(rules.skip_texts[0], "HDR", 3);
  rules.skip_lengths[rules.skip_count++] = 3;
  TextReader reader;
  RecordingReceiver page;
  ASSERT_TRUE(read_page(reader, rules, path, 0, 7, page));
  EXPECT_EQ(page.output, "a buffer\n\noverrun here, a buffer\n\noverrun\n\n");
  EXPECT_EQ(page.page_breaks, std::vector<size_t>{9});
  EXPECT_EQ(shown(find_text_matches(page.output, page.page_breaks, "buffer overrun", true)), "0:2-8 2:10-17");
}

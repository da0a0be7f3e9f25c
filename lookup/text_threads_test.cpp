#include "lookup/text_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "lookup/search.h"
#include "lookup/test_receiver.h"

namespace {

// A manual of |entries| entries of a few lines each: CR LF and lone LF line ends, Shift-JIS
// words, a lone lead byte at the end of some lines, page headers and numbers that the display
// rules drop, long lines past a piece, and a Ctrl-Z after entry |ctrl_z_after| (none when
// negative). Fills |starts| with each entry's offset and |counts| with its pieces.
std::string make_manual(int entries, int ctrl_z_after, std::vector<int64_t>& starts, std::vector<int32_t>& counts) {
  const std::vector<std::string> words = {"open ", "close ", "int ", "\x83\x6E\x83\x93\x83\x68\x83\x8B ",
                                          "\x83\x41 ", "buffer ", "\x81\x40", "A ", "pen\r "};
  TestRandom random{7u};
  std::string text;
  for (int e = 0; e < entries; ++e) {
    starts.push_back(static_cast<int64_t>(text.size()));
    int32_t pieces = 0;
    const uint32_t lines = 1 + random(6);
    for (uint32_t l = 0; l < lines; ++l) {
      std::string line;
      switch (random(12)) {
        case 0: line = "HDR running header"; break;
        case 1: line = "      - " + std::to_string(e) + " -"; break;
        case 2: break;
        case 3: line = std::string(1500 + random(800), 'w'); break;
        default:
          for (uint32_t n = random(6); n > 0; --n) line += words[random(static_cast<uint32_t>(words.size()))];
          if (random(9) == 0) line += '\x83';  // a lead byte without its trail byte
          if (e % 4999 == 17 && l == 0) line += "tvRare" + std::to_string(e);
      }
      pieces += static_cast<int32_t>(line.size() / 1023 + 1);
      text += line + (random(3) ? "\r\n" : "\n");
    }
    counts.push_back(pieces);
    if (e == ctrl_z_after) text += "before\x1a" "after\r\n";
  }
  return text;
}

// An index list over the entries, each line "offset count : name - description".
std::string index_line(int64_t offset, int32_t count, int e) {
  return std::to_string(offset) + " " + std::to_string(count) + " : e" + std::to_string(e) + " - entry " +
         std::to_string(e) + "\r\n";
}

struct Outcome {
  int hits;
  bool stopped;
  std::string output;
  std::string messages;
  bool operator==(const Outcome&) const = default;
};

Outcome run_text_scan(const std::string& dir, const std::string& keyword, int threads, int stop_after) {
  SkipRules rules;
  rules.page_number = true;
  rules.skip_count = 1;
  rules.skip_lengths[0] = 3;
  memcpy(rules.skip_texts[0], "HDR", 3);
  LookupContext ctx;
  ctx.text_threads = threads;
  LookupQuery query;
  query.mode = LookupMode::kText;
  RecordingReceiver out;
  out.stop_after = stop_after;
  IndexFileInfo file;
  file.dir = dir;
  file.path = dir + "X.MDF";
  TextReader index;
  EXPECT_TRUE(reader_open(index, file.path));
  std::string pattern = keyword;
  bool stopped = false;
  const int hits = scan_index(ctx, query, index, file, pattern, rules, out, stopped);
  reader_close(index);
  return Outcome{hits, stopped, out.output, out.messages};
}

}  // namespace

TEST(TextThreads, EveryThreadCountGivesTheBytesOfOne) {
  // Enough entries for several segments, each split in runs: results, problems, hits and the
  // receiver's stop must come as on one thread, whatever run or segment holds them.
  constexpr int kEntries = 40000;
  struct Case {
    int ctrl_z_after;       // -1: no Ctrl-Z
    int unreadable_at;      // an index line whose entry lies past the end; -1: none
    int malformed_at;       // a line without its ':'; -1: none
    bool shuffled;          // the index out of the manual's order in stretches
    int stop_after;         // the receiver ends the lookup after this many entries; -1: never
    const char* why;
  };
  const Case cases[] = {
      {-1, -1, -1, false, -1, "the whole list in order"},
      {-1, 23456, -1, false, -1, "an entry that cannot be read, in the second segment"},
      {-1, 23456, 30000, false, -1, "an unreadable entry before a malformed line"},
      {-1, -1, 20001, false, -1, "a malformed line: the entries before it are listed"},
      {25000, -1, -1, false, -1, "a Ctrl-Z in the middle: entries after it read as after a seek"},
      {-1, -1, -1, true, -1, "entries out of order"},
      {-1, 35000, -1, true, 7, "the receiver stops the lookup"},
  };
  const std::vector<std::string> keywords = {"tvRare22", "int", "\x83\x6E\x83\x93\x83\x68\x83\x8B", "A",
                                             "^$", "", "open close", "www$", "pen\r"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<int64_t> starts;
    std::vector<int32_t> counts;
    ScopedTempDir dir;
    const std::string manual = make_manual(kEntries, c.ctrl_z_after, starts, counts);
    write_file(dir.path + "X.MAN", manual);
    std::vector<int> order(kEntries);
    for (int e = 0; e < kEntries; ++e) order[static_cast<size_t>(e)] = e;
    if (c.shuffled)
      for (int from = 0; from + 100 <= kEntries; from += 3000) std::reverse(order.begin() + from, order.begin() + from + 100);
    std::string index = "X.MAN\r\n# INDEX LIST\r\n";
    for (int i = 0; i < kEntries; ++i) {
      const int e = order[static_cast<size_t>(i)];
      if (i == c.malformed_at) index += "12 3 no colon here\r\n";
      if (i == c.unreadable_at) index += index_line(static_cast<int64_t>(manual.size()) + 5, 2, -1);
      index += index_line(starts[static_cast<size_t>(e)], counts[static_cast<size_t>(e)], e);
    }
    write_file(dir.path + "X.MDF", index);
    for (const std::string& keyword : keywords) {
      SCOPED_TRACE("keyword '" + keyword + "'");
      const Outcome one = run_text_scan(dir.path, keyword, 1, c.stop_after);
      if (c.stop_after > 0 && keyword == "int") {
        EXPECT_TRUE(one.stopped);
      }
      for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(run_text_scan(dir.path, keyword, threads, c.stop_after), one);
      }
    }
  }
}

TEST(TextThreads, ThreadsByManualSizeAndProcessors) {
  const struct {
    int64_t size;
    int processors;
    int threads;
  } cases[] = {
      {0, 8, 1},
      {kTextTwoThreadsFrom - 1, 8, 1},
      {kTextTwoThreadsFrom, 8, 2},
      {kTextFourThreadsFrom, 8, 4},
      {kTextFourThreadsFrom, 3, 3},
      {int64_t{1} << 40, 1, 1},  // one processor in the affinity mask: one thread
      {kTextFourThreadsFrom, 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(text_threads_for(c.size, c.processors), c.threads) << c.size << " " << c.processors;
}

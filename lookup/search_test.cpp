#include "lookup/search.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/index_line.h"
#include "common/test_util.h"
#include "common/text.h"
#include "lookup/page.h"
#include "lookup/test_receiver.h"
#include "lookup/text_search.h"
#include "lookup/text_search_model.h"

namespace {

// What read_page hands over for |entry|, into |page|; false when it fails. Its problems go to
// |receiver|.
bool printed_page(LookupContext& ctx, const SkipRules& rules, const std::string& manual, const IndexEntry& entry,
                  std::string& page, std::vector<size_t>& page_breaks, RecordingReceiver& receiver) {
  RecordingReceiver text;
  const bool ok = read_page(ctx.manual, rules, manual, entry.offset, entry.line_count, text);
  page = text.output;
  page_breaks = text.page_breaks;
  receiver.messages += text.messages;
  return ok;
}

// The scan as written before it went over whole blocks: one piece at a time, each taken apart,
// its fields copied, folded and searched. The block scan must behave exactly like it.
int reference_scan(LookupContext& ctx, const LookupQuery& query, TextReader& index, IndexFileInfo& file,
                   std::string& pattern, const SkipRules& rules, RecordingReceiver& out) {
  std::string_view first = reader_next(index, kTitleMax);
  if (first.empty()) return -1;
  const std::string title(trim_line_end(first));
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) return -1;
    if (is_marker_line(line, kIndexListMarker)) break;
  }
  if (ctx.fold_case) fold_upper(pattern.data(), pattern.size());
  auto holds = [&](std::string_view field) {
    std::string copy(field);
    if (ctx.fold_case) fold_upper(copy.data(), copy.size());
    return find_at_char(copy, pattern) != std::string_view::npos;
  };
  auto list = [&](const IndexEntry& entry) {
    out.output += title + ":" + std::string(entry.names) + "- " + std::string(entry.description);
  };
  int hits = 0;
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) return hits;
    IndexEntry entry;
    if (!split_index_line(line, entry)) return -1;
    if (query.mode == LookupMode::kText) {
      // Text mode: each entry's page printed as page mode prints it, split into lines.
      if (!parse_index_numbers(line, entry)) return -1;
      std::string page;
      std::vector<size_t> page_breaks;
      if (!printed_page(ctx, rules, file.dir + title, entry, page, page_breaks, out)) return -1;
      if (!model_text_holds(pattern, ctx.fold_case, page, page_breaks)) continue;
      list(entry);
      ++hits;
      continue;
    }
    if (query.mode == LookupMode::kList) {
      if (!holds(entry.names) && !holds(entry.description)) continue;
      list(entry);
      ++hits;
      continue;
    }
    if (!holds(entry.names)) continue;
    if (!parse_index_numbers(line, entry)) return -1;
    return read_page(ctx.manual, rules, file.dir + title, entry.offset, entry.line_count, out) ? 1 : -1;
  }
}

// The block scan with the signature of the reference scan.
int block_scan(LookupContext& ctx, const LookupQuery& query, TextReader& index, IndexFileInfo& file,
               std::string& pattern, const SkipRules& rules, RecordingReceiver& out) {
  bool stopped = false;
  out.list_entries = query.mode != LookupMode::kPage;
  return scan_index(ctx, query, index, file, pattern, rules, out, stopped);
}

struct Outcome {
  int hits;
  std::string output;
  std::string messages;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "hits " << o.hits << ", output \"" << o.output << "\", messages \"" << o.messages << '"';
}

using ScanFunction = int (*)(LookupContext&, const LookupQuery&, TextReader&, IndexFileInfo&, std::string&,
                             const SkipRules&, RecordingReceiver&);

// What |scan| returns and hands over for X.MDF in |dir| with |query| and folding. Its pages
// leave out the manual's lines that begin with "M2", so that the rules are seen to reach the
// page text.
Outcome run_scan(ScanFunction scan, const LookupQuery& query, bool fold, const std::string& dir, std::string pattern) {
  SkipRules rules;
  rules.skip_count = 1;
  rules.skip_lengths[0] = 2;
  memcpy(rules.skip_texts[0], "M2", 2);
  LookupContext ctx;
  ctx.fold_case = fold;
  RecordingReceiver out;
  IndexFileInfo file;
  file.dir = dir;
  file.path = dir + "X.MDF";
  TextReader index;
  EXPECT_TRUE(reader_open(index, file.path));
  const int hits = scan(ctx, query, index, file, pattern, rules, out);
  reader_close(index);
  return Outcome{hits, out.output, out.messages};
}

// A manual text for the page lookups: lines "Mnn" of 5 stored bytes each.
constexpr int kManualLines = 80;
std::string manual_text() {
  std::string text;
  for (int i = 0; i < kManualLines; ++i) text += "M" + std::to_string(10 + i) + "\r\n";
  return text;
}

// Runs both scans over the index list |list| in every mode (text mode too when |text|) with every
// pattern.
void expect_same_scans(const std::string& list, const std::vector<std::string>& patterns, bool text = true) {
  ScopedTempDir dir;
  write_file(dir.path + "X.MDF", "X.MAN\r\nfree line\r\n# INDEX LIST \r\n" + list);
  write_file(dir.path + "X.MAN", manual_text());
  for (LookupMode mode : {LookupMode::kPage, LookupMode::kList, LookupMode::kText}) {
    if (mode == LookupMode::kText && !text) continue;
    for (bool fold : {false, true}) {
      const LookupQuery query{mode, false};
      for (const std::string& pattern : patterns) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << (fold ? ", folded" : "")
                                        << ", pattern \"" << pattern << '"');
        EXPECT_EQ(run_scan(block_scan, query, fold, dir.path, pattern),
                  run_scan(reference_scan, query, fold, dir.path, pattern));
      }
    }
  }
}

// An index line "offset count : names - description" with its stored line end.
std::string index_line(int offset, int count, const std::string& names, const std::string& description,
                       const std::string& end = "\r\n") {
  char numbers[32];
  snprintf(numbers, sizeof numbers, "%7d %4d : ", offset, count);
  return numbers + names + "- " + description + end;
}

// The bytes of an index_line in front of its description when names are 2 bytes long.
constexpr size_t kLinePrefix = 19;

// |length| bytes of "h:-hhh...": every piece cut from them holds a ':' and a '-' after it.
std::string well_formed_filler(size_t length) {
  std::string filler;
  while (filler.size() < length) filler += filler.size() % 40 == 0 ? "h:-" : "h";
  filler.resize(length);
  return filler;
}

// Bytes that matter to the scan: separators, letters of both cases, Shift-JIS lead and trail
// bytes (0x83 0x41 is a katakana whose trail byte is 'A'), CR, NUL and digits.
const std::string kAlphabet =
    std::string("::--    aAbBqQzZ09") + "\x83\x41\x61\x81\x40\r" + std::string(1, '\0');

std::string random_text(std::mt19937& rng, size_t length, bool with_separators) {
  std::uniform_int_distribution<size_t> pick(with_separators ? 0 : 4, kAlphabet.size() - 1);
  std::string text;
  for (size_t i = 0; i < length; ++i) text += kAlphabet[pick(rng)];
  return text;
}

std::string random_line_end(std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: return "\n";
    case 1: return "\r\r\n";
    default: return "\r\n";
  }
}

// An index list of |lines| random lines: |fault_rate| of them are malformed, |long_rate| longer
// than a piece (around one, two and three pieces; their later pieces may be malformed).
std::string random_list(std::mt19937& rng, int lines, double fault_rate, double long_rate = 0.04) {
  std::uniform_real_distribution<double> chance(0, 1);
  std::uniform_int_distribution<int> offset(0, (kManualLines - 4) * 5), count(1, 3);
  std::uniform_int_distribution<size_t> short_length(0, 12);
  const size_t long_lengths[] = {1020, 1021, 1022, 1023, 1024, 1025, 2045, 2046, 2047, 2048, 3070};
  std::string list;
  for (int i = 0; i < lines; ++i) {
    double kind = chance(rng);
    if (kind < fault_rate) {
      // no ':' at all, or no '-' after the first ':'
      std::string text = random_text(rng, short_length(rng), false);
      if (chance(rng) < 0.5) text = "-" + text + ":" + text;
      list += text + random_line_end(rng);
    } else if (kind < fault_rate + long_rate) {
      // A long line: the piece boundaries fall on separators or between them.
      std::string line = index_line(offset(rng), count(rng), random_text(rng, 6, false), "");
      line.resize(line.size() - 2);
      std::uniform_int_distribution<size_t> which(0, std::size(long_lengths) - 1);
      size_t length = long_lengths[which(rng)];
      while (line.size() < length) line += random_text(rng, 1, chance(rng) < 0.3);
      list += line + random_line_end(rng);
    } else if (kind < fault_rate + long_rate + 0.02) {
      // mark bytes packed together, an empty names field, a NUL before the ':'
      const std::string odd[] = {":-", "::--", "-:-:", std::string("\0:x-y", 5), ": - ", ":-\r"};
      list += odd[std::uniform_int_distribution<size_t>(0, std::size(odd) - 1)(rng)] + random_line_end(rng);
    } else {
      std::string names = random_text(rng, short_length(rng), false) + " ";
      list += index_line(offset(rng), count(rng), names, random_text(rng, short_length(rng), true),
                         random_line_end(rng));
    }
  }
  double tail = chance(rng);
  if (tail < 0.2) {
    list += index_line(5, 1, "last ", "without line end", "");
  } else if (tail < 0.25) {
    list += "\x1a" + index_line(15, 1, "never ", "read");  // Ctrl-Z ends the file after a line
  } else if (tail < 0.3) {
    list += index_line(10, 1, "cut ", "by Ctrl-Z", "\x1a") + index_line(15, 1, "never ", "read");
  }
  return list;
}

// Patterns drawn from the list itself (so that they hit, at character starts or inside
// double-byte characters, across the '-' or not), their other case, and some fixed ones.
std::vector<std::string> random_patterns(std::mt19937& rng, const std::string& list) {
  std::vector<std::string> patterns = {"", " ", "A", "a", "\x83\x41", "\x41", "-", ":", "q-", "- z", "Zz",
                                       "\r", "\n", "b\r\n", "nowhere"};
  std::uniform_int_distribution<size_t> length(1, 7);
  for (int i = 0; i < 6 && !list.empty(); ++i) {
    size_t start = std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng);
    std::string piece = list.substr(start, length(rng));
    if (piece.find('\n') != std::string::npos || piece.find('\x1a') != std::string::npos) continue;
    patterns.push_back(piece);
    for (char& c : piece) c = static_cast<char>(c ^ ((c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? 0x20 : 0));
    patterns.push_back(piece);
  }
  return patterns;
}

}  // namespace
TEST(ScanIndex, SameAsPieceByPieceOnChosenLists) {
  const std::string katakana_a = "\x83\x41";  // its trail byte is 'A'
  struct Case {
    std::string list;
    std::vector<std::string> patterns;
    const char* why;
  };
  const std::vector<Case> cases = {
      {index_line(0, 1, "alpha beta ", "first\x83\x41 letters") + index_line(5, 2, "gamma ", "second"),
       {" alpha ", " ALPHA ", " gamma ", "beta - f", "a - f", "second", "A", "x", "m11", "^M1", "1$", "M20"},
       "hits in names, in the description only, across the '-' and at a trail byte; in the page text, "
       "but not in its dropped lines"},
      {index_line(0, 1, katakana_a + "a ", "x") + index_line(5, 1, "Aa ", "y"),
       {"A", "a", katakana_a, "\x41\x61", "AA"},
       "a folded letter in a trail byte is not a match; the next line's is"},
      {index_line(0, 1, "one ", "listed") + "no separators\r\n" + index_line(5, 1, "one ", "after the fault"),
       {"one", " one ", "after", "nowhere"},
       "a malformed line ends the scan, after the lines listed before it"},
      {index_line(0, 1, "one ", "page") + "no separators\r\n",
       {" one ", "nowhere"},
       "a page-mode match ends the scan before the malformed line"},
      {"bad numbers : one - x\r\n" + index_line(5, 1, "one ", "y"), {" one ", "one"},
       "the first match's numbers are malformed"},
      {index_line(0, 1, "one ", std::string(1100, 'd')) + index_line(5, 1, "two ", "y"),
       {" one ", "one", "two", "ddd"},
       "a line longer than a piece: its second piece has no ':'"},
      {index_line(0, 1, "w ", std::string(1023 - kLinePrefix, 'd')) + index_line(5, 1, "v ", "y"),
       {"v", "d", " w "},
       "1023 bytes before the line end: a full piece, then a piece of only '\\n'"},
      {index_line(0, 1, "w ", std::string(1022 - kLinePrefix, 'd')) + index_line(5, 1, "v ", "y"),
       {"v", "dd\n", " v "},
       "1022 bytes before the line end: one piece"},
      {index_line(0, 1, "w ", well_formed_filler(2046 - kLinePrefix)) + index_line(5, 1, "v ", "y"),
       {"v", "h:", "-h\n"},
       "2046 bytes before the line end, each piece well formed"},
      {index_line(0, 1, "w ", well_formed_filler(1500)) + "no separators\r\n" + index_line(5, 1, "v ", "y"),
       {"v", "h:"},
       "a malformed line right after a long one"},
      {index_line(0, 1, "lf ", "x", "\n") + index_line(5, 1, "cr ", "y\rz", "\r\r\n") +
           index_line(10, 1, "nul ", std::string("a\0b", 3)),
       {"lf", "x\n", "y\r", "\r\n", "z\r", std::string("\0b", 2), "cr"},
       "lone LF, lone CR, CR CR LF and NUL bytes"},
      {index_line(0, 1, "a ", "b") + index_line(5, 1, "end ", "no line end", ""),
       {"end", " end ", "line end"},
       "a last line without a line end"},
      {"\t  5    1 : tab - x\r\n" "  10\t1 : tab2 - y\r\n" "\x81\x40" "15 \x81\x40" "1 : wide - z\r\n" +
           index_line(20, 1, "after ", "blanks"),
       {"M1", "M14", "M15", "after", "tab"},
       "tabs and full-width blanks around the numbers, which the quick reading of text mode leaves "
       "to the general one"},
      {"0000000005 001 : zeros - x\r\n" " 123456789 1 : nine - y\r\n" " 1234567890 1 : ten - z\r\n" +
           index_line(5, 1, "after ", "long numbers"),
       {"M1", "after", "nowhere"},
       "numbers of nine digits and more, leading zeros, and positions past the manual's end"},
      {"5 1 : one - a\r\n" "010 01 : two - b\r\n" "0000015 0001 : seven - c\r\n" "00000020 00000001 : eight - d\r\n"
       "000000025 000000001 : nine - e\r\n" "   00000030  1 : spaced - f\r\n" "35 1 :x\r\n" "40 2 : - g",
       {"M1", "M15", "M16", "M17", "M18", "one", "nowhere"},
       "numbers of one to nine digits, with leading zeros, and short lines"},
      {" 99999999999999999999 1 : big - x\r\n" + index_line(5, 1, "never ", "reached"), {"M1", "never"},
       "a position that overflows makes the file faulty"},
      {" 5 1:glued- x\r\n" " 5 1\r\n" + index_line(5, 1, "never ", "reached"), {"M1", "glued"},
       "a ':' right after the count; then a line of numbers alone, which is malformed"},
      {" 5 1 x : late colon - x\r\n" " 5 -1 : negative - y\r\n", {"M1", "colon"},
       "bytes between the count and the ':'; a negative count"},
      {"", {"", "a"}, "an empty index list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_same_scans(c.list, c.patterns);
  }
}

TEST(ScanIndex, SameAsPieceByPieceOnRandomLists) {
  std::mt19937 rng(20240607);
  const double fault_rates[] = {0, 0, 0.002, 0.02, 0.1};
  for (int i = 0; i < 80; ++i) {
    const int lines = std::uniform_int_distribution<int>(1, 60)(rng);
    const std::string list = random_list(rng, lines, fault_rates[i % 5]);
    SCOPED_TRACE(testing::Message() << "list " << i);
    expect_same_scans(list, random_patterns(rng, list), i % 20 == 0);  // text mode prints every page
    if (HasFailure()) return;  // one list is enough to show a divergence
  }
}

TEST(ScanIndex, SameAsPieceByPieceAcrossBlocks) {
  // Lists of several reader blocks, with lines around a block's size and longer, so that lines
  // are split between blocks and some are delivered piece by piece.
  std::mt19937 rng(7);
  for (int i = 0; i < 3; ++i) {
    std::string list = random_list(rng, 9000, 0, 0.002);
    list += index_line(0, 1, "huge ", well_formed_filler(300 * 1024 + i));
    list += random_list(rng, 3000, i == 2 ? 0.0005 : 0, 0.002);
    SCOPED_TRACE(testing::Message() << "list " << i);
    expect_same_scans(list, {" huge ", "hhh", "huge", "Q", "nowhere", list.substr(list.size() / 2, 5),
                             list.substr(list.size() - 40, 4)},
                      false);
  }
}

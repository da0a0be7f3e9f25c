#include "lookup/text_search.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/simd.h"
#include "common/test_util.h"
#include "common/text.h"
#include "lookup/test_receiver.h"
#include "lookup/text_search_model.h"

namespace {

// What read_page hands over for an entry, its messages and whether it succeeded.
struct Printed {
  std::string text;
  std::vector<size_t> page_breaks;
  std::string messages;
  bool ok;
};

Printed print_entry(TextReader& reader, const SkipRules& rules, const std::string& manual, int64_t offset,
                    int32_t count) {
  RecordingReceiver receiver;
  Printed p;
  p.ok = read_page(reader, rules, manual, offset, count, receiver);
  p.text = receiver.output;
  p.page_breaks = receiver.page_breaks;
  p.messages = receiver.messages;
  return p;
}

}  // namespace

TEST(TextSearch, LineMatching) {
  struct Row {
    const char* keyword;
    bool fold;
    const char* line;
    bool holds;
    const char* why;
  };
  const Row rows[] = {
      {"open", true, "  tvOPEN(h)", true, "letters folded"},
      {"open", false, "  tvOPEN(h)", false, "letters exact with -c"},
      {"^  tv", true, "  tvOpen", true, "'^' at the line's first byte"},
      {"^tv", true, "  tvOpen", false, "'^' does not skip blanks"},
      {"n)$", true, "open(n)", true, "'$' at the line's end"},
      {"n$", true, "open(n)", false, "'$' only at the end"},
      {"^open$", true, "OPEN", true, "both anchors: the whole line"},
      {"^open$", true, "OPENED", false, "both anchors: nothing after"},
      {"a^b$c", true, "xa^b$c", true, "'^' and '$' inside are bytes"},
      {"A", true, "\x83\x41", false, "a trail byte is no character start"},
      {"A", true, "\x83\x41" "A", true, "the letter after the double-byte character"},
      {"\x83\x61", true, "\x83\x41", false, "a trail byte is never folded"},
      {"\x83\x61", true, "x\x83\x61", true, "the double-byte character as it is"},
      {"", true, "", true, "the empty pattern holds in the empty line"},
      {"^$", true, "", true, "'^$' is the empty line"},
      {"^$", true, " ", false, "and no other"},
      {"$", true, "abc", true, "an anchor alone holds in every line"},
      {"^", true, "abc", true, "an anchor alone holds in every line"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const TextPattern pattern = make_text_pattern(row.keyword, row.fold);
    EXPECT_EQ(line_holds(pattern, row.line), row.holds);
    EXPECT_EQ(model_line_holds(row.keyword, row.fold, row.line), row.holds);
  }
}

TEST(TextSearch, MatcherFedInPartsAgreesWithTheModel) {
  // Lines fed in parts of any size, a double-byte character split between two of them too.
  const std::vector<std::string> keywords = {"ab", "AB", "^ab", "ab$", "^ab$", "b", "\x83\x41", "A", "^", "$",
                                             "^$", "", "a\x83", "bab"};
  const std::vector<std::string> tokens = {"a", "b", "A", "B", "\x83\x41", "\x83", " ", "\x81\x40"};
  TestRandom random{7u};
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    for (int n = static_cast<int>(random(9)); n > 0; --n) line += tokens[random(static_cast<uint32_t>(tokens.size()))];
    const std::string& keyword = keywords[random(static_cast<uint32_t>(keywords.size()))];
    const bool fold = random(2);
    const TextPattern pattern = make_text_pattern(keyword, fold);
    LineMatcher m;
    size_t at = 0;
    while (at < line.size()) {
      const size_t n = 1 + random(3);
      matcher_feed(m, pattern, std::string_view(line).substr(at, n));
      at += n;
    }
    SCOPED_TRACE("keyword '" + keyword + "', line '" + line + "'" + (fold ? " folded" : ""));
    const bool want = model_line_holds(keyword, fold, line);
    ASSERT_EQ(matcher_finish(m, pattern), want);
    // The whole-line test, from the start and from the first place the block filter finds.
    ASSERT_EQ(line_holds(pattern, line), want);
    const PatternFilter filter = make_pattern_filter(pattern.core, fold);
    if (!filter.every_line) {
      const size_t first = find_candidate(filter, line.data(), 0, line.size(), VectorWidth::kPlain);
      ASSERT_EQ(first != std::string::npos && line_holds_from(pattern, line, first), want);
    }
  }
}

namespace {

// Whether the line that ends at the LF data[lf] is to be listed for a match over a wrap: as
// wrap_line_may_begin says, whatever the vector pass singles out first.
bool model_wrap_end(const WrapEnds& ends, const std::string& data, size_t lf) {
  if (!ends.active) return false;
  const size_t before = lf == 0 ? std::string::npos : data.rfind('\n', lf - 1);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  return wrap_line_may_begin(ends, data.data(), data.size(), start, lf);
}

// The plain reading of list_candidates: the first 0x1A, then every place before it where the
// filter's pattern stands (letters in either case when folding) and every LF of a line that
// may begin a match over a wrap, up to |max| of them.
BlockCandidates model_candidates(const std::string& wanted, const WrapEnds& ends, bool fold,
                                 const std::string& data, size_t max, std::vector<uint32_t>& found) {
  found.clear();
  BlockCandidates result;
  const size_t z = data.find('\x1a');
  result.ctrl_z = z;
  const size_t end = z == std::string::npos ? data.size() : z;
  result.listed_to = end;
  std::string text = data, upper = wanted;
  if (fold)
    for (std::string* t : {&text, &upper})
      for (char& c : *t) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  for (size_t at = 0; at < end; ++at) {
    const bool here = at + upper.size() <= end && text.compare(at, upper.size(), upper) == 0;
    if (!here && !(data[at] == '\n' && model_wrap_end(ends, data, at))) continue;
    if (found.size() == max) {
      result.listed_to = at;
      break;
    }
    found.push_back(static_cast<uint32_t>(at));
  }
  return result;
}

}  // namespace

TEST(TextSearch, CandidateListsAgreeWithTheModelInEveryVariant) {
  // Blocks of text with the pattern in both cases, next to double-byte characters, near the
  // block's ends and a 0x1A; patterns of one to five bytes (so every variant of the vector pass),
  // with leading spaces, digits and letters; lists cut short by a small limit.
  const std::vector<std::string> patterns = {"int", "INT", "tvQueueSet19761", "a", "  x9", "\x83\x41", "12", "ab",
                                             "open(", "2 -", "w"};
  const std::vector<std::string> tokens = {"int", "Int", "iNt", "tvQueueSet19761", " ", "  x9", "\x83\x41",
                                           "a",   "A",   "12",  "\r\n",             "\n", "open(", "w",
                                           "x",   "ab"};
  TestRandom random{515u};
  for (int round = 0; round < 3000; ++round) {
    std::string data;
    const int n = static_cast<int>(random(4) == 0 ? random(2000) : random(60));
    for (int i = 0; i < n; ++i) data += tokens[random(static_cast<uint32_t>(tokens.size()))];
    if (random(5) == 0 && !data.empty()) data.insert(random(static_cast<uint32_t>(data.size())), "\x1a");
    const std::string& keyword = patterns[random(static_cast<uint32_t>(patterns.size()))];
    const bool fold = random(2);
    std::string core = keyword;
    if (fold) fold_upper(core.data(), core.size());
    const PatternFilter filter = make_pattern_filter(core, fold);
    const TextPattern pattern = make_text_pattern(random(3) == 0 ? "^" + keyword : keyword, fold);
    SkipRules rules;
    rules.blank_only = random(2);
    const WrapEnds ends = make_wrap_ends(pattern, random(2) ? &rules : nullptr);
    const size_t max = random(3) == 0 ? random(4) : 1000000;
    std::vector<uint32_t> want_found;
    const BlockCandidates want = model_candidates(filter.wanted, ends, fold, data, max, want_found);
    // The data in an allocation of its own size, so that the sanitizer catches a read past it.
    std::unique_ptr<char[]> bytes(new char[data.size() + 1]);
    memcpy(bytes.get(), data.data(), data.size());
    SCOPED_TRACE("round " + std::to_string(round) + ", pattern '" + keyword + "'" + (fold ? " folded" : ""));
    for (VectorWidth width : {VectorWidth::kPlain, VectorWidth::k16, VectorWidth::k32}) {
      if (!can_run(width)) continue;
      SCOPED_TRACE(static_cast<int>(width));
      std::vector<uint32_t> found = {7};  // cleared first
      const BlockCandidates got = list_candidates(filter, ends, bytes.get(), data.size(), found, max, width);
      ASSERT_EQ(got.ctrl_z, want.ctrl_z);
      ASSERT_EQ(got.listed_to, want.listed_to);
      ASSERT_EQ(found, want_found);
    }
  }
}

namespace {

// A random manual: pages with headers and page numbers, blank runs, double-byte characters, the
// words the keywords look for, lines longer than a piece (and, with |huge|, than a block), CR LF
// and lone LF line ends, lone CRs, now and then a Ctrl-Z and a last line without its line end.
std::string random_manual(TestRandom& random, bool huge, std::vector<int64_t>& line_starts) {
  const std::vector<std::string> tokens = {"open", "OPEN", "Open", " ", "\t", "\x81\x40", "\x83\x41", "A",
                                           "- 12 -", "x", "\r", "\x83", "pen", "o", "op", "en", "\x8f\x5c"};
  std::string text;
  const int lines = static_cast<int>(random(huge ? 2000 : 60));
  for (int i = 0; i < lines; ++i) {
    line_starts.push_back(static_cast<int64_t>(text.size()));
    switch (random(12)) {
      case 0: text += "HDR page header open"; break;
      case 1: text += "      - " + std::to_string(random(99)) + " -"; break;
      case 2: break;  // an empty line
      case 3: text += std::string(kPieceMax - 2 + random(5), 'w') + (random(2) ? "open" : ""); break;
      case 4:
        if (huge && random(20) == 0) text += std::string(300 * 1024, 'w') + "open";
        break;
      default:
        for (int n = static_cast<int>(random(10)); n > 0; --n) text += tokens[random(static_cast<uint32_t>(tokens.size()))];
    }
    if (random(40) == 0) text += '\x1a';
    text += random(3) ? "\r\n" : "\n";
  }
  if (random(4) == 0) text += "last open";
  return text;
}

}  // namespace

TEST(TextSearch, AgreesWithPrintingEachPage) {
  // Each entry's page printed with the page printer and split into lines is the plain model of
  // text mode: the same entries hold the keyword, and the same pages fail with the same message.
  const std::vector<std::string> keywords = {"open", "OPEN", "^open", "open$", "^  ", "A", "\x83\x41", "",
                                             "^$", "$", "12", "page", "pen\r", "o\no", "ww", "w$", "^w",
                                             "op en", "open ", " open", "pen o", "\x83\x41\x83\x41", "o p",
                                             "\x83 A", "\x8f\x5c\x8f\x5c", "wo", "x x", " ", "open\topen"};
  TestRandom random{2024u};
  ScopedTempDir dir;
  TextReader reader;
  const std::string manual_path = dir.path + "M.MAN";
  for (int round = 0; round < 250; ++round) {
    const bool huge = round % 50 == 49;
    std::vector<int64_t> line_starts;
    const std::string manual = random_manual(random, huge, line_starts);
    write_file(manual_path, manual);
    SkipRules rules;
    rules.blank_only = random(2);
    rules.page_number = random(2);
    const std::vector<std::string> skip_texts = {"HDR", "  -", ""};
    for (int n = static_cast<int>(random(3)); n > 0; --n) {
      const std::string& skip = skip_texts[random(random(8) == 0 ? 3 : 2)];
      memcpy(rules.skip_texts[rules.skip_count], skip.data(), skip.size());
      rules.skip_lengths[rules.skip_count++] = static_cast<int>(skip.size());
    }
    const std::string& keyword = keywords[random(static_cast<uint32_t>(keywords.size()))];
    const bool fold = random(2);
    const TextPattern pattern = make_text_pattern(keyword, fold);
    TextSearch search;
    RecordingReceiver receiver;
    text_search_begin(search, pattern, rules, random(30) == 0 ? dir.path + "MISSING.MAN" : manual_path, receiver);
    // Entries mostly in order at line starts, some anywhere, past the end, or backwards.
    size_t line = 0;
    for (int entry = static_cast<int>(random(25)); entry > 0 && !line_starts.empty(); --entry) {
      int64_t offset;
      switch (random(10)) {
        case 0: offset = static_cast<int64_t>(random(static_cast<uint32_t>(manual.size() + 10))); break;
        case 1: offset = line_starts[random(static_cast<uint32_t>(line_starts.size()))]; break;
        default: offset = line_starts[std::min(line, line_starts.size() - 1)];
      }
      const int32_t count = static_cast<int32_t>(random(8) == 0 ? random(3000) : random(12));
      line += 1 + random(static_cast<uint32_t>(count + 1));
      const Printed model = print_entry(reader, rules, search.manual_path, offset, count);
      receiver.messages.clear();
      const EntryText got = text_search_entry(search, offset, count);
      const std::string reported = receiver.messages;
      const EntryText want = !model.ok ? EntryText::kUnreadable
                             : model_text_holds(keyword, fold, model.text, model.page_breaks) ? EntryText::kHolds
                                                                            : EntryText::kLacks;
      SCOPED_TRACE("round " + std::to_string(round) + ", keyword '" + keyword + "'" + (fold ? " folded" : "") +
                   ", entry at " + std::to_string(offset) + " of " + std::to_string(count) + " pieces");
      ASSERT_EQ(got, want);
      ASSERT_EQ(reported, model.messages);
    }
    text_search_end(search);
  }
}

TEST(TextSearch, OffsetsNearTheLargestPosition) {
  // An entry whose pieces would reach past the largest position: read as page mode reads it,
  // which finds the end of the file there, without an overflow of the entry's reach.
  ScopedTempDir dir;
  const std::string path = dir.path + "M.MAN";
  write_file(path, "printf\r\nother\r\n");
  const TextPattern pattern = make_text_pattern("printf", true);
  SkipRules rules;
  TextReader reader;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t offset;
    int32_t count;
  } cases[] = {{9223372036854775000, 1}, {kMax, 1}, {kMax - 1, 2}, {kMax / 2, std::numeric_limits<int32_t>::max()},
               {0, std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.count));
    TextSearch search;
    RecordingReceiver receiver;
    text_search_begin(search, pattern, rules, path, receiver);
    const Printed model = print_entry(reader, rules, path, c.offset, c.count);
    EXPECT_FALSE(model.ok);
    EXPECT_EQ(text_search_entry(search, c.offset, c.count), EntryText::kUnreadable);
    EXPECT_EQ(receiver.messages, model.messages);
    text_search_end(search);
  }
}


namespace {

// Phrases of the tests in Shift-JIS.
#define JUUBUN "\x8f\x5c\x95\xaa\x82\xc8"                              // 十分な
#define OOKISADE "\x91\xe5\x82\xab\x82\xb3\x82\xc5"                    // 大きさで
#define NAKEREBA "\x82\xc8\x82\xaf\x82\xea\x82\xce"                    // なければ
#define NARANAI "\x82\xc8\x82\xe7\x82\xc8\x82\xa2"                     // ならない
#define BUFFER_JA "\x83\x6f\x83\x62\x83\x74\x83\x40\x81\x5b"          // バッファー
#define OVERRUN_JA "\x83\x49\x81\x5b\x83\x6f\x81\x5b\x83\x89\x83\x93"  // オーバーラン
#define IDEOGRAPHIC_SPACE "\x81\x40"

// What the text search and the plain model say of an entry made of all of |lines| (CR LF line
// ends) under |rules|: kHolds or kLacks from each.
struct BothSay {
  EntryText search;
  EntryText model;
};

BothSay search_lines(const std::vector<std::string>& lines, const SkipRules& rules, const std::string& keyword,
                     bool fold) {
  ScopedTempDir dir;
  const std::string path = dir.path + "M.MAN";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  write_file(path, text);
  TextReader reader;
  int32_t pieces = 0;
  if (reader_open(reader, path)) {
    while (!reader_next(reader, kPieceMax).empty()) ++pieces;
    reader_close(reader);
  }
  const Printed printed = print_entry(reader, rules, path, 0, pieces);
  const TextPattern pattern = make_text_pattern(keyword, fold);
  TextSearch search;
  RecordingReceiver receiver;
  text_search_begin(search, pattern, rules, path, receiver);
  BothSay say;
  say.search = text_search_entry(search, 0, pieces);
  text_search_end(search);
  say.model = model_text_holds(keyword, fold, printed.text, printed.page_breaks) ? EntryText::kHolds : EntryText::kLacks;
  return say;
}

}  // namespace

TEST(TextSearch, PhrasesAcrossWrappedLines) {
  SkipRules plain;  // every line printed
  SkipRules paged;  // page numbers, running headers and blank lines dropped
  paged.blank_only = paged.page_number = true;
  memcpy(paged.skip_texts[0], "HDR", 3);
  paged.skip_lengths[paged.skip_count++] = 3;
  const std::string long_start = std::string(kPieceMax - 3, 'w') + "buf";  // one whole piece
  struct Row {
    std::vector<std::string> lines;
    const SkipRules* rules;
    const char* keyword;
    bool fold;
    bool holds;
    const char* why;
  };
  const Row rows[] = {
      {{"  dest " JUUBUN OOKISADE NAKEREBA, "  " NARANAI "\x81\x42"}, &plain, JUUBUN OOKISADE NAKEREBA NARANAI, true,
       true, "over one wrap, the next line's indent passed over"},
      {{JUUBUN, OOKISADE, NAKEREBA NARANAI}, &plain, JUUBUN OOKISADE NAKEREBA NARANAI, true, true, "over two wraps"},
      {{JUUBUN OOKISADE, "", "      - 3 -", "", "HDR Tarvic", NAKEREBA NARANAI}, &paged,
       JUUBUN OOKISADE NAKEREBA NARANAI, true, true, "over a page break's dropped run"},
      {{JUUBUN OOKISADE, "", NAKEREBA NARANAI}, &paged, JUUBUN OOKISADE NAKEREBA NARANAI, true, false,
       "not over a paragraph's dropped blank line"},
      {{JUUBUN OOKISADE, "", "  ", NAKEREBA NARANAI}, &paged, JUUBUN OOKISADE NAKEREBA, true, false,
       "not over a dropped run of blank lines alone"},
      {{JUUBUN OOKISADE, "", NAKEREBA NARANAI}, &plain, JUUBUN OOKISADE NAKEREBA, true, false,
       "not over a printed empty line"},
      {{"buffer", "   ", "overrun"}, &plain, "bufferoverrun", true, false, "not over a printed line of blanks"},
      {{"a buffer", "overrun here"}, &plain, "buffer overrun", true, true, "the pattern's space is the wrap"},
      {{"a buffer", "overrun here"}, &plain, "bufferoverrun", true, true, "the wrap matches nothing"},
      {{"a buffer  ", "\t  overrun here"}, &plain, "buffer overrun", true, true, "blanks around the wrap: one space"},
      {{"a buffer  ", "\t  overrun here"}, &plain, "bufferoverrun", true, true, "blanks around the wrap: nothing"},
      {{"a buffer", "overrun"}, &plain, "buffer  overrun", true, false, "two spaces never cross a wrap"},
      {{"a buffer", "overrun"}, &plain, "buffer\toverrun", true, false, "a tab of the pattern is never the wrap"},
      {{"a buffer", "overrun"}, &plain, "buffer ", true, true, "a trailing space of the pattern at a wrap"},
      {{"a buffer", "overrun"}, &plain, " overrun", true, true, "a leading space of the pattern at a wrap"},
      {{"a buffer"}, &plain, "buffer ", true, false, "no wrap after the entry's last line"},
      {{"a buffer", "", "overrun"}, &plain, " overrun", true, false, "no wrap into a paragraph"},
      {{"Buffer", "OVERRUN"}, &plain, "buffer overrun", true, true, "letters folded over the wrap"},
      {{"Buffer", "OVERRUN"}, &plain, "buffer overrun", false, false, "and exact with -c"},
      {{BUFFER_JA IDEOGRAPHIC_SPACE, IDEOGRAPHIC_SPACE OVERRUN_JA}, &plain, BUFFER_JA OVERRUN_JA, true, true,
       "ideographic spaces at the wrap"},
      {{BUFFER_JA IDEOGRAPHIC_SPACE, IDEOGRAPHIC_SPACE OVERRUN_JA}, &plain, BUFFER_JA " " OVERRUN_JA, true, true,
       "ideographic spaces at the wrap as one space"},
      {{BUFFER_JA, OVERRUN_JA}, &plain, BUFFER_JA IDEOGRAPHIC_SPACE OVERRUN_JA, true, false,
       "an ideographic space of the pattern is never the wrap"},
      {{"abc\x83", "\x41" "def"}, &plain, "c\x83\x41" "d", true, false, "a lead byte at a line's end is no character's half"},
      {{"abc\x83", "def"}, &plain, "c\x83 d", true, true, "but a character of its own"},
      {{"x\x83\x41", "\x41y"}, &plain, "\x41\x41y", true, false, "the match begins at a character start"},
      {{"buffer\r", "overrun"}, &plain, "bufferoverrun", true, false, "a lone CR before the line end is text"},
      {{"open the", "file"}, &plain, "the file$", true, false, "'$' keeps the match within a line"},
      {{"open the", "file"}, &plain, "^the file", true, false, "'^' keeps the match within a line"},
      {{"open the", "file"}, &plain, "^file$", true, true, "anchors as before"},
      {{long_start + "HDR", "fer"}, &paged, "buffer", true, true, "a dropped piece ends a printed line that wraps"},
      {{long_start + "xyz", "fer"}, &paged, "buffer", true, false, "a piece boundary is no wrap"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const BothSay say = search_lines(row.lines, *row.rules, row.keyword, row.fold);
    const EntryText want = row.holds ? EntryText::kHolds : EntryText::kLacks;
    EXPECT_EQ(say.model, want);
    EXPECT_EQ(say.search, want);
  }
}

#include "builder/line_skip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "builder/build.h"
#include "common/test_util.h"
#include "common/text_reader.h"

namespace {

const std::string kName(kNameHeading);
const std::string kChapter(kChapterHeading);
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

const VectorWidth kWidths[] = {VectorWidth::kPlain, VectorWidth::k16, VectorWidth::k32};

std::string width_name(VectorWidth width) {
  switch (width) {
    case VectorWidth::kPlain:
      return "plain";
    case VectorWidth::k16:
      return "16 bytes";
    case VectorWidth::k32:
      return "32 bytes";
  }
  return "?";
}

// The bytes in an allocation of their own size, so that the sanitizer catches a read past them.
struct Bytes {
  std::unique_ptr<char[]> data;
  size_t size;
  explicit Bytes(const std::string& text) : data(new char[text.size()]), size(text.size()) {
    memcpy(data.get(), text.data(), text.size());
  }
};

// The stored line at |at| of |text| (LF included; to the end when it has none).
std::string_view line_at(std::string_view text, size_t at) {
  size_t lf = text.find('\n', at);
  return text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf + 1 - at);
}

// Whether the builder has to see the stored line itself: a heading as delivered (CR LF as one
// LF) or a line longer than a piece.
bool needs_a_look(std::string_view line) {
  if (line.size() > kPieceMax) return true;
  std::string_view delivered = line;
  if (!delivered.empty() && delivered.back() == '\n') delivered.remove_suffix(1);
  if (line.size() >= 2 && line[line.size() - 2] == '\r') delivered.remove_suffix(1);
  return delivered == kNameHeading || delivered == kChapterHeading;
}

// Holds the result of every variant to the plain one, and the plain one to a line-by-line
// count of |text| from |start|.
void expect_naive(const std::string& text, size_t start, int64_t limit) {
  Bytes bytes(text);
  const SkippedLines plain = skip_quiet_lines(bytes.data.get(), start, bytes.size, limit, VectorWidth::kPlain);
  for (VectorWidth width : kWidths) {
    if (!can_run(width)) continue;
    SCOPED_TRACE(width_name(width));
    SkippedLines got = skip_quiet_lines(bytes.data.get(), start, bytes.size, limit, width);
    ASSERT_EQ(got.next, plain.next);
    ASSERT_EQ(got.count, plain.count);
  }
  ASSERT_GE(plain.next, start);
  ASSERT_LE(plain.next, text.size());
  ASSERT_EQ(text[plain.next - 1], '\n') << "not a line start: " << plain.next;
  ASSERT_EQ(text.substr(start, plain.next - start).find('\x1a'), std::string::npos)
      << "passed over a Ctrl-Z";
  int64_t lines = 0;
  for (size_t at = start; at < plain.next; ++lines) {
    std::string_view line = line_at(text, at);
    ASSERT_FALSE(needs_a_look(line)) << "passed over the line at " << at;
    at += line.size();
  }
  ASSERT_EQ(plain.count, lines);
  ASSERT_LE(plain.count, limit);
  // Why it stopped: the limit, a line that needs a look or may be a heading, a Ctrl-Z in the
  // 64-byte block where the next line ends, or the end.
  std::string_view next = line_at(text, plain.next);
  const bool mark_ahead = text.find('\x1a', plain.next) < plain.next + next.size() + 64;
  const bool at_end = next.empty() || next.back() != '\n' || plain.next + next.size() + kSkipLookahead > text.size();
  const bool may_be_heading = plain.next + kSkipLookahead <= text.size() && may_begin_heading(text.data() + plain.next);
  ASSERT_TRUE(plain.count == limit || needs_a_look(next) || may_be_heading || mark_ahead || at_end)
      << "stopped for no reason at " << plain.next;
}

std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

}  // namespace

TEST(LineSkip, StopsWhereALineNeedsALook) {
  const std::string plain = repeat("text of a page\r\n", 600);
  struct Case {
    std::string text;  // begins with the LF before the first line
    int64_t limit;
    size_t next;       // expected start of the line left to the caller (npos: not pinned)
    int64_t count;     // expected lines passed over (-1: not pinned)
    const char* why;
  };
  const std::vector<Case> cases = {
      {"\n" + plain + kName + "\r\n" + plain, kNoLimit, 1 + plain.size(), 600, "a name heading"},
      {"\n" + plain + kName + "\n" + plain, kNoLimit, 1 + plain.size(), 600, "one ending in a lone LF"},
      {"\n" + plain + kChapter + "\r\n" + plain, kNoLimit, 1 + plain.size(), 600, "the chapter heading"},
      {"\n" + plain + std::string(1023, 'x') + "\n" + plain, kNoLimit, 1 + plain.size(), 600,
       "a line one byte longer than a piece"},
      {"\n" + plain + std::string(1022, 'x') + "\n" + kName + "\n" + plain, kNoLimit, 1 + plain.size() + 1023, 601,
       "a line of a piece is passed over"},
      {"\n" + plain + plain, 7, 1 + 7 * 16, 7, "the limit"},
      {"\n" + plain + plain, 0, 1, 0, "no line at all"},
      {"\n" + kName + "\r\n" + plain, kNoLimit, 1, 0, "a heading first"},
      {"\n" + plain, kNoLimit, std::string::npos, -1, "the data ends"},
      {"\n" + plain + "no line end", kNoLimit, std::string::npos, -1, "the last line has no LF"},
      {"\n" + repeat("  " + kName.substr(2, 2) + " marked\n", 500) + kName + "\n" + plain, kNoLimit, 1 + 500 * 12, 500,
       "lines with a name heading's mark"},
      {"\n" + repeat(std::string(22, ' ') + kChapter.substr(22, 1) + "x\n", 300) + kChapter + "\n" + plain, kNoLimit,
       1 + 300 * 25, 300, "lines with the chapter heading's mark"},
      {"\n" + plain + "a Ctrl-Z\x1a\r\n" + plain, kNoLimit, std::string::npos, -1, "a Ctrl-Z in a line"},
      {"\n" + plain + plain + "\x1a", kNoLimit, std::string::npos, -1, "a Ctrl-Z after the lines"},
      {"\n\x1a" + plain, kNoLimit, 1, 0, "a Ctrl-Z first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_naive(c.text, 1, c.limit);
    Bytes bytes(c.text);
    for (VectorWidth width : kWidths) {
      if (!can_run(width)) continue;
      SCOPED_TRACE(width_name(width));
      SkippedLines got = skip_quiet_lines(bytes.data.get(), 1, bytes.size, c.limit, width);
      if (c.next != std::string::npos) {
        EXPECT_EQ(got.next, c.next);
      }
      if (c.count >= 0) {
        EXPECT_EQ(got.count, c.count);
      }
    }
  }
}

TEST(LineSkip, AgreesWithALineByLineCount) {
  // Random runs of the lines that matter: short and blank lines, lines near a chunk and near a
  // piece long, lines with a heading's bytes at the columns looked at, headings with a CR LF,
  // a lone LF or a CR too many, lines with a Ctrl-Z, at every start and with every kind of limit.
  const std::vector<std::string> kinds = {
      "", "  " + kName.substr(2, 2) + " not a heading", std::string(22, ' ') + kChapter.substr(22, 1) + "x",
      "Ctrl-Z \x1a in a line", kName, kName + "\r", kName + "x", kChapter, kChapter + "\r", kChapter.substr(0, 24), " " + kName,
  };
  TestRandom random{4242u};
  for (int round = 0; round < 400; ++round) {
    std::string text = "\n";
    std::vector<size_t> starts = {1};
    for (int lines = static_cast<int>(random(400)); lines > 0; --lines) {
      uint32_t kind = random(100);
      if (kind < 75)
        text += std::string(random(80), static_cast<char>('a' + random(26)));
      else if (kind < 85)
        text += std::string(500 + random(600), 'L');
      else
        text += kinds[random(static_cast<uint32_t>(kinds.size()))];
      text += random(3) ? "\r\n" : "\n";
      starts.push_back(text.size());
    }
    if (random(3) == 0) text += "tail";
    size_t start = starts[random(static_cast<uint32_t>(starts.size()))];
    if (start >= text.size()) start = 1;
    const int64_t limits[] = {kNoLimit, static_cast<int64_t>(random(2000)), static_cast<int64_t>(random(5))};
    int64_t limit = limits[random(3)];
    SCOPED_TRACE("round " + std::to_string(round) + ", start " + std::to_string(start) + ", limit " +
                 std::to_string(limit));
    expect_naive(text, start, limit);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

#include "lookup/block_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "common/text_reader.h"

namespace {

const VectorWidth kVectorWidths[] = {VectorWidth::k16, VectorWidth::k32};

// The bytes in an allocation of their own size, so that the sanitizer catches a read past them.
struct Bytes {
  std::unique_ptr<char[]> data;
  size_t size;
  explicit Bytes(const std::string& text) : data(new char[text.size() + 1]), size(text.size()) {
    memcpy(data.get(), text.data(), text.size());
  }
};

}  // namespace

TEST(BlockScan, VectorVariantsAgreeWithThePlainOne) {
  // Random index lists: well-formed lines, lines without a ':' or without a '-' after it, lines
  // longer than a piece, CR LF and lone LFs, the pattern in either case at every position, and
  // the patterns with spaces, one byte or none.
  const std::vector<std::string> patterns = {" tvOpen ", "tvopen", "TVOPEN", "n", " ", "", "a:b", "ope-n"};
  const std::vector<std::string> pieces = {"tvOpen", "TVOPEN", "open", " : ", "-", ":", "  12   3 ", "\x83\x41",
                                           "x", "  ", "\r\n", "\n"};
  TestRandom random{99u};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int lines = static_cast<int>(random(60)); lines > 0; --lines) {
      if (random(20) == 0) text += std::string(kPieceMax + random(200) - 100, 'w');
      for (int n = static_cast<int>(random(12)); n > 0; --n) text += pieces[random(static_cast<uint32_t>(pieces.size()))];
      text += random(2) ? "\r\n" : "\n";
    }
    const std::string& pattern = patterns[random(static_cast<uint32_t>(patterns.size()))];
    const bool fold = random(2);
    std::string wanted = pattern;
    if (fold)
      for (char& c : wanted) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    const PatternFilter filter = make_pattern_filter(wanted, fold);
    Bytes bytes(text);
    const size_t from = text.empty() ? 0 : random(static_cast<uint32_t>(text.size()));
    const size_t to = from + random(static_cast<uint32_t>(text.size() - from + 1));
    SCOPED_TRACE("round " + std::to_string(round) + ", pattern '" + pattern + "'" + (fold ? " folded" : ""));
    const size_t plain_hit = find_candidate(filter, bytes.data.get(), from, bytes.size, VectorWidth::kPlain);
    // check_lines wants a line start.
    const size_t line = text.rfind('\n', from == 0 ? 0 : from - 1);
    const size_t line_start = from == 0 || line == std::string::npos ? 0 : line + 1;
    const LinesChecked plain = check_lines(bytes.data.get(), line_start, to < line_start ? line_start : to,
                                           VectorWidth::kPlain);
    for (VectorWidth width : kVectorWidths) {
      if (!can_run(width)) continue;
      SCOPED_TRACE(static_cast<int>(width));
      EXPECT_EQ(find_candidate(filter, bytes.data.get(), from, bytes.size, width), plain_hit);
      LinesChecked got = check_lines(bytes.data.get(), line_start, to < line_start ? line_start : to, width);
      EXPECT_EQ(got.well_formed, plain.well_formed);
      EXPECT_EQ(got.line_start, plain.line_start);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

#include "common/piece_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "common/text_reader.h"

namespace {

// The pieces that a reader starting at |from| delivers from |text| until |limit| of them are
// read: where they end, and how many there were.
PiecesPassed read_pieces(const std::string& text, size_t from, int64_t limit) {
  ScopedTempDir dir;
  write_file(dir.path + "M", text);
  TextReader reader;
  EXPECT_TRUE(reader_open(reader, dir.path + "M"));
  reader_seek(reader, static_cast<int64_t>(from));
  PiecesPassed passed{from, 0};
  while (passed.count < limit && !reader_next(reader, kPieceMax).empty()) {
    ++passed.count;
    passed.next = static_cast<size_t>(reader_tell(reader));
  }
  reader_close(reader);
  return passed;
}

}  // namespace

TEST(PieceCount, AgreesWithTheReaderInEveryVariant) {
  // Whole lines of every length around one and two pieces, CR LF and lone LF line ends, lone
  // CRs, started at line starts and inside lines, with limits inside long lines and beyond the
  // end.
  const std::vector<size_t> lengths = {0, 1, 5, 60, 63, 64, 65, 900, 1021, 1022, 1023, 1024, 2045, 2046, 2047, 5000};
  TestRandom random{31u};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int lines = static_cast<int>(random(40)); lines > 0; --lines) {
      const size_t n = random(3) ? random(70) : lengths[random(static_cast<uint32_t>(lengths.size()))];
      for (size_t i = 0; i < n; ++i) text += random(50) ? 'x' : '\r';
      text += random(2) ? "\r\n" : "\n";
    }
    const size_t from = text.empty() || random(2) ? 0 : random(static_cast<uint32_t>(text.size()));
    const int64_t limit = random(4) ? random(50) : random(5) + 1;
    // The data handed over: whole lines from |from|, in an allocation of their own size, so that
    // the sanitizer catches a read past them.
    std::unique_ptr<char[]> data(new char[text.size() + 1]);
    memcpy(data.get(), text.data(), text.size());
    const PiecesPassed want = read_pieces(text, from, limit);
    SCOPED_TRACE("round " + std::to_string(round) + ", from " + std::to_string(from) + ", limit " +
                 std::to_string(limit));
    for (VectorWidth width : {VectorWidth::kPlain, VectorWidth::k16, VectorWidth::k32}) {
      if (!can_run(width)) continue;
      SCOPED_TRACE(static_cast<int>(width));
      const PiecesPassed got = advance_pieces(data.get(), from, text.size(), limit, width);
      ASSERT_EQ(got.count, want.count);
      ASSERT_EQ(got.next, want.next);
    }
  }
}

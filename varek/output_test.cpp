/*
 * Checks the bytes that reach a sink after the terminal filter and the character set conversion,
 * each switched on or off by the case. A helper sends the pieces through one output into a scratch
 * file and reads it back, so a case fails when state is lost between two pieces.
 */
#include "varek/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

// What an output with the terminal filter on or off and the conversion to |charset| (none for
// raw bytes) writes for |pieces|, once the keyword's output is finished.
std::string written(const std::vector<std::string>& pieces, bool filter, const char* charset) {
  ScopedTempDir dir;
  Output out;
  TextWriter file;
  EXPECT_TRUE(writer_create_new(file, dir.path + "out"));
  out.sink = &file;
  out.filter_controls = filter;
  KeywordConversion keywords;
  if (charset) {
    EXPECT_TRUE(charset_open(charset, keywords, out.conversion));
  }
  for (const std::string& piece : pieces) out_write(out, piece);
  // Bytes still held back, such as a lone lead byte 0x83, come out only here, so this has to run
  // before the file is closed.
  out_finish(out);
  writer_close(file);
  return read_file(dir.path + "out");
}

}  // namespace

TEST(Output, FilterThenConversionAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    bool filter;
    const char* charset;
    std::string expected;
    const char* why;
  };
  // The bytes 0x83 0x41 are one CP932 character, U+30A2: e3 82 a2 in UTF-8, and %" between the two
  // escape sequences in ISO-2022-JP.
  const std::vector<Case> cases = {
      {{"a\x1b[2J\r", "\x80\x83"}, false, nullptr, "a\x1b[2J\r\x80\x83", "no terminal, no conversion: bytes as they are"},
      {{"\x1b[1", "mA\r", "\x80", "\x83", "\x41"}, true, nullptr, "\x1b[1mA^M?\x83\x41",
       "raw to a terminal: SGR and a character cut between pieces pass, CR and a C1 byte do not"},
      {{"\x1b[1", "m\x83", "\x41\r"}, true, "UTF-8", "\x1b[1m\xe3\x82\xa2^M",
       "filtered first, then converted: both hold what a piece cuts off"},
      {{"A\x83"}, false, "UTF-8", "A?", "a lead byte left at the end becomes '?'"},
      {{"\x83\x41", "\x83"}, true, "ISO-2022-JP", "\x1b$B%\"\x1b(B?",
       "the end returns a stateful character set to ASCII before the cut character's '?'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(written(c.pieces, c.filter, c.charset), c.expected);
  }
}

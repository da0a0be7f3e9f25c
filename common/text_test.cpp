/*
 * Checks the byte-level text helpers on Shift-JIS input, where the second byte of a double-byte
 * character can equal an ASCII letter. Tables pair an input with its exact result, and
 * SCOPED_TRACE names the failing row. Case folding is also compared with a plain walk, character
 * by character, over generated texts.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_util.h"

TEST(Text, SkipBlanks) {
  struct Case {
    std::string text;
    size_t expected;
    const char* why;
  };
  // Results are byte offsets: in the first row a space, a tab and the two-byte 0x81 0x40 make 4.
  const std::vector<Case> cases = {
      {" \t\x81\x40\x81\x41", 4, "stops at the 0x81 of a pair other than the ideographic space"},
      {"  abc", 2, "spaces"},
      {"\n", 0, "the line end is no blank"},
      {"\x81", 0, "a lone 0x81 at the end"},
      {" \x81", 1, "0x81 without a second byte"},
      {"   ", 3, "only blanks"},
      {"", 0, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(skip_blanks(c.text), c.expected);
  }
  // With a start offset the result is still a position in the whole text: the blanks at 2 and 3
  // lead to 4, not to a count of 2.
  EXPECT_EQ(skip_blanks("ab  c", 2), 4u);
}

TEST(Text, TrimLineEndAndMarkers) {
  struct Case {
    std::string text, expected;
    const char* why;
  };
  // The newline goes first, then the spaces and tabs before it. In "abc\n\n" the second newline
  // therefore stops the trimming.
  const std::vector<Case> cases = {
      {"abc \t\n", "abc", "newline, then spaces and tabs"},
      {"\n", "", "only a newline"},
      {"abc\x81\x40\n", "abc\x81\x40", "an ideographic space stays"},
      {"abc\r\n", "abc\r", "a CR stays"},
      {"abc\n\n", "abc\n", "only one newline goes"},
      {"abc  ", "abc", "no newline"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(trim_line_end(c.text), c.expected);
  }
  // Blanks after the marker are ignored, but its start and letter case must match exactly. An
  // ideographic space is not trimmed, so it spoils the match.
  EXPECT_TRUE(is_marker_line("# SKIP DATA \t\n", kSkipDataMarker));
  EXPECT_FALSE(is_marker_line(" # SKIP DATA\n", kSkipDataMarker));
  EXPECT_FALSE(is_marker_line("# skip data\n", kSkipDataMarker));
  EXPECT_FALSE(is_marker_line("# SKIP DATA\x81\x40\n", kSkipDataMarker));
}

TEST(Text, FoldUpperTouchesOnlyAsciiLetters) {
  struct Case {
    std::string text, expected;
    const char* why;
  };
  // Some literals are split because a hex escape takes every hex digit that follows: "\x61a" would
  // be one oversized escape, not two bytes.
  const std::vector<Case> cases = {
      {"printf_s1", "PRINTF_S1", "ASCII letters"},
      {"\x83\x61" "a", "\x83\x61" "A", "a trail byte in the range of a-z stays"},
      {"\x81" "a", "\x81" "a", "0x81 0x61 is one character: its trail byte stays"},
      {"\x81 a", "\x81 A", "a lead byte without a valid trail byte passes alone"},
      {"\x80z\xa0z\xfdz", "\x80Z\xa0Z\xfdZ", "single bytes above 0x7F stay"},
      {"\x81\x7f" "b", "\x81\x7f" "B", "0x7F is no trail byte"},
      {"x\x81", "X\x81", "a lead byte at the end"},
      {"abcdefghijklmnopqrstuvwxyz@[`{", "ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{", "long ASCII runs; the bytes next to a-z stay"},
      {"tvsocket\x83\x61" "abcdefgh", "TVSOCKET\x83\x61" "ABCDEFGH", "a double-byte character between two words"},
      {"ab\x83" "abcdefghij", "AB\x83" "aBCDEFGHIJ", "a trail byte a-z among eight ASCII bytes stays"},
  };
  // Each row is copied, since fold_upper changes the text in place.
  for (Case c : cases) {
    SCOPED_TRACE(c.why);
    fold_upper(c.text.data(), c.text.size());
    EXPECT_EQ(c.text, c.expected);
  }
}

// Mixed texts of ASCII letters, double-byte characters and stray high bytes, folded eight
// bytes at a time where they can be, give what the one-character-at-a-time walk gives.
TEST(Text, FoldUpperMatchesTheCharacterWalk) {
  // Neighbouring pieces can join into new characters: "\x82" before "a" makes a pair whose 0x61
  // must stay, while "\x82" before "\x83\x61" pairs with 0x83 and leaves the 0x61 to be folded as
  // a letter.
  const std::string pieces[] = {"a", "Z", "m", " ", "_", "\x83\x61", "\x81\x40", "\x82", "\xa0", "\x81\x7f"};
  // The fixed seed repeats the same texts on every run, so a reported round can be reproduced.
  TestRandom random{12345u};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    // Texts have 0 to 39 pieces, so they fall on both sides of eight bytes and end at varying
    // offsets.
    for (int n = 0; n < round % 40; ++n) text += pieces[random(std::size(pieces))];
    std::string expected = text;
    for (size_t i = 0; i < expected.size();) {
      unsigned char c = static_cast<unsigned char>(expected[i]);
      if (is_sjis_lead(c)) {
        // Stepping over the whole character keeps its trail byte from being taken for a letter.
        i += sjis_char_length(expected, i);
      } else {
        if (c >= 'a' && c <= 'z') expected[i] = static_cast<char>(c - 0x20);
        ++i;
      }
    }
    fold_upper(text.data(), text.size());
    ASSERT_EQ(text, expected) << "round " << round;
  }
}

TEST(Text, FindAtCharSkipsTrailByteMatches) {
  struct Case {
    std::string text, pattern;
    size_t expected;
    const char* why;
  };
  const size_t npos = std::string::npos;
  // Offsets count bytes. In the "AA" row a plain byte search would hit at 3, on the trail byte of
  // the second katakana; the first match that starts a character is at 4.
  const std::vector<Case> cases = {
      {"\x83\x41", "A", npos, "A is the trail byte of a katakana"},
      {"\x83\x41" "A", "A", 2, "the A after the katakana"},
      {"abc", "", 0, "an empty pattern matches at the start"},
      {" printf ", " printf ", 0, "whole text"},
      {"x\x81" "A", "A", npos, "0x81 0x41 after x is one character"},
      {"\x81\x81" "A", "A", 2, "0x81 0x81 is one character, then A"},
      {std::string("a\0b", 3), std::string("\0b", 2), 1, "NUL inside text and pattern"},
      {"\x83\x41\x83\x41" "AA", "AA", 4, "a match on a trail byte, then one at a character"},
      {" tvOpen tvOpenEx ", " tvOpenEx ", 7, "the first byte matches earlier, the rest only later"},
      {"abc", "abcd", npos, "a pattern longer than the text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(find_at_char(c.text, c.pattern), c.expected);
  }
}

TEST(Text, ShiftJisCodesets) {
  struct Case {
    const char* codeset;
    bool sjis;
  };
  // Letter case does not matter, but the whole name must match: "SJIS " with its trailing space is
  // refused.
  const std::vector<Case> cases = {
      {"SHIFT_JIS", true}, {"shift_jis", true}, {"SJIS", true},         {"CP932", true},
      {"WINDOWS-31J", true}, {"Shift-JIS", true}, {"UTF-8", false},     {"ANSI_X3.4-1968", false},
      {"EUC-JP", false},   {"SJIS ", false},      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    EXPECT_EQ(codeset_is_sjis(c.codeset), c.sjis);
  }
}

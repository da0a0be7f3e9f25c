// Printing one manual entry with the display rules of its index file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_reader.h"

/// The most skip texts kept from one skip section.
inline constexpr int kMaxSkipTexts = 20;
/// The longest skip text kept, in bytes.
inline constexpr size_t kSkipTextMax = 80;

struct SkipRules {
  bool page_number = false;                          // drop page-number lines
  bool blank_only = false;                           // drop lines of nothing but blanks
  int skip_count = 0;                                // skip texts stored
  int skip_lengths[kMaxSkipTexts] = {};              // byte length of each skip text
  char skip_texts[kMaxSkipTexts][kSkipTextMax] = {};  // lines that begin so are dropped
};

extern SkipRules skip_rules;  // the rules of the index file being searched

/// Reads the skip section of the index file at its start into skip_rules. Returns 0, or -1
/// when the file ends before "# SKIP DATA" or before "# INDEX LIST".
int load_skip_rules(TextReader& index);

/// Whether the rules drop |piece| (a piece as read, its '\n' included).
bool is_filtered_line(std::string_view piece);

/// Copies |line_count| pieces from |offset| of the manual text to out_stream, closing every gap
/// left by dropped pieces with one empty line, and one empty line after the page. Returns 0, or
/// -1 after it has reported why the page could not be printed.
int print_page(const std::string& path, int64_t offset, int32_t line_count);

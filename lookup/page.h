// Printing one manual entry with the display rules of its index file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_reader.h"
#include "lookup/run.h"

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

/// Reads the skip section of the index file at its start into |rules|. Returns false when the
/// file ends before "# SKIP DATA" or before "# INDEX LIST".
bool load_skip_rules(TextReader& index, SkipRules& rules);

/// Whether |rules| drop |piece| (a piece as read, its '\n' included).
bool is_filtered_line(const SkipRules& rules, std::string_view piece);

/// Copies |line_count| pieces from |offset| of the manual text |path| to the run's output,
/// leaving out those that |rules| drop and closing every gap they leave with one empty line, and
/// one empty line after the page. Returns false after it has reported why the page could not be
/// printed.
bool print_page(LookupRun& run, const SkipRules& rules, const std::string& path, int64_t offset, int32_t line_count);

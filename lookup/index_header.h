// The head of an index file, before its index list: the title line, and the skip section that
// gives the display rules of its pages. Taken apart line by line, so that the same rules read
// a file and a text in memory.
#pragma once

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

/// The skip section being taken apart, one line piece at a time from the file's start.
struct SkipSection {
  SkipRules* rules = nullptr;  // filled as the lines come
  bool inside = false;         // "# SKIP DATA" was met
};

/// Starts taking the skip section into |rules|, emptied.
SkipSection begin_skip_section(SkipRules& rules);

/// Takes the next line piece (as read, '\n' included). Returns true when the section is
/// complete: "# INDEX LIST" met, or a 21st skip text, after which nothing takes effect.
bool skip_section_take(SkipSection& section, std::string_view piece);

/// Reads the skip section of the index file from its start into |rules|. Returns false when
/// the file ends (or fails) before "# SKIP DATA" or before "# INDEX LIST".
bool load_skip_rules(TextReader& index, SkipRules& rules);

/// Whether |piece| (a line piece as read) is the "# INDEX LIST" line that ends the head.
bool is_index_list_line(std::string_view piece);

/// How the head of an index file was found.
enum class HeadRead {
  kListed,  // the title line and the lines up to "# INDEX LIST" were read
  kEmpty,   // the file holds no line at all
  kNoList,  // it ends (or fails) before "# INDEX LIST"; the title is set
};

/// Reads the title line (trimmed into |title|) and the lines up to and including "# INDEX
/// LIST", after which the index list begins.
HeadRead read_index_head(TextReader& index, std::string& title);

/// The line pieces of |text| as the reader delivers a file's bytes: each line with its '\n',
/// a line longer than kPieceMax in pieces of kPieceMax, a last line without a line end. |text|
/// holds delivered bytes: line ends already as '\n'.
template <typename Each>
void for_each_piece(std::string_view text, Each each) {
  while (!text.empty()) {
    size_t n = text.find('\n');
    n = n == std::string_view::npos ? text.size() : n + 1;
    if (n > kPieceMax) n = kPieceMax;
    if (!each(text.substr(0, n))) return;
    text.remove_prefix(n);
  }
}

/// The rules of the skip section in |text| (the head of an index file, as delivered). Returns
/// false as load_skip_rules does.
bool parse_skip_rules(std::string_view text, SkipRules& rules);

// The printed text of one manual entry: its line pieces with the display rules of its index
// file applied. Page mode hands this text over; text mode searches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_reader.h"
#include "lookup/context.h"
#include "lookup/index_header.h"

/// Whether |rules| drop |piece| (a piece as read, its '\n' included).
bool is_filtered_line(const SkipRules& rules, std::string_view piece);

/// What the printed text shows of one piece of an entry.
enum class PieceShown {
  kDropped,        // the rules drop it: a gap begins or goes on
  kShown,          // it is printed as it is
  kShownAfterGap,  // it is printed after one empty line that closes the gap before it
};

/// How |piece| shows, given whether pieces were dropped since the last printed one (|gap|,
/// updated). Every printed text is this rule applied to the entry's pieces, then one '\n'.
PieceShown show_piece(const SkipRules& rules, bool& gap, std::string_view piece);

/// Whether |piece| holds more than blanks (space, tab, the ideographic space) before its '\n'.
bool piece_holds_text(std::string_view piece);

/// Hands the printed text of |line_count| pieces read with |manual| from where it stands to
/// |receiver| (page_text), up to the piece that begins at or after |stop_at| at most (none for
/// kPrintToTheEnd): the pieces
/// that |rules| drop left out, every gap they leave closed by one empty line; not the empty line
/// after the page. Returns false when the manual ends (or fails) before the pieces do.
inline constexpr int64_t kPrintToTheEnd = -1;
bool print_pieces(TextReader& manual, const SkipRules& rules, int32_t line_count, int64_t stop_at,
                  LookupReceiver& receiver);

/// Hands the printed text of the entry of |line_count| pieces at |offset| of the manual text
/// |path| to |receiver| (page_text), read with |manual|: the pieces that |rules| drop left out,
/// every gap they leave closed by one empty line (page_break before it when the gap held more
/// than blanks), and one empty line after the page. Returns
/// false after handing over the problem that kept the page from being read.
bool read_page(TextReader& manual, const SkipRules& rules, const std::string& path, int64_t offset,
               int32_t line_count, LookupReceiver& receiver);

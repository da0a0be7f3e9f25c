// Display rules and the printed text of an entry: running headers, page numbers and blank runs
// are dropped.
#include "lookup/page.h"

#include <cstring>

#include "common/text.h"
#include "lookup/problem.h"

namespace {

// "- 12 -" with blanks around each part; what follows the second '-' is not looked at.
bool is_page_number_line(std::string_view piece) {
  size_t p = skip_blanks(piece, 0);
  if (p >= piece.size() || piece[p] != '-') return false;
  p = skip_blanks(piece, p + 1);
  // At least one digit is required, so "- -" is not a page number.
  size_t digits = p;
  while (p < piece.size() && piece[p] >= '0' && piece[p] <= '9') ++p;
  if (p == digits) return false;
  p = skip_blanks(piece, p);
  return p < piece.size() && piece[p] == '-';
}

}  // namespace

// One matching rule is enough to drop the piece.
bool is_filtered_line(const SkipRules& rules, std::string_view piece) {
  if (rules.blank_only) {
    size_t p = skip_blanks(piece, 0);
    // The '\n' must be there: blanks that end without one, as at the end of a manual, are kept.
    if (p < piece.size() && piece[p] == '\n') return true;
  }
  if (rules.page_number && is_page_number_line(piece)) return true;
  for (int i = 0; i < rules.skip_count; ++i) {
    size_t n = static_cast<size_t>(rules.skip_lengths[i]);
    // The size is compared first so that memcmp stays inside the piece. A skip text of length 0
    // matches every piece.
    if (piece.size() >= n && memcmp(piece.data(), rules.skip_texts[i], n) == 0) return true;
  }
  return false;
}

PieceShown show_piece(const SkipRules& rules, bool& gap, std::string_view piece) {
  if (is_filtered_line(rules, piece)) {
    gap = true;
    return PieceShown::kDropped;
  }
  // The old value is taken before the flag is cleared, so a run of dropped pieces yields one empty
  // line, before the next shown piece.
  const bool after_gap = gap;
  gap = false;
  return after_gap ? PieceShown::kShownAfterGap : PieceShown::kShown;
}

bool piece_holds_text(std::string_view piece) {
  if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
  return skip_blanks(piece) < piece.size();
}

bool print_pieces(TextReader& manual, const SkipRules& rules, int32_t line_count, int64_t stop_at,
                  LookupReceiver& receiver) {
  bool gap = false;
  bool gap_text = false;  // a piece of the gap held more than blanks
  for (int32_t i = 0; i < line_count && (stop_at == kPrintToTheEnd || reader_tell(manual) < stop_at); ++i) {
    std::string_view piece = reader_next(manual, kPieceMax);
    if (piece.empty()) return false;
    switch (show_piece(rules, gap, piece)) {
      case PieceShown::kDropped:
        gap_text = gap_text || piece_holds_text(piece);
        continue;
      case PieceShown::kShownAfterGap:
        if (gap_text) receiver.page_break();
        gap_text = false;
        receiver.page_text("\n");
        break;
      case PieceShown::kShown:
        break;
    }
    receiver.page_text(piece);
  }
  return true;
}

bool read_page(TextReader& manual, const SkipRules& rules, const std::string& path, int64_t offset,
               int32_t line_count, LookupReceiver& receiver) {
  if (!reader_open(manual, path)) {
    receiver.problem(make_problem(ProblemKind::kManualOpen, path));
    return false;
  }
  if (!reader_seek(manual, offset)) {
    receiver.problem(make_problem(ProblemKind::kManualSeek, path));
    reader_close(manual);
    return false;
  }
  if (!print_pieces(manual, rules, line_count, kPrintToTheEnd, receiver)) {
    receiver.problem(make_problem(ProblemKind::kManualRead, path));
    reader_close(manual);
    return false;
  }
  receiver.page_text("\n");
  reader_close(manual);
  return true;
}

// Display rules and page printing: running headers, page numbers and blank runs are dropped.
#include "lookup/page.h"

#include <cstring>

#include "common/text.h"

bool load_skip_rules(TextReader& index, SkipRules& rules) {
  rules.blank_only = rules.page_number = false;
  rules.skip_count = 0;
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) return false;
    if (is_marker_line(line, kSkipDataMarker)) break;
  }
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) return false;
    line = trim_line_end(line);
    if (line == kIndexListMarker) return true;
    if (line == kBlankOnlyMarker) {
      rules.blank_only = true;
    } else if (line == kPageNumberMarker) {
      rules.page_number = true;
    } else if (rules.skip_count == kMaxSkipTexts) {
      return true;  // a 21st skip text ends the section: nothing after it takes effect
    } else {
      size_t n = line.size() < kSkipTextMax ? line.size() : kSkipTextMax;
      memcpy(rules.skip_texts[rules.skip_count], line.data(), n);
      rules.skip_lengths[rules.skip_count] = static_cast<int>(n);
      ++rules.skip_count;
    }
  }
}

namespace {

// "- 12 -" with blanks around each part; what follows the second '-' is not looked at.
bool is_page_number_line(std::string_view piece) {
  size_t p = skip_blanks(piece, 0);
  if (p >= piece.size() || piece[p] != '-') return false;
  p = skip_blanks(piece, p + 1);
  size_t digits = p;
  while (p < piece.size() && piece[p] >= '0' && piece[p] <= '9') ++p;
  if (p == digits) return false;
  p = skip_blanks(piece, p);
  return p < piece.size() && piece[p] == '-';
}

}  // namespace

bool is_filtered_line(const SkipRules& rules, std::string_view piece) {
  if (rules.blank_only) {
    size_t p = skip_blanks(piece, 0);
    if (p < piece.size() && piece[p] == '\n') return true;
  }
  if (rules.page_number && is_page_number_line(piece)) return true;
  for (int i = 0; i < rules.skip_count; ++i) {
    size_t n = static_cast<size_t>(rules.skip_lengths[i]);
    if (piece.size() >= n && memcmp(piece.data(), rules.skip_texts[i], n) == 0) return true;
  }
  return false;
}

bool print_page(LookupRun& run, const SkipRules& rules, const std::string& path, int64_t offset, int32_t line_count) {
  TextReader& manual = run.manual;
  if (!reader_open(manual, path)) {
    message(run.out, "Can't open manual file '" + path + "'\n");
    return false;
  }
  if (!reader_seek(manual, offset)) {
    message(run.out, "Can't seek to manual page '" + path + "'\n");
    reader_close(manual);
    return false;
  }
  bool gap = false;
  for (int32_t i = 0; i < line_count; ++i) {
    std::string_view piece = reader_next(manual, kPieceMax);
    if (piece.empty()) {
      message(run.out, "Can't read manual page '" + path + "'\n");
      reader_close(manual);
      return false;
    }
    if (is_filtered_line(rules, piece)) {
      gap = true;
      continue;
    }
    if (gap) out_write(run.out, "\n");
    gap = false;
    out_write(run.out, piece);
  }
  out_write(run.out, "\n");
  reader_close(manual);
  return true;
}

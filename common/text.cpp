// Blanks, line-end trimming, marker lines, ASCII folding and character-aligned search.
#include "common/text.h"

#include <cstring>

size_t skip_blanks(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == ' ' || c == '\t') {
      ++pos;
    } else if (c == 0x81 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x40) {
      pos += 2;
    } else {
      break;
    }
  }
  return pos;
}

std::string_view trim_line_end(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_marker_line(std::string_view line, std::string_view marker) {
  return trim_line_end(line) == marker;
}

void fold_upper(char* text, size_t size) {
  for (size_t i = 0; i < size;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_sjis_lead(c)) {
      i += (i + 1 < size && is_sjis_trail(static_cast<unsigned char>(text[i + 1]))) ? 2 : 1;
      continue;
    }
    if (c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 0x20);
    ++i;
  }
}

size_t find_at_char(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  size_t pos = 0;
  while (pos + pattern.size() <= text.size()) {
    // memmem finds the next candidate fast; the walk below only runs up to it.
    const void* hit = memmem(text.data() + pos, text.size() - pos, pattern.data(), pattern.size());
    if (!hit) return std::string_view::npos;
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    while (pos < at) pos += sjis_char_length(text, pos);
    if (pos == at) return at;
    // The candidate began on a trail byte; go on from the character after it.
  }
  return std::string_view::npos;
}

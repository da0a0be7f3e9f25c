// Positions of the client in a document's UTF-8 text. Lines end at LF, CR LF or a lone CR, as
// the protocol counts them; bytes that are no UTF-8 count as one character each.
#include "lsp/document.h"

namespace {

// The byte length of the UTF-8 character that |lead| begins, or 1 for a byte that begins none
// (then the byte is a character of its own).
size_t sequence_length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t n = 1;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  if (at + n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return n;
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The offset of the first byte of line |line| (from 0), or the text's size beyond the last.
size_t line_start(std::string_view text, int64_t line) {
  size_t at = 0;
  for (int64_t l = 0; l < line; ++l) {
    while (at < text.size() && !is_line_end(text[at])) ++at;
    if (at == text.size()) return at;
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    ++at;
  }
  return at;
}

}  // namespace

size_t offset_of(std::string_view text, Position position, PositionEncoding encoding) {
  if (position.line < 0) return 0;
  size_t at = line_start(text, position.line);
  int64_t left = position.character;
  while (left > 0 && at < text.size() && !is_line_end(text[at])) {
    const size_t n = sequence_length(text, at);
    const int64_t units = encoding == PositionEncoding::kUtf8 ? static_cast<int64_t>(n) : (n == 4 ? 2 : 1);
    if (units > left) break;  // inside the character: its start
    left -= units;
    at += n;
  }
  return at;
}

Position position_of(std::string_view text, size_t offset, PositionEncoding encoding) {
  Position p;
  size_t at = 0;
  if (offset > text.size()) offset = text.size();
  size_t line_at = 0;
  while (at < offset) {
    if (is_line_end(text[at])) {
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        if (at + 1 == offset) break;  // between CR and LF: the end of that line
        ++at;
      }
      ++at;
      ++p.line;
      line_at = at;
      continue;
    }
    at += sequence_length(text, at);
  }
  for (size_t i = line_at; i < offset && i < text.size() && !is_line_end(text[i]);) {
    const size_t n = sequence_length(text, i);
    p.character += encoding == PositionEncoding::kUtf8 ? static_cast<int64_t>(n) : (n == 4 ? 2 : 1);
    i += n;
  }
  return p;
}

bool apply_edit(std::string& text, Position start, Position end, std::string_view replacement,
                PositionEncoding encoding) {
  const size_t from = offset_of(text, start, encoding);
  const size_t to = offset_of(text, end, encoding);
  if (to < from) return false;
  text.replace(from, to - from, replacement);
  return true;
}

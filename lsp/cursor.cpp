// A small scanner of C and C++ source for what a cursor stands in: it knows comments, string
// and character constants and brackets, and nothing of declarations, which is all that hover,
// completion and signature help need.
#include "lsp/cursor.h"

#include <algorithm>
#include <array>

namespace {

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Words that take a parenthesis without being calls of a function.
constexpr std::array<std::string_view, 20> kNotCalls = {
    "if",      "while",          "for",      "switch",        "return",  "sizeof",   "alignof",
    "_Alignof", "alignas",       "_Alignas", "typeof",        "__typeof__", "decltype", "defined",
    "_Generic", "static_assert", "_Static_assert", "noexcept", "catch",   "__attribute__"};

struct Frame {
  char open = '(';
  std::string word;  // the identifier before a '(', a keyword included
  int commas = 0;
};

bool is_call_name(std::string_view word) {
  return !word.empty() && std::find(kNotCalls.begin(), kNotCalls.end(), word) == kNotCalls.end();
}

// The identifier that ends right before |end| of |text| (blanks before |end| passed over).
std::string name_before(std::string_view text, size_t begin, size_t end) {
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  size_t start = end;
  while (start > begin && is_identifier_char(text[start - 1])) --start;
  if (start == end || is_digit(text[start])) return "";
  return std::string(text.substr(start, end - start));
}

}  // namespace

Span identifier_at(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t begin = offset;
  while (begin > 0 && is_identifier_char(text[begin - 1])) --begin;
  size_t end = offset;
  while (end < text.size() && is_identifier_char(text[end])) ++end;
  // A run that begins with a digit is a number.
  if (begin == end || is_digit(text[begin])) return {offset, offset};
  return {begin, end};
}

Span word_before(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t begin = offset;
  while (begin > 0 && is_identifier_char(text[begin - 1])) --begin;
  if (begin < offset && is_digit(text[begin])) return {offset, offset};
  return {begin, offset};
}

std::vector<OpenCall> open_calls(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t begin = 0;
  if (offset > kMaxCallScanBytes) {
    // From a line's start, so that the scan does not begin inside a word.
    begin = offset - kMaxCallScanBytes;
    const size_t nl = text.find('\n', begin);
    begin = nl == std::string_view::npos || nl >= offset ? offset : nl + 1;
  }
  std::vector<Frame> frames;
  size_t hidden = 0;  // brackets open beyond kMaxCallDepth
  size_t i = begin;
  while (i < offset) {
    const char c = text[i];
    if (c == '/' && i + 1 < offset && text[i + 1] == '/') {
      while (i < offset && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < offset && text[i + 1] == '*') {
      const size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos || close + 2 > offset) return {};  // inside a comment
      i = close + 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < offset && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      if (j >= offset) return {};  // inside the constant
      i = j + 1;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      if (frames.size() >= kMaxCallDepth) {
        ++hidden;
      } else {
        frames.push_back({c, c == '(' ? name_before(text, begin, i) : "", 0});
      }
    } else if (c == ')' || c == ']' || c == '}') {
      if (hidden > 0) {
        --hidden;
      } else {
        const char open = c == ')' ? '(' : c == ']' ? '[' : '{';
        // A closer that matches no open bracket of its kind closes what is open up to one that does.
        while (!frames.empty() && frames.back().open != open) frames.pop_back();
        if (!frames.empty()) frames.pop_back();
      }
    } else if (c == ',' && hidden == 0 && !frames.empty()) {
      ++frames.back().commas;
    } else if (c == ';' && hidden == 0) {
      // Ends a statement: what is open is no call any more, except the head of a for loop.
      while (!frames.empty() && frames.back().open == '(' && frames.back().word != "for") frames.pop_back();
    }
    ++i;
  }
  std::vector<OpenCall> calls;
  for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
    if (f->open == '{') break;  // a block: the calls outside it are finished
    if (f->open == '(') calls.push_back({is_call_name(f->word) ? f->word : "", f->commas});
  }
  return calls;
}

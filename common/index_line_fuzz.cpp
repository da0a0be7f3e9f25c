// Fuzzes taking an index line apart and reading its numbers, the field search and folding that
// the scan applies to its fields, and the round trip of a formatted index line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "common/index_line.h"
#include "common/text.h"
#include "common/fuzz_util.h"

namespace {

// Digits at |p| up to |limit|, followed by a space; |p| is left on that space.
bool model_number(std::string_view s, size_t& p, __int128 limit, __int128& value) {
  size_t start = p;
  value = 0;
  for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
    if (value <= limit) value = value * 10 + (s[p] - '0');
  return p > start && value <= limit && p < s.size() && s[p] == ' ';
}

bool model_numbers(std::string_view s, int64_t& offset, int32_t& count) {
  size_t p = model_skip_blanks(s, 0);
  __int128 a, b;
  if (!model_number(s, p, std::numeric_limits<int64_t>::max(), a)) return false;
  p = model_skip_blanks(s, p);
  if (!model_number(s, p, std::numeric_limits<int32_t>::max(), b)) return false;
  offset = static_cast<int64_t>(a);
  count = static_cast<int32_t>(b);
  return true;
}

size_t model_char_length(std::string_view s, size_t p) {
  unsigned char c = static_cast<unsigned char>(s[p]);
  bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  if (!lead || p + 1 >= s.size()) return 1;
  unsigned char t = static_cast<unsigned char>(s[p + 1]);
  return (t >= 0x40 && t <= 0xFC && t != 0x7F) ? 2 : 1;
}

// The first character start of |text| at which |pattern| begins.
size_t model_find(std::string_view text, std::string_view pattern) {
  for (size_t p = 0;; p += model_char_length(text, p)) {
    if (text.substr(p).starts_with(pattern)) return p;
    if (p >= text.size()) return std::string_view::npos;
  }
}

std::string model_fold(std::string_view text) {
  std::string out(text);
  for (size_t p = 0; p < out.size(); p += model_char_length(out, p))
    if (out[p] >= 'a' && out[p] <= 'z') out[p] = static_cast<char>(out[p] - 'a' + 'A');
  return out;
}

// Whether |part| lies within |whole|.
bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  // The line as a whole, as the scan takes it apart.
  IndexEntry entry;
  size_t colon = line.find(':');
  size_t dash = colon == std::string_view::npos ? colon : line.find('-', colon + 1);
  bool split = split_index_line(line, entry);
  fuzz_check(split == (dash != std::string_view::npos), "split result");
  if (split) {
    fuzz_check(inside(entry.names, line) && entry.names.data() == line.data() + colon + 1, "names start");
    fuzz_check(entry.names.size() == dash - colon - 1, "names end at the first '-'");
    fuzz_check(inside(entry.description, line) || entry.description.empty(), "description within the line");
    fuzz_check(entry.description == (dash + 2 <= size ? line.substr(dash + 2) : ""), "description");
  }
  IndexEntry numbers;
  int64_t offset = 0;
  int32_t count = 0;
  bool numbers_ok = parse_index_numbers(line, numbers);
  fuzz_check(numbers_ok == model_numbers(line, offset, count), "numbers result");
  if (numbers_ok) fuzz_check(numbers.offset == offset && numbers.line_count == count, "numbers");

  // The fast path of a whole line against its plain twin.
  IndexEntry whole;
  const bool whole_ok = split_whole_index_line(line, whole);
  IndexEntry plain;
  const bool plain_ok = split_index_line(line, plain) && parse_index_numbers(line, plain);
  fuzz_check(whole_ok == plain_ok, "whole line result");
  if (whole_ok)
    fuzz_check(whole.names == plain.names && whole.names.data() == plain.names.data() &&
                   whole.description == plain.description && whole.offset == plain.offset &&
                   whole.line_count == plain.line_count,
               "whole line fields");

  // The line's two halves as a field and a pattern.
  FuzzedDataProvider in(data, size);
  std::string text = in.ConsumeRandomLengthString(2048);
  std::string pattern = in.ConsumeRandomLengthString(64);
  fuzz_check(find_at_char(text, pattern) == model_find(text, pattern), "find_at_char");
  std::string folded = text;
  fold_upper(folded.data(), folded.size());
  fuzz_check(folded == model_fold(text), "fold_upper");

  // A formatted line reads back as it was written.
  int64_t at = in.ConsumeIntegralInRange<int64_t>(0, std::numeric_limits<int64_t>::max());
  int32_t lines = in.ConsumeIntegralInRange<int32_t>(0, std::numeric_limits<int32_t>::max());
  std::string names = in.ConsumeRandomLengthString(1024);
  std::erase(names, '-');
  std::string description = in.ConsumeRemainingBytesAsString();
  std::string formatted = format_index_line(at, lines, names, description);
  IndexEntry back;
  fuzz_check(split_index_line(formatted, back), "formatted line splits");
  fuzz_check(back.names == " " + names, "formatted names");
  fuzz_check(back.description == description + "\n", "formatted description");
  fuzz_check(parse_index_numbers(formatted, back) && back.offset == at && back.line_count == lines,
        "formatted numbers");
  return 0;
}

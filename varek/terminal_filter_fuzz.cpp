// Fuzzes the terminal filter over arbitrary bytes cut into arbitrary pieces: the result is that
// of a plain model that looks at the whole text at once, and what reaches the terminal holds no
// control byte but tab, LF and the ESC of a complete SGR sequence, nor, for raw Shift-JIS, a
// one-byte character from 0x80 to 0x9F.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz_util.h"
#include "common/text.h"
#include "varek/terminal_filter.h"

namespace {

constexpr size_t kMaxPiece = 64;  // pieces of 1 to this many bytes

// The length of the SGR sequence at |pos| of |text|, or 0 when none begins there.
size_t model_sgr_length(std::string_view text, size_t pos) {
  if (text.substr(pos, 2) != "\x1b[") return 0;
  size_t end = pos + 2;
  while (end < text.size() && end - pos - 2 < kMaxSgrParameters && text[end] >= 0x30 && text[end] <= 0x3F) ++end;
  return end < text.size() && text[end] == 'm' ? end + 1 - pos : 0;
}

bool is_c1(unsigned char b) { return b >= 0x80 && b <= 0x9F; }

// The rule written out plainly, over the whole text.
std::string model(std::string_view text, bool marks_c1) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    if (size_t n = model_sgr_length(text, pos)) {
      out.append(text.substr(pos, n));
      pos += n;
      continue;
    }
    if (marks_c1 && sjis_char_length(text, pos) == 2) {
      out.append(text.substr(pos, 2));
      pos += 2;
      continue;
    }
    unsigned char b = static_cast<unsigned char>(text[pos++]);
    if (marks_c1 && is_c1(b)) {
      out += '?';
    } else if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
      out += '^';
      out += static_cast<char>(b ^ 0x40);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool marks_c1 = in.ConsumeBool();
  const std::string text = in.ConsumeRandomLengthString(4096);
  TerminalFilter filter;
  filter.marks_c1 = marks_c1;
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t piece = in.ConsumeIntegralInRange<size_t>(1, kMaxPiece);
    filter_for_terminal(filter, std::string_view(text).substr(pos, piece), out);
    pos += piece;
  }
  finish_for_terminal(filter, out);
  fuzz_check(out == model(text, marks_c1), "the filter's bytes differ from the model's");
  for (size_t pos = 0; pos < out.size(); ++pos) {
    unsigned char b = static_cast<unsigned char>(out[pos]);
    bool control = (b < 0x20 && b != '\t' && b != '\n') || b == 0x7F;
    fuzz_check(!control || model_sgr_length(out, pos) > 0, "a control byte reached the terminal");
    if (control) pos += model_sgr_length(out, pos) - 1;
    if (!marks_c1 || control) continue;
    fuzz_check(!is_c1(b) || sjis_char_length(out, pos) == 2, "a C1 byte reached the terminal");
    pos += sjis_char_length(out, pos) - 1;
  }
  return 0;
}

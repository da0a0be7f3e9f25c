// Fuzzes the terminal filter over arbitrary bytes cut into arbitrary pieces: the result is that
// of a plain model that looks at the whole text at once, and what reaches the terminal holds no
// control byte but tab, LF and the ESC of a complete SGR sequence, nor, for raw Shift-JIS, a
// one-byte character from 0x80 to 0x9F, nor, for UTF-8, a C1 character or a byte 0x80-0x9F of
// no character.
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

// The length of the well-formed UTF-8 character at |pos| of |text| (its code point in |code|),
// 0 when there is none or it is ASCII: decoded, then checked against the shortest form.
size_t utf8_char_length(std::string_view text, size_t pos, uint32_t& code) {
  const unsigned char b = static_cast<unsigned char>(text[pos]);
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (length == 0 || b > 0xF4 || pos + length > text.size()) return 0;
  code = b & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3F);
  }
  const uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < shortest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The rule written out plainly, over the whole text.
std::string model(std::string_view text, C1Walk walk) {
  std::string out;
  const bool marks_c1 = walk != C1Walk::kNone;
  for (size_t pos = 0; pos < text.size();) {
    if (size_t n = model_sgr_length(text, pos)) {
      out.append(text.substr(pos, n));
      pos += n;
      continue;
    }
    uint32_t code = 0;
    if (walk == C1Walk::kUtf8) {
      if (size_t n = utf8_char_length(text, pos, code)) {
        if (code <= 0x9F)
          out += '?';
        else
          out.append(text.substr(pos, n));
        pos += n;
        continue;
      }
    }
    if (walk == C1Walk::kShiftJis && sjis_char_length(text, pos) == 2) {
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
  const C1Walk walk =
      in.PickValueInArray({C1Walk::kNone, C1Walk::kShiftJis, C1Walk::kUtf8, C1Walk::kEvery});
  const std::string text = in.ConsumeRandomLengthString(4096);
  TerminalFilter filter;
  filter.walk = walk;
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t piece = in.ConsumeIntegralInRange<size_t>(1, kMaxPiece);
    filter_for_terminal(filter, std::string_view(text).substr(pos, piece), out);
    pos += piece;
  }
  finish_for_terminal(filter, out);
  fuzz_check(out == model(text, walk), "the filter's bytes differ from the model's");
  for (size_t pos = 0; pos < out.size(); ++pos) {
    unsigned char b = static_cast<unsigned char>(out[pos]);
    bool control = (b < 0x20 && b != '\t' && b != '\n') || b == 0x7F;
    fuzz_check(!control || model_sgr_length(out, pos) > 0, "a control byte reached the terminal");
    if (control) pos += model_sgr_length(out, pos) - 1;
    if (walk == C1Walk::kNone || control) continue;
    if (walk == C1Walk::kUtf8) {
      uint32_t code = 0;
      const size_t n = utf8_char_length(out, pos, code);
      fuzz_check(n == 0 ? !is_c1(b) : code > 0x9F, "a C1 control reached the terminal");
      if (n > 0) pos += n - 1;
      continue;
    }
    const bool double_byte = walk == C1Walk::kShiftJis && sjis_char_length(out, pos) == 2;
    fuzz_check(!is_c1(b) || double_byte, "a C1 byte reached the terminal");
    if (double_byte) ++pos;
  }
  return 0;
}

// The width folding table of CP932 and the walk that applies it.
#include "lookup/fold.h"

#include <algorithm>

#include "common/text.h"
#include "lookup/lookup.h"

const WideAscii kWideAscii[96] = {
    {0x8143, ','}, {0x8144, '.'}, {0x8146, ':'}, {0x8147, ';'}, {0x8148, '?'}, {0x8149, '!'},
    {0x814D, '`'}, {0x814F, '^'}, {0x8151, '_'}, {0x815E, '/'}, {0x815F, '\\'}, {0x8160, '~'},
    {0x8162, '|'}, {0x8169, '('}, {0x816A, ')'}, {0x816D, '['}, {0x816E, ']'}, {0x816F, '{'},
    {0x8170, '}'}, {0x817B, '+'}, {0x817C, '-'}, {0x8181, '='}, {0x8183, '<'}, {0x8184, '>'},
    {0x8190, '$'}, {0x8193, '%'}, {0x8194, '#'}, {0x8195, '&'}, {0x8196, '*'}, {0x8197, '@'},
    {0x824F, '0'}, {0x8250, '1'}, {0x8251, '2'}, {0x8252, '3'}, {0x8253, '4'}, {0x8254, '5'},
    {0x8255, '6'}, {0x8256, '7'}, {0x8257, '8'}, {0x8258, '9'}, {0x8260, 'A'}, {0x8261, 'B'},
    {0x8262, 'C'}, {0x8263, 'D'}, {0x8264, 'E'}, {0x8265, 'F'}, {0x8266, 'G'}, {0x8267, 'H'},
    {0x8268, 'I'}, {0x8269, 'J'}, {0x826A, 'K'}, {0x826B, 'L'}, {0x826C, 'M'}, {0x826D, 'N'},
    {0x826E, 'O'}, {0x826F, 'P'}, {0x8270, 'Q'}, {0x8271, 'R'}, {0x8272, 'S'}, {0x8273, 'T'},
    {0x8274, 'U'}, {0x8275, 'V'}, {0x8276, 'W'}, {0x8277, 'X'}, {0x8278, 'Y'}, {0x8279, 'Z'},
    {0x8281, 'a'}, {0x8282, 'b'}, {0x8283, 'c'}, {0x8284, 'd'}, {0x8285, 'e'}, {0x8286, 'f'},
    {0x8287, 'g'}, {0x8288, 'h'}, {0x8289, 'i'}, {0x828A, 'j'}, {0x828B, 'k'}, {0x828C, 'l'},
    {0x828D, 'm'}, {0x828E, 'n'}, {0x828F, 'o'}, {0x8290, 'p'}, {0x8291, 'q'}, {0x8292, 'r'},
    {0x8293, 's'}, {0x8294, 't'}, {0x8295, 'u'}, {0x8296, 'v'}, {0x8297, 'w'}, {0x8298, 'x'},
    {0x8299, 'y'}, {0x829A, 'z'}, {0xEEFB, '\''}, {0xEEFC, '"'}, {0xFA56, '\''}, {0xFA57, '"'},
};

const uint16_t kHalfKana[0xDF - 0xA1 + 1] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,  // ｡-ｫ
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,  // ｬ-ｶ
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,  // ｷ-ﾁ
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,  // ﾂ-ﾌ
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,  // ﾍ-ﾗ
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,                          // ﾘ-ﾟ
};

namespace {

constexpr unsigned char kHalfFirst = 0xA1;
constexpr unsigned char kHalfLast = 0xDF;
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;

bool is_half_kana(unsigned char c) { return c >= kHalfFirst && c <= kHalfLast; }

void put_code(uint16_t code, std::string& out) {
  out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

}  // namespace

uint16_t voiced_kana(unsigned char kana) {
  // ｶ-ﾄ and ﾊ-ﾎ: the voiced kana follows the plain one in CP932; ｳﾞ is ヴ.
  if ((kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE))
    return static_cast<uint16_t>(kHalfKana[kana - kHalfFirst] + 1);
  if (kana == 0xB3) return 0x8394;
  return 0;
}

uint16_t semi_voiced_kana(unsigned char kana) {
  if (kana >= 0xCA && kana <= 0xCE) return static_cast<uint16_t>(kHalfKana[kana - kHalfFirst] + 2);
  return 0;
}

uint16_t katakana_of_hiragana(unsigned char lead, unsigned char trail) {
  // ぁ (0x82 0x9F) to ん (0x82 0xF1) in the order of ァ (0x83 0x40) to ン (0x83 0x93), whose
  // trail bytes pass over 0x7F, which is none.
  if (lead == 0x82 && trail >= 0x9F && trail <= 0xF1) {
    const unsigned k = trail - 0x9Fu;
    return static_cast<uint16_t>(0x8300 | (k < 0x3F ? 0x40 + k : 0x80 + (k - 0x3F)));
  }
  // The iteration marks ゝ and ゞ as ヽ and ヾ.
  if (lead == 0x81 && (trail == 0x54 || trail == 0x55)) return static_cast<uint16_t>(0x8100 | (trail - 2));
  return 0;
}

void fold_for_search(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (sjis_char_length(text, i) == 2) {
      const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
      if (const uint16_t katakana = katakana_of_hiragana(c, trail)) {
        put_code(katakana, out);
        i += 2;
        continue;
      }
      // Only these lead bytes begin a full-width ASCII character.
      if (c != 0x81 && c != 0x82 && c != 0xEE && c != 0xFA) {
        out.append(text.substr(i, 2));
        i += 2;
        continue;
      }
      const uint16_t code = static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
      const WideAscii* end = kWideAscii + std::size(kWideAscii);
      const WideAscii* hit = std::lower_bound(kWideAscii, end, code,
                                              [](const WideAscii& w, uint16_t v) { return w.code < v; });
      if (hit != end && hit->code == code)
        out += ascii_upper(hit->ascii);
      else
        out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_half_kana(c)) {
      const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      const uint16_t joined = next == kVoicedMark ? voiced_kana(c) : next == kSemiVoicedMark ? semi_voiced_kana(c) : 0;
      if (joined != 0) {
        put_code(joined, out);
        i += 2;
      } else {
        put_code(kHalfKana[c - kHalfFirst], out);
        ++i;
      }
      continue;
    }
    out += ascii_upper(static_cast<char>(c));
    ++i;
  }
}

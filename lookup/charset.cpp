// Conversion of the manuals' Shift-JIS (CP932) for showing, over the host's conversions: the
// one place that decides what a byte that cannot be converted becomes ('?', one for a lead
// byte and its trail byte), for varek's terminal, pipes and files and for varek-web's pages.
#include <cstring>

#include "common/text.h"
#include "lookup/lookup.h"
#include "platform/convert.h"

namespace {

// The character set of the manuals.
constexpr const char* kManualCharset = "CP932";

// Whether the UTF-8 sequence at |p| (|n| bytes) is a C1 control (U+0080 to U+009F).
bool is_c1_utf8(const char* p, size_t n) {
  return n >= 2 && static_cast<unsigned char>(p[0]) == 0xC2 && static_cast<unsigned char>(p[1]) <= 0x9F;
}

// Appends |converted| to |out|, each C1 control as '?' when |mark_c1|.
void put_converted(const std::string& converted, bool mark_c1, std::string& out) {
  if (!mark_c1) {
    out += converted;
    return;
  }
  const char* p = converted.data();
  const char* end = p + converted.size();
  while (p < end) {
    if (is_c1_utf8(p, static_cast<size_t>(end - p))) {
      out += '?';
      p += 2;
    } else {
      out += *p++;
    }
  }
}

}  // namespace

TextConversion::~TextConversion() { host_conversion_close(cd); }

bool open_conversion(TextConversion& conversion, const std::string& charset, bool from_manual) {
  void* cd = from_manual ? host_conversion_open(charset.c_str(), kManualCharset)
                         : host_conversion_open(kManualCharset, charset.c_str());
  if (cd == kNoHostConversion) return false;
  host_conversion_close(conversion.cd);
  conversion.cd = cd;
  conversion.pending.clear();
  return true;
}

bool conversion_open(const TextConversion& conversion) { return conversion.cd != kNoHostConversion; }

void convert_text(TextConversion& conversion, std::string_view bytes, std::string& out) {
  std::string joined;
  if (!conversion.pending.empty()) {
    joined = conversion.pending + std::string(bytes);
    conversion.pending.clear();
    bytes = joined;
  }
  std::string converted;
  size_t pos = 0;
  while (pos < bytes.size()) {
    ConvertStop stop = ConvertStop::kNone;
    converted.clear();
    pos += host_convert(conversion.cd, bytes.data() + pos, bytes.size() - pos, converted, stop);
    put_converted(converted, conversion.mark_c1, out);
    if (stop == ConvertStop::kIncomplete) {  // a character cut at the end waits for the rest
      conversion.pending.assign(bytes.substr(pos));
      return;
    }
    if (stop == ConvertStop::kInvalid) {
      // One '?' for the character as the Shift-JIS walk sees it: a lead and trail byte pair, or
      // a single byte. The '?' and what follows it are in the initial state (ASCII), so a
      // stateful target leaves its double-byte mode first.
      host_conversion_reset(conversion.cd, out);
      out += '?';
      pos += sjis_char_length(bytes, pos);
    }
  }
}

void finish_conversion(TextConversion& conversion, std::string& out) {
  if (conversion_open(conversion)) host_conversion_reset(conversion.cd, out);
  out.append(conversion.pending.size(), '?');
  conversion.pending.clear();
}

std::optional<std::string> convert_whole(TextConversion& conversion, std::string_view text) {
  if (!conversion_open(conversion)) return std::nullopt;
  std::string discarded;
  host_conversion_reset(conversion.cd, discarded);
  std::string out;
  ConvertStop stop = ConvertStop::kNone;
  const size_t done = host_convert(conversion.cd, text.data(), text.size(), out, stop);
  if (done != text.size() || stop != ConvertStop::kNone) return std::nullopt;
  host_conversion_reset(conversion.cd, out);
  return out;
}

namespace {

// |sjis| to UTF-8 through |conversion| (opened, or not where the host has no CP932).
void utf8_through(TextConversion& conversion, std::string_view sjis, std::string& out) {
  if (!conversion_open(conversion)) {
    for (char c : sjis) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return;
  }
  convert_text(conversion, sjis, out);
  finish_conversion(conversion, out);
}

void open_utf8(TextConversion& conversion) {
  open_conversion(conversion, "UTF-8");
  conversion.mark_c1 = true;
}

}  // namespace

bool append_utf8(std::string_view sjis, std::string& out) {
  TextConversion conversion;
  open_utf8(conversion);
  utf8_through(conversion, sjis, out);
  return conversion_open(conversion);
}

std::string to_utf8(std::string_view sjis) {
  std::string out;
  append_utf8(sjis, out);
  return out;
}

std::optional<std::string> to_sjis(std::string_view utf8) {
  TextConversion conversion;
  if (!open_conversion(conversion, "UTF-8", false)) return std::nullopt;
  return convert_whole(conversion, utf8);
}

Utf8Converter::Utf8Converter() { open_utf8(conversion); }

std::string Utf8Converter::operator()(std::string_view sjis) {
  std::string out;
  utf8_through(conversion, sjis, out);
  return out;
}

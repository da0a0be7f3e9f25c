// Conversions and escaping for pages.
#include "web/render.h"

#include <vector>

#include "common/text.h"

namespace {

constexpr char kEscape = 0x1B;
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// The style that SGR sequences set.
struct Style {
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool reverse = false;
  int fg = -1;  // 0-15, -1 the default
  int bg = -1;
  bool operator==(const Style&) const = default;
};

// Applies the parameters of one SGR sequence ("1;31", "" for a reset).
void apply_sgr(std::string_view params, Style& style) {
  std::vector<int> values;
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 1000) value = 1000;
    } else {
      values.push_back(value < 0 ? 0 : value);
      value = -1;
    }
  }
  values.push_back(value < 0 ? 0 : value);
  for (size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) style = Style{};
    else if (v == 1) style.bold = true;
    else if (v == 3) style.italic = true;
    else if (v == 4) style.underline = true;
    else if (v == 7) style.reverse = true;
    else if (v == 22) style.bold = false;
    else if (v == 23) style.italic = false;
    else if (v == 24) style.underline = false;
    else if (v == 27) style.reverse = false;
    else if (v >= 30 && v <= 37) style.fg = v - 30;
    else if (v == 39) style.fg = -1;
    else if (v >= 40 && v <= 47) style.bg = v - 40;
    else if (v == 49) style.bg = -1;
    else if (v >= 90 && v <= 97) style.fg = v - 90 + 8;
    else if (v >= 100 && v <= 107) style.bg = v - 100 + 8;
    else if (v == 38 || v == 48) break;  // 256 and true colours: not shown, and their numbers are no styles
  }
}

void open_span(const Style& style, std::string& out) {
  if (style == Style{}) return;
  out += "<span class=\"";
  std::string classes;
  auto add = [&classes](const std::string& c) {
    if (!classes.empty()) classes += ' ';
    classes += c;
  };
  if (style.bold) add("sgr-b");
  if (style.italic) add("sgr-i");
  if (style.underline) add("sgr-u");
  if (style.reverse) add("sgr-r");
  if (style.fg >= 0) add("sgr-fg" + std::to_string(style.fg));
  if (style.bg >= 0) add("sgr-bg" + std::to_string(style.bg));
  out += classes;
  out += "\">";
}

}  // namespace

bool is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= text.size()) return false;
      const unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      code = code << 6 | (t & 0x3F);
    }
    if ((n == 2 && code < 0x800) || (n == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

void append_html(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string html(std::string_view text) {
  std::string out;
  append_html(text, out);
  return out;
}

void append_json(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (b < 0x20 || c == '<' || c == '>' || c == '&' || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

std::optional<std::string> url_decode(std::string_view text, bool plus_is_space) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex(text[i + 1]);
      const int lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi << 4 | lo);
      i += 2;
    } else if (plus_is_space && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

void append_entry_html(std::string_view sjis, const LinkFor& link_for, std::string& out) {
  Utf8Converter utf8;
  Style style;
  const std::vector<SeeAlsoName> cited = see_also_names(sjis, entry_sections(sjis));
  size_t next_cited = 0;  // the first citation not yet passed
  auto put_text = [&](std::string_view bytes) { append_html(utf8(bytes), out); };
  size_t start = 0;
  while (start < sjis.size()) {
    size_t end = sjis.find('\n', start);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = sjis.size();
    const std::string_view line = sjis.substr(start, end - start);
    size_t run = 0;  // the start of the text not yet written
    for (size_t pos = 0; pos < line.size();) {
      const unsigned char c = static_cast<unsigned char>(line[pos]);
      while (next_cited < cited.size() && cited[next_cited].at < start + pos) ++next_cited;
      if (c == kEscape || is_control(c)) {
        put_text(line.substr(run, pos - run));
        const size_t sgr = sgr_length(line, pos);
        if (sgr > 0) {
          Style next = style;
          apply_sgr(line.substr(pos + 2, sgr - 3), next);
          if (!(next == style)) {
            if (!(style == Style{})) out += "</span>";
            style = next;
            open_span(style, out);
          }
          pos += sgr;
        } else {
          const char shown[2] = {'^', static_cast<char>(c ^ 0x40)};
          append_html(std::string_view(shown, 2), out);
          ++pos;
        }
        run = pos;
      } else if (next_cited < cited.size() && cited[next_cited].at == start + pos) {
        const SeeAlsoName& name = cited[next_cited];
        if (auto href = link_for(name.name)) {
          put_text(line.substr(run, pos - run));
          out += "<a class=\"see-also\" href=\"";
          append_html(*href, out);
          out += "\">";
          put_text(line.substr(pos, name.size));
          out += "</a>";
          run = pos + name.size;
        }
        pos += name.size;
      } else {
        pos += sjis_char_length(line, pos);
      }
    }
    put_text(line.substr(run));
    if (has_end) out += '\n';
    start = end + 1;
  }
  if (!(style == Style{})) out += "</span>";
}

// Conversions and escaping for pages.
#include "web/render.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "common/text.h"
#include "web/catalog.h"

namespace {

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

// One iconv conversion, closed with its owner.
struct Conversion {
  iconv_t cd = kClosed;
  Conversion(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion() {
    if (cd != kClosed) iconv_close(cd);
  }
};

// Whether the UTF-8 sequence at |p| (|n| bytes, n >= 2) is a C1 control (U+0080 to U+009F).
bool is_c1_utf8(const char* p, size_t n) {
  return n >= 2 && static_cast<unsigned char>(p[0]) == 0xC2 && static_cast<unsigned char>(p[1]) <= 0x9F;
}

// Appends |sjis| converted through |conversion| to |out|, '?' for what cannot be converted.
void convert(iconv_t cd, std::string_view sjis, std::string& out) {
  if (cd == kClosed) {
    for (char c : sjis) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t pos = 0;
  char buf[4096];
  while (pos < sjis.size()) {
    char* src = const_cast<char*>(sjis.data() + pos);
    size_t left = sjis.size() - pos;
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    const int error = rc == static_cast<size_t>(-1) ? errno : 0;
    // The conversion lets C1 controls (U+0080 to U+009F) through; they show as '?'.
    for (char* p = buf; p < dst;) {
      if (is_c1_utf8(p, static_cast<size_t>(dst - p))) {
        out += '?';
        p += 2;
      } else {
        out += *p++;
      }
    }
    pos = sjis.size() - left;
    if (error == EILSEQ || error == EINVAL) {
      out += '?';
      pos += sjis_char_length(sjis, pos);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

constexpr char kEscape = 0x1B;
// The most parameter bytes of an SGR sequence that shows as a style, as varek lets it through.
constexpr size_t kMaxSgrParameters = 64;

bool is_word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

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

// The size of the SGR sequence at |pos| of |line| (an ESC), or 0 when none begins there.
size_t sgr_size(std::string_view line, size_t pos) {
  if (pos + 1 >= line.size() || line[pos + 1] != '[') return 0;
  size_t end = pos + 2;
  while (end < line.size() && line[end] >= 0x30 && line[end] <= 0x3F && end - pos - 2 < kMaxSgrParameters) ++end;
  return end < line.size() && line[end] == 'm' ? end + 1 - pos : 0;
}

}  // namespace

bool append_utf8(std::string_view sjis, std::string& out) {
  Conversion conversion("UTF-8", "CP932");
  convert(conversion.cd, sjis, out);
  return conversion.cd != kClosed;
}

Utf8Converter::Utf8Converter() : cd(iconv_open("UTF-8", "CP932")) {}

Utf8Converter::~Utf8Converter() {
  if (static_cast<iconv_t>(cd) != kClosed) iconv_close(static_cast<iconv_t>(cd));
}

std::string Utf8Converter::operator()(std::string_view sjis) {
  std::string out;
  convert(static_cast<iconv_t>(cd), sjis, out);
  return out;
}

std::string to_utf8(std::string_view sjis) {
  std::string out;
  append_utf8(sjis, out);
  return out;
}

std::optional<std::string> to_sjis(std::string_view utf8) {
  Conversion conversion("CP932", "UTF-8");
  if (conversion.cd == kClosed) return std::nullopt;
  std::string out;
  char* src = const_cast<char*>(utf8.data());
  size_t left = utf8.size();
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t rc = iconv(conversion.cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) return std::nullopt;
  }
  return out;
}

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

std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_control(c)) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else if (is_c1_utf8(text.data() + i, text.size() - i)) {
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string host_name_utf8(std::string_view name) { return is_utf8(name) ? std::string(name) : to_utf8(name); }

std::string entry_href(std::string_view manual, std::string_view name) {
  std::string href = manual.empty() ? "/n/" : "/m/" + url_encode(manual) + "/";
  if (name == "." || name == ".." || name.find('/') != std::string_view::npos) return href + "?name=" + url_encode(name);
  return href + url_encode(name);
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
  Conversion conversion("UTF-8", "CP932");
  Style style;
  bool in_section = false;
  std::string run_text;
  auto put_text = [&](std::string_view bytes) {
    run_text.clear();
    convert(conversion.cd, bytes, run_text);
    append_html(run_text, out);
  };
  size_t start = 0;
  while (start < sjis.size()) {
    size_t end = sjis.find('\n', start);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = sjis.size();
    const std::string_view line = sjis.substr(start, end - start);
    const bool cited = see_also_line(line, in_section);
    size_t run = 0;  // the start of the text not yet written
    for (size_t pos = 0; pos < line.size();) {
      const unsigned char c = static_cast<unsigned char>(line[pos]);
      size_t name_size = 0;
      size_t whole = 0;
      if (c == kEscape || is_control(c)) {
        put_text(line.substr(run, pos - run));
        const size_t sgr = c == kEscape ? sgr_size(line, pos) : 0;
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
      } else if (cited && (whole = name_at(line, pos, name_size)) > 0) {
        const std::string_view name = line.substr(pos, name_size);
        if (auto href = link_for(name)) {
          put_text(line.substr(run, pos - run));
          out += "<a class=\"see-also\" href=\"";
          append_html(*href, out);
          out += "\">";
          put_text(line.substr(pos, whole));
          out += "</a>";
          run = pos + whole;
        }
        pos += whole;
      } else if (cited && is_word_byte(line[pos])) {
        while (pos < line.size() && is_word_byte(line[pos])) ++pos;  // digits that begin no name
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

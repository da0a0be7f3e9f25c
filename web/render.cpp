// Conversions and escaping for pages.
#include "web/render.h"

#include <algorithm>
#include <vector>

#include "common/text.h"

namespace {

constexpr char kEscape = 0x1B;
// Takes an unsigned char because a plain char may be negative from 0x80 up and would then count as
// less than 0x20.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// Whether the UTF-8 sequence at |p| (|n| bytes, n >= 2) is a C1 control (U+0080 to U+009F).
bool is_c1_utf8(const char* p, size_t n) {
  // 0xC2 leads U+0080 to U+00BF, so the second byte decides: C2 85 is a control, C2 A0 is not.
  return n >= 2 && static_cast<unsigned char>(p[0]) == 0xC2 && static_cast<unsigned char>(p[1]) <= 0x9F;
}

using Style = SgrStyle;

// Applies the parameters of one SGR sequence ("1;31", "" for a reset).
void apply_sgr(std::string_view params, Style& style) {
  std::vector<int> values;
  // -1 means that no digit has been read since the last separator; such an empty parameter counts
  // as 0, so ";1" resets and then sets bold.
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // Capped so that a long run of digits cannot overflow; no style has a number this high.
      if (value > 1000) value = 1000;
    } else {
      values.push_back(value < 0 ? 0 : value);
      value = -1;
    }
  }
  // The last parameter has no separator after it. For an empty |params| this pushes the single 0
  // that resets the style.
  values.push_back(value < 0 ? 0 : value);
  for (size_t i = 0; i < values.size(); ++i) {
    // Parameters apply in order, each on top of the one before. A colour becomes its index: 31
    // gives 1, and the bright 91 gives 91 - 90 + 8 = 9.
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
  // The default style gets no span, so whoever closes a span has to make the same test first.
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
      // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII, so
      // two-byte sequences need no range check later.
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
      // Each trail byte adds six bits: E6 96 87 goes from 0x6 over 0x196 to 0x6587.
      code = code << 6 | (t & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 AF comes to 0x2F (overlong), ED A0 80 to
    // 0xD800 (a surrogate), F4 90 80 80 to 0x110000 (past the end).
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

// Bytes from 0x80 up pass unchanged, so |text| has to be UTF-8 already for the JSON to be valid.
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
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes from 0x80 up too.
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

// The result can hold any byte, NUL and malformed UTF-8 included.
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
      // "%2F" gives 2 << 4 | 15 = 47, a '/'. Decoded bytes are not looked at again, so "%2B" stays
      // a '+' even when |plus_is_space|.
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

void entry_html_begin(EntryHtml& html, std::string_view sjis, const std::vector<EntrySection>& sections,
                      LinkFor link_for, std::vector<TextRange> marks) {
  html.sjis = sjis;
  html.link_for = std::move(link_for);
  html.marks = std::move(marks);
  html.cited = see_also_names(sjis, sections);
  html.next_cited = 0;
  html.style = Style{};
}

void append_entry_range(EntryHtml& html, size_t from, size_t to, std::string& out) {
  const std::string_view sjis = html.sjis.substr(0, std::min(to, html.sjis.size()));
  Style& style = html.style;
  const std::vector<SeeAlsoName>& cited = html.cited;
  size_t& next_cited = html.next_cited;
  size_t next_mark = 0;
  // The text of |bytes| at |at| of the whole, escaped, the parts that a mark covers in <mark>.
  auto put_text = [&](size_t at, std::string_view bytes) {
    while (!bytes.empty()) {
      while (next_mark < html.marks.size() && html.marks[next_mark].end <= at) ++next_mark;
      const bool marked = next_mark < html.marks.size() && html.marks[next_mark].begin <= at;
      size_t size = bytes.size();
      if (next_mark < html.marks.size())
        size = std::min(size, (marked ? html.marks[next_mark].end : html.marks[next_mark].begin) - at);
      if (marked && !html.first_mark_id.empty()) {
        out += "<mark id=\"";
        append_html(html.first_mark_id, out);
        out += "\">";
        html.first_mark_id.clear();
      } else if (marked) {
        out += "<mark>";
      }
      append_html(html.utf8(bytes.substr(0, size)), out);
      if (marked) out += "</mark>";
      at += size;
      bytes.remove_prefix(size);
    }
  };
  open_span(style, out);
  size_t start = from;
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
        put_text(start + run, line.substr(run, pos - run));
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
        if (auto href = html.link_for(name.name)) {
          put_text(start + run, line.substr(run, pos - run));
          out += "<a class=\"see-also\" href=\"";
          append_html(*href, out);
          out += "\">";
          put_text(start + pos, line.substr(pos, name.size));
          out += "</a>";
          run = pos + name.size;
        }
        pos += name.size;
      } else {
        pos += sjis_char_length(line, pos);
      }
    }
    put_text(start + run, line.substr(run));
    if (has_end) out += '\n';
    start = end + 1;
  }
  if (!(style == Style{})) out += "</span>";
}

void append_entry_html(std::string_view sjis, const LinkFor& link_for, std::string& out) {
  EntryHtml html;
  entry_html_begin(html, sjis, entry_sections(sjis), link_for);
  append_entry_range(html, 0, sjis.size(), out);
}

std::vector<TextRange> match_ranges(const std::vector<TextMatch>& matches) {
  std::vector<TextRange> ranges;
  for (const TextMatch& match : matches)
    for (const TextMatchLine& part : match.lines)
      if (part.end > part.begin) ranges.push_back({part.begin, part.end});
  return ranges;
}

std::vector<SnippetPiece> snippet_line(std::string_view sjis, size_t begin, size_t end,
                                       const std::vector<TextRange>& marks) {
  Utf8Converter utf8;
  std::vector<SnippetPiece> pieces;
  std::string bytes;  // the bytes of the piece being gathered
  bool marked = false;
  auto flush = [&] {
    if (bytes.empty()) return;
    pieces.push_back({utf8(bytes), marked});
    bytes.clear();
  };
  size_t next_mark = 0;
  end = std::min(end, sjis.size());
  for (size_t pos = begin; pos < end;) {
    while (next_mark < marks.size() && marks[next_mark].end <= pos) ++next_mark;
    const bool here = next_mark < marks.size() && marks[next_mark].begin <= pos;
    if (here != marked) {
      flush();
      marked = here;
    }
    const unsigned char c = static_cast<unsigned char>(sjis[pos]);
    if (c == kEscape || is_control(c)) {
      const size_t sgr = c == kEscape ? sgr_length(sjis.substr(0, end), pos) : 0;
      if (sgr > 0) {
        pos += sgr;
      } else {
        bytes += '^';
        bytes += static_cast<char>(c ^ 0x40);
        ++pos;
      }
      continue;
    }
    const size_t size = std::min(sjis_char_length(sjis, pos), end - pos);
    bytes.append(sjis.substr(pos, size));
    pos += size;
  }
  flush();
  return pieces;
}

// The texts an editor shows of an entry. Markdown keeps the manual's layout by putting every
// section's lines into a fenced block, where no line is reflowed and no character is markup;
// only the first line is Markdown text, escaped.
#include "lsp/render.h"

#include <algorithm>

#include "common/text.h"

namespace {

// The most lines joined into one prototype: a declaration wrapped over more is not followed.
constexpr size_t kMaxPrototypeLines = 8;
constexpr std::string_view kEllipsis = "…";

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string escape_markdown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\`*_{}[]<>()#+-.!|~&").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The lines of |text| without the line ends, the trailing empty ones dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string_view::npos) lines.pop_back();
  while (!lines.empty() && lines.front().find_first_not_of(" \t") == std::string_view::npos) lines.erase(lines.begin());
  return lines;
}

// The leading spaces that every line of |lines| with more than blanks has.
size_t common_indent(const std::vector<std::string_view>& lines) {
  size_t indent = std::string_view::npos;
  for (std::string_view line : lines) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    indent = std::min(indent, first);
  }
  return indent == std::string_view::npos ? 0 : indent;
}

// A fence of backticks longer than any run of them in |lines|.
std::string fence_for(const std::vector<std::string_view>& lines) {
  size_t longest = 0;
  for (std::string_view line : lines) {
    size_t run = 0;
    for (char c : line) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return std::string(std::max<size_t>(3, longest + 1), '`');
}

// Appends |section| (its lines cut after |max_lines|, "…" then) to |out|.
void append_section(std::string& out, const ShownSection& section, bool markdown, std::string_view language,
                    size_t max_lines) {
  std::vector<std::string_view> lines = lines_of(section.text);
  const bool cut = lines.size() > max_lines;
  if (cut) lines.resize(max_lines);
  if (markdown) {
    out += escape_markdown(section.heading) + "\n";
    const size_t indent = common_indent(lines);
    const std::string fence = fence_for(lines);
    out += fence + std::string(language) + "\n";
    for (std::string_view line : lines) {
      out += line.substr(std::min(indent, line.find_first_not_of(' ') == std::string_view::npos ? line.size() : indent));
      out += '\n';
    }
    if (cut) out += std::string(kEllipsis) + "\n";
    out += fence + "\n";
  } else {
    out += section.heading + "\n";
    for (std::string_view line : lines) {
      out += line;
      out += '\n';
    }
    if (cut) out += std::string(kEllipsis) + "\n";
  }
}

std::string first_line(const ShownEntry& entry, bool markdown) {
  std::string out;
  for (size_t i = 0; i < entry.names.size(); ++i) {
    if (i > 0) out += ", ";
    out += markdown ? "**" + escape_markdown(entry.names[i]) + "**" : entry.names[i];
  }
  if (!entry.description.empty())
    out += (markdown ? " — " : " - ") + (markdown ? escape_markdown(entry.description) : entry.description);
  if (!entry.manual.empty()) out += " (" + (markdown ? escape_markdown(entry.manual) : entry.manual) + ")";
  return out + "\n";
}

std::string see_also_line(const ShownEntry& entry) {
  std::string out;
  for (size_t i = 0; i < entry.see_also.size(); ++i) {
    if (i > 0) out += ", ";
    out += entry.see_also[i];
  }
  return out;
}

// The whitespace runs of |text| as one space, the ends trimmed.
std::string squeeze(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Where |name| stands as a word followed by blanks and '(' in |line|: the '(' or npos.
size_t call_paren(std::string_view line, std::string_view name) {
  size_t at = 0;
  while ((at = line.find(name, at)) != std::string_view::npos) {
    const size_t end = at + name.size();
    if ((at == 0 || !is_identifier_char(line[at - 1])) && (end == line.size() || !is_identifier_char(line[end]))) {
      size_t p = end;
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      if (p < line.size() && line[p] == '(') return p;
    }
    at = end;
  }
  return std::string_view::npos;
}

Span trimmed(std::string_view text, size_t begin, size_t end) {
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return {begin, end};
}

}  // namespace

std::string plain_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (const size_t sgr = sgr_length(text, i)) {
      i += sgr - 1;
      continue;
    }
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string hover_text(const std::vector<ShownEntry>& entries, bool markdown, size_t max_description_lines) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ShownEntry& e = entries[i];
    if (i > 0) out += markdown ? "\n---\n\n" : "\n";
    out += first_line(e, markdown);
    if (!e.readable) {
      out += "\n(The manual's page of this entry cannot be read.)\n";
      continue;
    }
    const size_t all = std::string::npos;
    if (e.synopsis || e.return_value || e.explanation || !e.see_also.empty()) out += "\n";
    if (e.synopsis) append_section(out, *e.synopsis, markdown, "c", all);
    if (e.return_value) append_section(out, *e.return_value, markdown, "text", all);
    if (e.explanation) append_section(out, *e.explanation, markdown, "text", max_description_lines);
    if (!e.see_also.empty())
      append_section(out, ShownSection{e.see_also_heading, "  " + see_also_line(e) + "\n"}, markdown, "text", all);
  }
  return out;
}

std::string synopsis_text(const ShownEntry& entry, bool markdown) {
  if (!entry.synopsis) return first_line(entry, markdown);
  std::string out;
  append_section(out, *entry.synopsis, markdown, "c", std::string::npos);
  return out;
}

std::vector<Prototype> prototypes_of(std::string_view synopsis, std::string_view name) {
  std::vector<Prototype> found;
  if (name.empty()) return found;
  const std::vector<std::string_view> lines = lines_of(synopsis);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (call_paren(lines[i], name) == std::string_view::npos) continue;
    // The declaration, over as many lines as its parentheses take.
    std::string joined;
    int depth = 0;
    bool opened = false;
    size_t j = i;
    for (; j < lines.size() && j < i + kMaxPrototypeLines; ++j) {
      joined += std::string(lines[j]) + " ";
      for (char c : lines[j]) {
        if (c == '(') ++depth, opened = true;
        if (c == ')') --depth;
      }
      if (opened && depth <= 0) break;
    }
    Prototype p;
    p.label = squeeze(joined);
    const size_t open = call_paren(p.label, name);
    if (open == std::string::npos) continue;
    int level = 0;
    size_t start = open + 1;
    size_t close = std::string::npos;
    for (size_t k = open + 1; k < p.label.size(); ++k) {
      const char c = p.label[k];
      if (c == '(' || c == '[') ++level;
      if ((c == ')' || c == ']') && level > 0) {
        --level;
        continue;
      }
      if (c == ')' && level == 0) {
        close = k;
        break;
      }
      if (c == ',' && level == 0) {
        p.parameters.push_back(trimmed(p.label, start, k));
        start = k + 1;
      }
    }
    if (close == std::string::npos) close = p.label.size();
    const Span last = trimmed(p.label, start, close);
    const std::string_view last_text = std::string_view(p.label).substr(last.begin, last.end - last.begin);
    if (!(p.parameters.empty() && (last.empty() || last_text == "void"))) p.parameters.push_back(last);
    p.variadic = last_text == "...";
    found.push_back(std::move(p));
    i = std::max(i, std::min(j, lines.size() - 1));
  }
  return found;
}

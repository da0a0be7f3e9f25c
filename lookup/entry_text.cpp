// An entry's printed text and its structure: read through the one assembler of page mode,
// split into lines, cut into sections at their headings, and the names its see-also sections
// cite.
#include <algorithm>

#include "common/text.h"
#include "common/text_reader.h"
#include "lookup/index_header.h"
#include "lookup/lookup.h"
#include "lookup/page.h"

namespace {

// Collects what read_page hands over of one page.
struct PageText final : LookupReceiver {
  std::string* text = nullptr;
  std::vector<size_t>* page_breaks = nullptr;  // where the page breaks' empty lines stand, if asked
  std::optional<Problem> problem_met;
  void page_text(std::string_view bytes) override { text->append(bytes); }
  void page_break() override {
    if (page_breaks) page_breaks->push_back(text->size());
  }
  void problem(const Problem& p) override { problem_met = p; }
};

// The Shift-JIS bytes of the heading marks.
constexpr std::string_view kHeadingOpen = "\x81\x79";   // 【
constexpr std::string_view kHeadingClose = "\x81\x7A";  // 】

// The headings that name a kind of section, in Shift-JIS.
struct KnownHeading {
  std::string_view heading;
  SectionKind kind;
};
constexpr KnownHeading kKnownHeadings[] = {
    {"\x81\x79\x96\xBC\x91\x4F\x81\x7A", SectionKind::kName},                  // 【名前】
    {"\x81\x79\x8F\x91\x8E\xAE\x81\x7A", SectionKind::kSynopsis},              // 【書式】
    {"\x81\x79\x8C\x60\x8E\xAE\x81\x7A", SectionKind::kSynopsis},              // 【形式】
    {"\x81\x79\x89\xF0\x90\xE0\x81\x7A", SectionKind::kDescription},           // 【解説】
    {"\x81\x79\x90\xE0\x96\xBE\x81\x7A", SectionKind::kDescription},           // 【説明】
    {"\x81\x79\x96\xDF\x82\xE8\x92\x6C\x81\x7A", SectionKind::kReturnValue},   // 【戻り値】
    {"\x81\x79\x95\xD4\x82\xE8\x92\x6C\x81\x7A", SectionKind::kReturnValue},   // 【返り値】
    {"\x81\x79\x8E\x51\x8F\xC6\x81\x7A", SectionKind::kSeeAlso},               // 【参照】
    {"\x81\x79\x8A\xD6\x98\x41\x8D\x80\x96\xDA\x81\x7A", SectionKind::kSeeAlso},  // 【関連項目】
    {"\x81\x79\x8E\x67\x97\x70\x97\xE1\x81\x7A", SectionKind::kExamples},      // 【使用例】
    {"\x81\x79\x97\xE1\x81\x7A", SectionKind::kExamples},                      // 【例】
};

// |line| without the blanks that end it, walked by characters from its first byte, so that
// an ideographic space counts only at a character start.
std::string_view without_trailing_blanks(std::string_view line) {
  size_t end = 0;
  for (size_t pos = 0; pos < line.size();) {
    const size_t n = sjis_char_length(line, pos);
    const bool blank = line[pos] == ' ' || line[pos] == '\t' || (n == 2 && line.substr(pos, 2) == "\x81\x40");
    pos += n;
    if (!blank) end = pos;
  }
  return line.substr(0, end);
}

// Whether the printed line |line| is a section heading; |heading| is set to it without its
// trailing blanks.
bool is_heading(std::string_view line, std::string_view& heading) {
  if (!line.starts_with(kHeadingOpen)) return false;
  heading = without_trailing_blanks(line);
  // 】 must be the last character, not the second byte of one and the first of the next.
  if (heading.size() < 2 * kHeadingOpen.size() || !heading.ends_with(kHeadingClose)) return false;
  size_t last = 0;
  for (size_t pos = 0; pos < heading.size(); pos += sjis_char_length(heading, pos)) last = pos;
  if (last != heading.size() - kHeadingClose.size()) return false;
  return heading.size() - 2 * kHeadingOpen.size() <= kMaxHeadingBytes;
}

SectionKind kind_of(std::string_view heading) {
  for (const KnownHeading& known : kKnownHeadings)
    if (heading == known.heading) return known.kind;
  return SectionKind::kOther;
}

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_byte(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The citation that begins at |pos| of |line|: a name and a section number in parentheses
// right after it ("memcpy(3)"). Returns the size of the whole (0 when no name begins there)
// and sets |name_size| to that of the name alone.
size_t citation_at(std::string_view line, size_t pos, size_t& name_size) {
  if (pos >= line.size() || !is_name_start(line[pos])) return 0;
  size_t end = pos + 1;
  while (end < line.size() && is_name_byte(line[end])) ++end;
  name_size = end - pos;
  // A section number: "(" a digit, letters and digits, ")".
  if (end + 2 < line.size() && line[end] == '(' && line[end + 1] >= '0' && line[end + 1] <= '9') {
    size_t close = end + 2;
    while (close < line.size() && is_name_byte(line[close])) ++close;
    if (close < line.size() && line[close] == ')') return close + 1 - pos;
  }
  return name_size;
}

}  // namespace

std::optional<Problem> read_entry_text(const std::string& manual_path, const SkipRules& rules, int64_t offset,
                                       int32_t line_count, std::string& text, std::vector<size_t>* page_breaks) {
  TextReader manual;
  PageText page;
  text.clear();
  page.text = &text;
  if (page_breaks) page_breaks->clear();
  page.page_breaks = page_breaks;
  if (read_page(manual, rules, manual_path, offset, line_count, page)) return std::nullopt;
  return page.problem_met;
}

std::optional<Problem> read_entry_text(const Catalog& catalog, EntryRef ref, std::string& text,
                                       std::vector<size_t>* page_breaks) {
  const CatalogManual& manual = catalog.manuals[ref.manual];
  const CatalogEntry& e = manual.entries[ref.entry];
  return read_entry_text(manual.manual_path, *manual.rules, e.offset, e.line_count, text, page_breaks);
}

std::vector<std::string_view> printed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<EntrySection> entry_sections(std::string_view text) {
  std::vector<EntrySection> sections;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view heading;
    if (is_heading(text.substr(start, end - start), heading)) {
      if (!sections.empty()) sections.back().end = start;
      sections.push_back({kind_of(heading), heading, start, text.size(), next});
    } else if (sections.empty()) {
      sections.push_back({SectionKind::kUntitled, {}, 0, text.size(), 0});
    }
    start = next;
  }
  return sections;
}

const EntrySection* find_section(const std::vector<EntrySection>& sections, SectionKind kind) {
  for (const EntrySection& section : sections)
    if (section.kind == kind) return &section;
  return nullptr;
}

std::vector<SeeAlsoName> see_also_names(std::string_view text, const std::vector<EntrySection>& sections) {
  std::vector<SeeAlsoName> names;
  for (const EntrySection& section : sections) {
    if (section.kind != SectionKind::kSeeAlso) continue;
    for (size_t start = section.body; start < section.end;) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos || end > section.end) end = section.end;
      const std::string_view line = text.substr(start, end - start);
      for (size_t pos = 0; pos < line.size();) {
        size_t name_size = 0;
        if (const size_t sgr = sgr_length(line, pos)) {
          pos += sgr;  // a style around a name is not part of it
        } else if (const size_t whole = citation_at(line, pos, name_size)) {
          const std::string_view section_number =
              whole > name_size ? line.substr(pos + name_size + 1, whole - name_size - 2) : std::string_view();
          names.push_back({line.substr(pos, name_size), section_number, start + pos, whole});
          pos += whole;
        } else if (is_name_byte(line[pos])) {
          while (pos < line.size() && is_name_byte(line[pos])) ++pos;  // digits that begin no name
        } else {
          pos += sjis_char_length(line, pos);
        }
      }
      start = end + 1;
    }
  }
  return names;
}

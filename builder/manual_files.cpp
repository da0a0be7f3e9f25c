// Names and texts derived from the manual's path and its first line.
#include "builder/manual_files.h"

#include "builder/manual_format.h"
#include "common/text.h"

// Works out which manual to index and where its index file goes, and derives the skip text from
// the manual's first line. Only the last path component reaches index_file_name, so a dot in a
// directory name is never taken for an extension. The functions work on strings alone and open no
// file.
ManualFiles manual_files(int argc, const char* const* argv) {
  ManualFiles files;
  for (int i = 1; i < argc && !files.named; ++i) {
    if (argv[i][0] == '-') continue;
    files.manual_path = argv[i];
    files.named = true;
  }
  if (!files.named) {
    files.manual_path = files.manual_name = kManualName;
    files.index_path = files.index_name = kIndexName;
    return files;
  }
  const size_t slash = files.manual_path.rfind('/');
  // Keeps the slash with the directory: "docs/other.man" gives 5, so "docs/" is put before
  // "other.mdf"; without a slash the directory part is empty.
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  files.manual_name = files.manual_path.substr(name_at);
  files.index_name = index_file_name(files.manual_name);
  files.index_path = files.manual_path.substr(0, name_at) + files.index_name;
  return files;
}

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string index_file_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + ".MDF";
  const std::string_view extension = name.substr(dot + 1);
  bool last_lower = false;  // the case of the extension's last letter; upper without one
  for (char c : extension)
    if (is_letter(c)) last_lower = is_lower(c);
  std::string result(name.substr(0, dot + 1));
  constexpr std::string_view kUpper = "MDF", kLower = "mdf";
  for (size_t i = 0; i < kUpper.size(); ++i) {
    // For "m.Tx1" the T gives M, the x gives d, and the 1 falls back to the last letter's lower
    // case: "m.Mdf".
    const bool lower = i < extension.size() && is_letter(extension[i]) ? is_lower(extension[i]) : last_lower;
    result.push_back(lower ? kLower[i] : kUpper[i]);
  }
  return result;
}

std::string_view skip_text_of(std::string_view first_line) {
  std::string_view text = trim_line_end(first_line);
  if (text.size() > kSkipTextTakenMax) {
    // Steps by whole characters: a two-byte one starting at offset 79 would end at 81, so the cut
    // falls at 79.
    size_t end = 0;
    while (end + sjis_char_length(text, end) <= kSkipTextTakenMax) end += sjis_char_length(text, end);
    // The cut can expose blanks that stood inside the line, hence the second trim.
    text = trim_line_end(text.substr(0, end));
  }
  if (skip_blanks(text) == text.size()) return {};
  for (std::string_view marker : {kSkipDataMarker, kIndexListMarker, kBlankOnlyMarker, kPageNumberMarker})
    if (text == marker) return {};
  return text;
}

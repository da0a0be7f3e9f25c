// A synthetic reference manual in the vendor layout, for measuring the two programs.
#pragma once

#include <cstdint>
#include <string>

/// What a generated manual holds.
struct ManualStats {
  uint64_t bytes = 0;       // bytes as stored, CR LF counted as two
  uint64_t lines = 0;       // lines as stored
  uint64_t entries = 0;     // entries, each with a "【名前】" heading and a name text
  uint64_t long_lines = 0;  // lines too long for one line piece
};

/// What the entries of a generated manual are like.
enum class ManualStyle {
  kDense,  // short entries of a few short paragraphs: an entry in every 1,100 bytes or so
  kProse,  // entries with long explanations, paragraphs of many sentences (some of them
           // unwrapped, on one line) that name functions: an entry in every 5,000 bytes or so
};

/// Text lines between a page's running header and its page number, unless told otherwise.
inline constexpr int kPageBodyLines = 58;

/// Writes a Shift-JIS manual with CR LF line ends of at least |target_bytes| bytes to |path|:
/// pages of |page_body_lines| text lines between their headers and numbers, chapter headings,
/// entries of |style| whose name texts span one or more lines, and now and then a line longer
/// than a line piece. It ends with the entry that brings the text (the page headers, numbers and
/// fillings not counted) to the size; the same size and style always give the same bytes, and
/// the same entries at any page length. Returns false when the file cannot be written.
bool write_manual(const std::string& path, uint64_t target_bytes, ManualStats& stats,
                  ManualStyle style = ManualStyle::kDense, int page_body_lines = kPageBodyLines);

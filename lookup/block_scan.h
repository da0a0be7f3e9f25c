// Scanning an index list a block of whole stored lines at a time: a vector search finds the few
// lines that may hold the search pattern, and a vector check proves every line before each of
// them well formed, so that only those few lines are taken apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/simd.h"

/// How the lines that may hold a search pattern are found in stored bytes.
struct PatternFilter {
  std::string wanted;       // the pattern, with every byte 'a'-'z' upper-cased when folding
  bool fold = false;        // compare letters without their case
  bool every_line = false;  // empty or holding a line end, which stored lines show otherwise:
                            // every line may hold it
  size_t anchor[2] = {};    // two positions of the pattern (anchor[0] <= anchor[1]) tested first
  char anchor_byte[2] = {};  // the byte wanted at each anchor, lower-cased when it is a letter
  char anchor_case[2] = {};  // 0x20 where the anchor is a folded letter (OR-ed into the text), or 0
};

/// The filter for |pattern| as scan_index matches it (already folded with fold_upper when |fold|).
PatternFilter make_pattern_filter(std::string_view pattern, bool fold);

/// The first position at or after |from| in the stored lines data[0, size) where the pattern may
/// begin, or npos. No index line piece of the lines before it holds the pattern (folded when the
/// filter folds, at a character start or not); the line it falls in need not hold it either.
/// |width| chooses the variant (any width gives the same result).
size_t find_candidate(const PatternFilter& filter, const char* data, size_t from, size_t size,
                      VectorWidth width = widest_vector_width());

/// What check_lines found.
struct LinesChecked {
  bool well_formed = true;  // every piece of every line that ends before the limit is well formed
  size_t line_start = 0;    // the start of the line that holds the limit (the limit itself when at one)
};

/// Checks the stored lines of data[from, to) that end before |to| (from being a line start):
/// each index line piece they make must hold a ':' and a '-' after its first ':'.
/// |width| chooses the variant (any width gives the same result).
LinesChecked check_lines(const char* data, size_t from, size_t to,
                         VectorWidth width = widest_vector_width());

/// Whether every index line piece of one stored line (|size| bytes, its LF included) holds a ':'
/// and a '-' after its first ':'.
bool pieces_well_formed(const char* line, size_t size);

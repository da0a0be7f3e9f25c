// The plain reading of text mode's match, which the differential tests and the fuzz target hold
// the text search to: the keyword's anchors taken off, line and core folded as listing mode folds
// them, and every character start of the line tried.
#pragma once

#include <string>

#include "common/text.h"

inline bool model_line_holds(std::string keyword, bool fold, std::string line) {
  bool at_start = false, at_end = false;
  if (!keyword.empty() && keyword[0] == '^') at_start = true, keyword.erase(0, 1);
  if (!keyword.empty() && keyword.back() == '$') at_end = true, keyword.pop_back();
  if (fold) {
    fold_upper(keyword.data(), keyword.size());
    fold_upper(line.data(), line.size());
  }
  for (size_t i = 0; i <= line.size(); i += i < line.size() ? sjis_char_length(line, i) : 1) {
    if (at_start && i > 0) break;
    if (at_end && i + keyword.size() != line.size()) continue;
    if (line.compare(i, keyword.size(), keyword) == 0) return true;
  }
  return false;
}

// The calls of the core that a front end uses: the directories and index files of a lookup,
// the entries of a keyword, listings and the text search, the survey of the index files and
// the printed text of one entry. Each finds and hands back data and problems; none writes.
#pragma once

#include "lookup/context.h"       // LookupContext, LookupReceiver, FoundEntry, Problem
#include "lookup/index_files.h"   // find_index_files
#include "lookup/index_header.h"  // SkipRules, load_skip_rules, read_index_head
#include "lookup/manuals.h"       // survey_manuals, manual_notes
#include "lookup/page.h"          // read_page
#include "lookup/search.h"        // split_keyword_argument, search_directories, find_keyword

// ---- The matches of a text search in one entry's printed text (varek-web's text results) ----
#include <string_view>
#include <vector>

/// One printed line's part of a text match.
struct TextMatchLine {
  size_t line = 0;   // the printed line, counted from 0
  size_t begin = 0;  // the matched bytes on it: offsets into the printed text
  size_t end = 0;
};

/// One match: the printed lines it covers, in order (more than one where it runs on over a
/// wrap). Only a match of no bytes at all (an empty keyword, a space that is a wrap) has a
/// part with begin == end.
struct TextMatch {
  std::vector<TextMatchLine> lines;
};

/// The matches of |keyword| (as varek -t takes it, the manuals' bytes; ASCII letters folded
/// when |fold|) in |printed|, the printed text of one entry as read_page hands it over, by the
/// rule of the text search, leftmost first and none overlapping. |page_breaks| holds the
/// offsets in |printed| of the '\n' that page_break announced before it: the empty line of a
/// page break, which a match runs on over (without them every empty line ends a paragraph).
std::vector<TextMatch> find_text_matches(std::string_view printed, const std::vector<size_t>& page_breaks,
                                         std::string_view keyword, bool fold);

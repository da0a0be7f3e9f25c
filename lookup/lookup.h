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

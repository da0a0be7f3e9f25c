// varek --compare: what changed between two editions of manuals, entry by entry.
#pragma once

#include <string_view>
#include <vector>

#include "varek/run.h"

/// Compares the editions OLD and NEW (|arguments| 0 and 1: index files or directories of them)
/// and writes the report, limited to the names that the further arguments match, to standard
/// output or, on a terminal with a pager, through the pager. Returns 0 when they do not differ,
/// 1 when they do, 2 after trouble (an edition, index file or manual text that cannot be read,
/// a write that fails), which it has reported.
int compare_editions(VarekRun& run, const std::vector<std::string_view>& arguments, bool terminal,
                     bool stdout_closed);

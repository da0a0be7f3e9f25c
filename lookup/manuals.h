// --manuals: the index files that a lookup would open, and what is wrong with each of them.
#pragma once

#include <string_view>
#include <vector>

#include "lookup/run.h"

/// The note of an index file whose manual text cannot be opened.
inline constexpr std::string_view kNoteManualMissing = "manual not found";
/// The note of an index file older than its manual text.
inline constexpr std::string_view kNoteIndexStale = "index older than the manual: run mkmdf";
/// The note of an index file that a lookup would find faulty.
inline constexpr std::string_view kNoteIndexFaulty = "index data error";

/// Writes one line to the run's output for each index file that the manual parts of |keywords|
/// select (every index file when there are none) in the directories of a lookup, in search
/// order, each file once: its path, a tab, the manual title, a tab, the number of index lines,
/// and, where something is wrong, a tab and the notes, separated by "; ". Returns 0, or 1
/// after a message naming the directories searched when no index file was found.
int list_manuals(LookupRun& run, const std::vector<std::string_view>& keywords);

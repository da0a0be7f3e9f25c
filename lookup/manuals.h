// The survey of --manuals: the index files that a lookup would open, and what is wrong with each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lookup/lookup.h"

/// The note of an index file whose manual text cannot be opened.
inline constexpr std::string_view kNoteManualMissing = "manual not found";
/// The note of an index file older than its manual text.
inline constexpr std::string_view kNoteIndexStale = "index older than the manual: run mkmdf";
/// The note of an index file that a lookup would find faulty.
inline constexpr std::string_view kNoteIndexFaulty = "index data error";

// survey_manuals and manual_notes are declared in lookup/lookup.h.

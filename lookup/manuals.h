// The survey of --manuals: the index files that a lookup would open, and what is wrong with each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lookup/context.h"

/// The note of an index file whose manual text cannot be opened.
inline constexpr std::string_view kNoteManualMissing = "manual not found";
/// The note of an index file older than its manual text.
inline constexpr std::string_view kNoteIndexStale = "index older than the manual: run mkmdf";
/// The note of an index file that a lookup would find faulty.
inline constexpr std::string_view kNoteIndexFaulty = "index data error";

/// The notes of |summary|, separated by "; "; empty when nothing is wrong.
std::string manual_notes(const ManualSummary& summary);

/// Hands to |receiver| the summary (manual) of each index file that one of |mdf_patterns|
/// selects in the directories of a lookup, in search order and each file once, and a problem
/// for each that cannot be opened. Returns the number of index files met.
int survey_manuals(LookupContext& ctx, const std::vector<std::string>& mdf_patterns, LookupReceiver& receiver);

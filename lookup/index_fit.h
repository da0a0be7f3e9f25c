// Whether an index file still fits its manual text: checks made for a person at a terminal,
// who is told to run mkmdf when the manual changed after the index or the index was made for
// another text. Each hands over a notice and changes nothing of the lookup.
#pragma once

#include <cstdint>

#include "common/text_reader.h"
#include "lookup/context.h"

/// Hands |receiver| a kIndexStale notice when the manual text of |file| was modified after the
/// index file open as |index|; nothing when either time is unknown or the manual cannot be opened.
void check_index_age(const TextReader& index, const IndexFileInfo& file, LookupReceiver& receiver);

/// Hands |receiver| a kEntryInLine notice when |offset| (an entry's stored position) is neither
/// 0 nor just after a LF of the manual text of |file|; nothing when that byte cannot be read,
/// which the reading of the page reports.
void check_entry_start(const IndexFileInfo& file, int64_t offset, LookupReceiver& receiver);

// What varek shows of what the core finds: pages and listing lines on the current keyword's
// sink, the lines of --manuals, and the problems as messages on standard error.
#pragma once

#include <string_view>
#include <vector>

#include "varek/run.h"

/// Looks |argument| ([manual:]keyword, in the terminal's character set) up and writes pages or
/// listing lines to the run's output, and the problems met as messages. Returns the hits.
int lookup_keyword(VarekRun& run, std::string_view argument);

/// Says on standard error, for a person, why |argument| found nothing: the closest names of the
/// index files its manual part selects ("Did you mean"), else, once a run, that the part selects
/// no index file or that there is none in the directories searched.
void explain_no_entry(VarekRun& run, std::string_view argument);

/// Says on standard error, for a person, the further entries that page lookups without -a left
/// out, one line per keyword argument and index file, in the order found. Comes after every
/// other message of the run.
void tell_more_entries(VarekRun& run);

/// Writes one line to the run's output for each index file that the manual parts of |keywords|
/// select (every index file when there are none) in the directories of a lookup, in search
/// order, each file once: its path, a tab, the manual title, a tab, the number of index lines,
/// and, where something is wrong, a tab and the notes. Returns 0, or 1 after a message when no
/// index file was found: one naming each manual part that selects none when index files exist,
/// else one naming the directories searched. Beside a listing, a part that selects nothing is
/// a hint.
int list_manuals(VarekRun& run, const std::vector<std::string_view>& keywords);

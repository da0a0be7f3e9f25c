// Finding one keyword in the index files of the manual, program and current directories.
#pragma once

#include <string>
#include <string_view>

#include "common/text_reader.h"
#include "lookup/page.h"
#include "lookup/run.h"

/// Looks |argument| ([manual:]keyword) up and writes pages or listing lines to the run's output.
/// Returns the number of hits; reports faulty files on standard error itself.
int lookup_keyword(LookupRun& run, std::string_view argument);

/// |dir| with a '/' appended when it is not empty and does not end in one, then |name|.
std::string join_dir(std::string_view dir, std::string_view name);

/// Searches the index files of |dir| whose names match |mdf_pattern|. Returns the hits.
int search_directory(LookupRun& run, const std::string& dir, const std::string& mdf_pattern, std::string& pattern);

/// Scans one index file from its start for |pattern| (folded in place when folding is on); a
/// page it prints leaves out the lines that |rules| drop. Returns the hits, or -1 when the file
/// is faulty.
int scan_index(LookupRun& run, TextReader& index, const std::string& dir, std::string& pattern, const SkipRules& rules);

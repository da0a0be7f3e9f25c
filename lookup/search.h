// Finding one keyword in the index files of the manual, program and current directories: the
// steps behind find_keyword.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_reader.h"
#include "lookup/context.h"
#include "lookup/index_header.h"
#include "lookup/lookup.h"  // KeywordArgument, split_keyword_argument, search_directories, find_keyword

/// |dir| with a '/' appended when it is not empty and does not end in one, then |name|.
std::string join_dir(std::string_view dir, std::string_view name);

/// The search pattern of |keyword| in |mode|: " keyword " in page mode, the keyword with a
/// leading '^' and a trailing '$' made blanks in listing mode, the keyword itself in text mode
/// (whose anchors are the text search's). Not yet folded.
std::string search_pattern(LookupMode mode, std::string_view keyword);

/// Searches the index files of |dir| whose names match |mdf_pattern| for |pattern| (folded in
/// place when folding is on). Returns the hits; sets |stopped| when the receiver ended it.
int search_directory(LookupContext& ctx, const LookupQuery& query, const std::string& dir,
                     const std::string& mdf_pattern, std::string& pattern, LookupReceiver& receiver,
                     bool& stopped);

/// Scans one index file of |file| from its start for |pattern| (folded in place when folding
/// is on); the pages it hands over leave out the lines that |rules| drop. Returns the hits, or
/// -1 when the file is faulty. Sets |stopped| when the receiver ended the lookup.
int scan_index(LookupContext& ctx, const LookupQuery& query, TextReader& index, IndexFileInfo& file,
               std::string& pattern, const SkipRules& rules, LookupReceiver& receiver, bool& stopped);

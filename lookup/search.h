// Finding one keyword in the index files of the manual, program and current directories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_reader.h"
#include "lookup/context.h"
#include "lookup/index_header.h"

/// A keyword argument ([manual:]keyword) taken apart.
struct KeywordArgument {
  std::string mdf_pattern;  // the index files it selects: the manual part (alias applied) and ".MDF"
  std::string keyword;      // the keyword as typed; the caller converts it to the manuals' bytes
};

/// Splits |argument| at its first ':'; without one every index file is selected ("*.MDF").
KeywordArgument split_keyword_argument(const LookupContext& ctx, std::string_view argument);

/// The directory strings a lookup searches, in order: the manual directory (alone with -l),
/// the program directory and the current directory, each once.
std::vector<std::string> search_directories(const LookupContext& ctx);

/// |dir| with a '/' appended when it is not empty and does not end in one, then |name|.
std::string join_dir(std::string_view dir, std::string_view name);

/// Looks |keyword| (in the manuals' bytes) up in the index files that |mdf_pattern| selects in
/// the directories of a lookup, handing entries, page text and problems to |receiver| as they
/// are found. Returns the hits: the entries handed over, less those of faulty files.
int find_keyword(LookupContext& ctx, const LookupQuery& query, const std::string& mdf_pattern,
                 std::string_view keyword, LookupReceiver& receiver);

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

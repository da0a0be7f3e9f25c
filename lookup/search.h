// Finding one keyword in the index files of the manual, program and current directories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_reader.h"
#include "lookup/page.h"
#include "lookup/run.h"

/// Looks |argument| ([manual:]keyword) up and writes pages or listing lines to the run's output.
/// Returns the number of hits; reports faulty files on standard error itself.
int lookup_keyword(LookupRun& run, std::string_view argument);

/// A keyword argument ([manual:]keyword) taken apart.
struct KeywordArgument {
  std::string mdf_pattern;  // the index files it selects: the manual part (alias applied) and ".MDF"
  std::string keyword;      // the keyword as typed, not yet converted to the manuals' bytes
};

/// Splits |argument| at its first ':'; without one every index file is selected ("*.MDF").
KeywordArgument split_keyword_argument(const LookupRun& run, std::string_view argument);

/// The directory strings a lookup searches, in order: the manual directory (alone with -l),
/// the program directory and the current directory, each once.
std::vector<std::string> search_directories(const LookupRun& run);

/// |dir| with a '/' appended when it is not empty and does not end in one, then |name|.
std::string join_dir(std::string_view dir, std::string_view name);

/// Searches the index files of |dir| whose names match |mdf_pattern|. Returns the hits.
int search_directory(LookupRun& run, const std::string& dir, const std::string& mdf_pattern, std::string& pattern);

/// Scans one index file from its start for |pattern| (folded in place when folding is on); a
/// page it prints leaves out the lines that |rules| drop. Returns the hits, or -1 when the file
/// is faulty.
int scan_index(LookupRun& run, TextReader& index, const std::string& dir, std::string& pattern, const SkipRules& rules);

// Every use that varek-web makes of the lookup core, in one place: the directories and index
// files of a lookup, a keyword argument's manual part, an index file read through, the printed
// text of entries and the text search. The rest of web/ includes nothing of lookup/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/alias.h"
#include "lookup/index_header.h"

/// Where the manuals are looked for, as varek looks for them.
struct CoreSettings {
  std::optional<std::string> manual_dir;  // VAREK, MAN or -l; absent when none is given
  bool manual_dir_only = false;           // -l: search the manual directory alone
  std::string program_dir;                // the program-directory step, with its trailing '/'
  std::vector<Alias> aliases;             // VALIAS, in the order of its value
};

/// Fills the manual directory and aliases of |settings| from the environment (VAREK, else MAN;
/// VALIAS) and its program directory from the program's path |argv0|, as varek does: the
/// directory of the program, or the data directory of the installed one.
void core_read_environment(CoreSettings& settings, const char* argv0);

/// The directory strings a lookup searches, in order, each once ("" or ending in '/').
std::vector<std::string> core_directories(const CoreSettings& settings);

/// The names of the index files in |dir| that the wildcard |mdf_pattern| selects, in byte order.
std::vector<std::string> core_index_files(const std::string& dir, std::string_view mdf_pattern);

/// Whether |name| matches the wildcard |pattern| as an index file name does.
bool core_wildcard_match(std::string_view pattern, std::string_view name);

/// A keyword argument ([manual:]keyword) taken apart.
struct CoreArgument {
  std::string mdf_pattern;  // the index files it selects: the manual part (alias applied) and ".MDF"
  std::string keyword;      // the keyword
};

/// Splits |argument| at its first ':' and applies the aliases of |settings| to the manual part.
CoreArgument core_split_argument(const CoreSettings& settings, std::string_view argument);

/// The manual name that |name| stands for through the aliases of |settings|, or |name|.
std::string core_apply_alias(const CoreSettings& settings, std::string_view name);

/// One line of an index list. The views stay valid only during the call that hands it over.
struct CoreIndexLine {
  std::string_view names;        // the names field, ending in a blank
  std::string_view description;  // the description, its '\n' included when it has one
  int64_t offset = 0;            // stored position of the entry's first line in the manual text
  int32_t line_count = 0;        // its line pieces in the manual text
};

/// The head of an index file.
struct CoreIndexHead {
  std::string title;  // the title line, trimmed: the manual text's file name
  SkipRules rules;    // the display rules of its entries
};

/// Reads the index file |path| through, handing |head| filled and then each index line to
/// |each| in order. Returns false with varek's message in |problem| when the file cannot be
/// opened or is faulty (its lines handed over so far are then to be dropped).
bool core_read_index(const std::string& path, CoreIndexHead& head,
                     const std::function<void(const CoreIndexLine&)>& each, std::string& problem);

/// Sets |text| to the printed text of the entry of |line_count| pieces at |offset| of the
/// manual text |manual_path| (display rules |rules| applied), in the manual's bytes. Returns
/// false with varek's message in |problem| when the page cannot be read.
bool core_entry_text(const std::string& manual_path, const SkipRules& rules, int64_t offset, int32_t line_count,
                     std::string& text, std::string& problem);

/// Where an entry stands in its manual text.
struct CoreEntryPlace {
  int64_t offset = 0;
  int32_t line_count = 0;
};

/// Reads the printed text of each of |entries| (best in the order of their offsets) from one
/// opening of |manual_path| and hands it to |each| with the entry's index; an entry that cannot
/// be read is passed over. Stops early when |each| returns false. Returns false when the manual
/// cannot be opened.
bool core_each_entry_text(const std::string& manual_path, const SkipRules& rules,
                          const std::vector<CoreEntryPlace>& entries,
                          const std::function<bool(size_t, std::string_view)>& each);

/// What varek --manuals notes of an index file.
struct CoreSurveyLine {
  std::string path;   // the index file
  std::string notes;  // the notes ("manual not found; index data error"), "" when none
  int64_t lines = 0;  // the lines of its index list
};

/// The survey of every index file in the directories of |settings|, as varek --manuals makes it.
std::vector<CoreSurveyLine> core_survey(const CoreSettings& settings);

/// The names closest to |name| (the manuals' bytes) as varek suggests them for a keyword that
/// found nothing, among the names fields that |each_field| hands to the function it is given;
/// closest first, at most three.
std::vector<std::string> core_closest_names(std::string_view name,
                                            const std::function<void(const std::function<void(std::string_view)>&)>& each_field);

/// The pattern that varek -k (|list|) or page mode looks for in a names field for |keyword|.
std::string core_names_pattern(std::string_view keyword, bool list);

/// An entry that the text search found.
struct CoreTextHit {
  std::string path;  // its index file
  int64_t offset = 0;
  int32_t line_count = 0;
};

/// Searches the printed text of the entries of the index files that |mdf_pattern| selects for
/// |keyword| (the manuals' bytes) as varek -t does, handing each entry that holds it to
/// |found| in order until |found| returns false. The messages of faulty files go to |problems|
/// (the hits of such a file handed over before are to be dropped).
void core_text_search(const CoreSettings& settings, const std::string& mdf_pattern, std::string_view keyword,
                      const std::function<bool(const CoreTextHit&)>& found, std::vector<std::string>& problems);

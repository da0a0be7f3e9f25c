// The manual that a run of mkmdf indexes and the index file written beside it: the fixed names
// in the current directory, or the names that follow from the manual's path, and the skip text
// taken from the manual's running header.
#pragma once

#include <string>
#include <string_view>

/// The longest skip text taken from a manual's first line, in bytes: as much as a lookup keeps.
inline constexpr size_t kSkipTextTakenMax = 80;

/// The files of one run.
struct ManualFiles {
  std::string manual_path;  // the manual as named: the argument, or kManualName
  std::string manual_name;  // its file name: the index file's title line and the messages
  std::string index_path;   // the index file, in the manual's directory
  std::string index_name;   // its file name, for the messages
  bool named = false;       // the manual was named by an argument
};

/// The manual named by the first argument that does not begin with '-', or kManualName and
/// kIndexName in the current directory when there is none.
ManualFiles manual_files(int argc, const char* const* argv);

/// The index file name of the manual file name |name|: its extension (after the last '.' that
/// is not its first byte) replaced by MDF, each letter in the case of the extension's letter in
/// the same place, or where there is none there in that of its last letter (upper case when it
/// has no letter); ".MDF" appended when it has no extension.
std::string index_file_name(std::string_view name);

/// The skip text of a manual whose first piece is |first_line|: that line without its line end
/// and trailing spaces and tabs, cut to at most kSkipTextTakenMax bytes at the start of a
/// character. Empty when that leaves nothing, or only blanks, or a marker line of the index
/// file, which cannot stand as a skip text.
std::string_view skip_text_of(std::string_view first_line);

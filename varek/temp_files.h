// The pager's temporary files: their names, and the table of those on disk, which a signal that
// ends the program removes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/text_writer.h"

/// The most temporary files handed to the pager in one run.
inline constexpr int kMaxKeptFiles = 32;
/// The highest number of a temporary file name.
inline constexpr int kMaxTempNumber = 998;
/// The longest base of a temporary file name, in bytes.
inline constexpr size_t kTempBaseMax = 8;

/// The base of the temporary file names of |argument|: its keyword part's first kTempBaseMax
/// bytes up to a '.', every byte but letters, digits, '_' and '-' as '_' (so that nothing can
/// leave the directory), "_" when nothing is left.
std::string temp_base(std::string_view argument);

/// How an attempt to create a temporary file ended.
enum class TempCreation {
  kCreated,  // created and entered in the table
  kTaken,    // a file of that name (or a variant of it in another letter case) exists
  kFailed,   // not created for another reason
};

/// Creates the temporary file |name| for |file| and enters it in the table, with no signal in
/// between. At most kMaxKeptFiles + 1 at a time.
TempCreation create_temp_file(TextWriter& file, const std::string& name);

/// Creates a temporary file of |argument| in |dir| (without a trailing '/') as |dir|/base.N,
/// under the lowest number N that no file (in any letter case) has, and enters it in the table; a name that another process takes between the test
/// and the creation is passed over for the next number. Sets |name| to the file's name. Returns
/// false when the file cannot be created, or every number up to kMaxTempNumber is taken; |name|
/// is then the name that failed.
bool create_temp_file_for(TextWriter& file, std::string_view dir, std::string_view argument,
                          std::string& name);

/// Removes the newest temporary file and forgets it.
void drop_last_temp_file();

/// Removes every temporary file, in the order they were made, and forgets them.
void remove_temp_files();

/// Removes every temporary file without allocating or freeing memory: the cleanup of a signal
/// handler, which may have interrupted the allocator.
void remove_temp_files_on_signal();

/// The number of temporary files in the table.
int temp_file_count();

/// The name of the temporary file |i| (0 the oldest) of the table.
const char* temp_file_name(int i);

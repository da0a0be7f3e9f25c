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

/// A name in |dir| (without a trailing '/') for a temporary file of |argument| that does not
/// exist yet; the one with the highest number when all exist.
std::string make_temp_name(std::string_view dir, std::string_view argument);

/// Creates the temporary file |name| for |file| and enters it in the table, with no signal in
/// between. Returns false when it cannot be created. At most kMaxKeptFiles + 1 at a time.
bool create_temp_file(TextWriter& file, const std::string& name);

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

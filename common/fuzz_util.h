// Scratch files for the libFuzzer targets whose code under test reads or writes by path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The path of the scratch file |name|, in a directory under the host's temporary directory that
/// is made once per process and removed when the process ends.
std::string fuzz_scratch_path(std::string_view name);

/// Replaces the scratch file |name| with |bytes|. Returns its path.
std::string fuzz_write_scratch(std::string_view name, std::string_view bytes);

/// Ends the fuzz run on standard error with |what| when |ok| is false.
void fuzz_check(bool ok, const char* what);

/// The blank rule written out plainly, as the fuzz targets' model of skip_blanks: the first
/// position at or after |pos| that begins no space, tab or 0x81 0x40.
size_t model_skip_blanks(std::string_view text, size_t pos);

// Scratch files for the libFuzzer targets whose code under test reads or writes by path.
#pragma once

#include <string>
#include <string_view>

/// The path of the scratch file |name|, in a directory under the host's temporary directory that
/// is made once per process and removed when the process ends.
std::string fuzz_scratch_path(std::string_view name);

/// Replaces the scratch file |name| with |bytes|. Returns its path.
std::string fuzz_write_scratch(std::string_view name, std::string_view bytes);

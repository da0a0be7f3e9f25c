// Where a lookup looks: the manual directory and the aliases of the environment, and the
// program-directory step (the program's own directory, or the data directory of the installed
// program). varek and varek-web look in the same places.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/alias.h"

/// The directory that the build installs the programs into, and the data directory that an
/// installed program searches in place of its own: where an administrator puts the manuals and
/// index files for every user (CMake's install bindir and <datadir>/varek).
extern const std::string_view kInstallBindir;
extern const std::string_view kInstallDataDir;

/// The directory part of |path|, up to and including its last '/' or '\\' ("" when none).
std::string set_program_dir(std::string_view path);

/// The directory of the program-directory step for a program in |dir| (with its trailing '/',
/// as set_program_dir gives it): |data_dir| with a trailing '/' when |dir| is |bindir|, the
/// installed program's place, else |dir| itself.
std::string program_search_dir(const std::string& dir, std::string_view bindir, std::string_view data_dir);

/// The program-directory step of the program at |program_path| (the host's path of the running
/// program), with the install directories of this build.
std::string program_step_dir(std::string_view program_path);

/// The manual directory of the environment: VAREK, else MAN (even when empty); none when
/// neither is set.
std::optional<std::string> manual_dir_from_environment();

/// The aliases of VALIAS, in the order of its value; none when it is not set.
std::vector<Alias> aliases_from_environment();

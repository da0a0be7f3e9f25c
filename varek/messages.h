// varek's own messages, every text of them in one place; the core's problems carry theirs
// (lookup/problem.cpp), and so do the hints of a terminal. Each ends in its line end; scripts
// compare them byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "varek/options.h"  // UsageError

/// The banner, the usage line (the blank before its line end stays) and the pointer to --help.
inline constexpr std::string_view kBannerText = "Ostrel Ver.2.21\n";
inline constexpr std::string_view kUsageText = "varek [-][-kicat][-l<mandir>] <[manual:]keyword>... \n";
inline constexpr std::string_view kTryHelpText = "Try 'varek --help' for more information.\n";

inline constexpr std::string_view kCantExecuteShellText = "Can't execute shell.\n";
inline constexpr std::string_view kCantWriteOutputText = "Can't write to standard output.\n";
inline constexpr std::string_view kOutOfMemoryText = "Can't allocate memory.\n";

inline std::string cant_create_temp_file_text(std::string_view name) {
  return "Can't create temporary file '" + std::string(name) + "'.\n";
}

inline std::string cant_write_temp_file_text(std::string_view name) {
  return "Can't write temporary file '" + std::string(name) + "'.\n";
}

inline std::string no_entry_text(std::string_view keyword) {
  return "No entry for '" + std::string(keyword) + "'.\n";
}

inline std::string unknown_charset_text(std::string_view name) {
  return "Unknown character set '" + std::string(name) + "'.\n";
}

/// The hint of |count| further entries of |keyword| (after its manual part) in |manual| (an
/// index file's name without its extension), with the command that shows them all.
inline std::string more_entries_text(int count, std::string_view keyword, std::string_view manual,
                                     std::string_view argument) {
  return std::to_string(count) + " more entr" + (count == 1 ? "y" : "ies") + " for '" + std::string(keyword) +
         "' in " + std::string(manual) + ": varek -a " + std::string(argument) + "\n";
}

/// The hint of a manual directory |dir| that begins with '~' and does not exist: the shell
/// expanded no '~' there. |after_l|: it was given with -l, else by VAREK or MAN.
std::string unexpanded_home_text(std::string_view dir, bool after_l);

/// "Did you mean: A, B, C?" with |names| (in the terminal's bytes), or empty when there is none.
std::string did_you_mean_text(const std::vector<std::string>& names);

/// The message of a manual part (as typed; |aliased| is the manual the alias list made of it,
/// empty when none) that selects no index file, naming the |manuals| that exist.
std::string no_manual_text(std::string_view part, std::string_view aliased, const std::vector<std::string>& manuals);

/// The line before the usage that says what was wrong with the command line; empty when
/// nothing is known to be.
std::string usage_error_text(const UsageError& error);

// varek's own messages, every text of them in one place; the core's problems carry theirs
// (lookup/problem.cpp). Each ends in its line end; scripts compare them byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

/// The message when no index file was found, naming the directories searched.
inline std::string nothing_found_text(const std::vector<std::string>& dirs) {
  if (dirs.empty()) return "No index file found: no directory to search.\n";
  std::string text = "No index file found in ";
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text += ", ";
    text += "'" + (dirs[i].empty() ? std::string(".") : dirs[i]) + "'";
  }
  return text + ".\n";
}

// Where a lookup looks, filled once from the environment; the names of a names field.
#include "common/index_line.h"
#include "lookup/directories.h"
#include "lookup/lookup.h"
#include "platform/platform.h"

LookupSettings settings_from_environment(std::string_view program_path) {
  LookupSettings settings;
  settings.manual_dir = manual_dir_from_environment();
  settings.aliases = aliases_from_environment();
  settings.program_dir = program_step_dir(host_program_path(std::string(program_path).c_str()));
  return settings;
}

std::string apply_alias(const LookupSettings& settings, std::string_view name) {
  if (const std::string* aliased = find_alias(settings.aliases, name)) return *aliased;
  return std::string(name);
}

std::string no_index_file_text(const std::vector<std::string>& dirs) {
  if (dirs.empty()) return "No index file found: no directory to search.\n";
  std::string text = "No index file found in ";
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text += ", ";
    text += "'" + (dirs[i].empty() ? std::string(".") : dirs[i]) + "'";
  }
  return text + ".\n";
}

std::vector<std::string_view> names_of_field(std::string_view field) {
  std::vector<std::string_view> names;
  for_each_name(field, [&](size_t at, size_t size) { names.push_back(field.substr(at, size)); });
  return names;
}

std::string_view first_name_of(std::string_view field) {
  std::string_view first;
  bool found = false;
  for_each_name(field, [&](size_t at, size_t size) {
    if (!found) first = field.substr(at, size);
    found = true;
  });
  return first;
}

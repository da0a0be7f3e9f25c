// The places a lookup searches, from the environment and the program's path.
#include "lookup/directories.h"

#include "common/text.h"
#include "platform/platform.h"

const std::string_view kInstallBindir = VAREK_INSTALL_BINDIR;
const std::string_view kInstallDataDir = VAREK_INSTALL_DATADIR;

std::string set_program_dir(std::string_view path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); i += sjis_char_length(path, i))
    if (path[i] == '/' || path[i] == '\\') end = i + 1;
  return std::string(path.substr(0, end));
}

std::string program_search_dir(const std::string& dir, std::string_view bindir, std::string_view data_dir) {
  // Paths as the host gives them, compared byte for byte; one trailing '/' does not count.
  auto without_slash = [](std::string_view path) {
    return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  };
  if (dir.empty() || without_slash(dir) != without_slash(bindir)) return dir;
  std::string data(without_slash(data_dir));
  if (data.empty() || data.back() != '/') data += '/';
  return data;
}

std::string program_step_dir(std::string_view program_path) {
  return program_search_dir(set_program_dir(program_path), kInstallBindir, kInstallDataDir);
}

std::optional<std::string> manual_dir_from_environment() {
  if (auto dir = host_getenv("VAREK")) return dir;
  return host_getenv("MAN");
}

std::vector<Alias> aliases_from_environment() {
  if (auto value = host_getenv("VALIAS")) return parse_aliases(*value);
  return {};
}

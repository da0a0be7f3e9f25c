// Fuzzes parse_options over arbitrary argument lists (the input's NUL bytes separate the
// arguments) against a plain model of the switch rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varek/options.h"
#include "common/fuzz_util.h"

namespace {

struct ModelOptions {
  bool usage = false;                 // a letter that is no switch
  std::vector<std::string> keywords;
  bool direct = false, all = false, fold = true, dir_only = false, manuals = false;
  bool compare = false, brief = false;  // --compare, --brief; after --compare a '/' begins a path
  char mode = 'p';  // the last of 'k' and 't', or 'p' for page mode
  Request request = Request::kLookUp;
  std::optional<std::string> manual_dir;
};

ModelOptions model_parse(const std::vector<std::string>& args, const std::optional<std::string>& env_dir) {
  ModelOptions m;
  m.manual_dir = env_dir;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/') || (m.compare && arg.size() > 1 && arg[0] == '/')) {
      m.keywords.push_back(arg);
      continue;
    }
    if (arg == "--help" || arg == "--version") {
      m.request = arg == "--help" ? Request::kHelp : Request::kVersion;
      return m;
    }
    if (arg == "--manuals") {
      m.manuals = true;
      continue;
    }
    if (arg == "--compare" || arg == "--brief") {
      (arg == "--compare" ? m.compare : m.brief) = true;
      continue;
    }
    if (arg.size() == 1) m.direct = true;
    for (size_t j = 1; j < arg.size(); ++j) {
      char c = arg[j];
      if (c == 'c' || c == 'C') {
        m.fold = false;
      } else if (c == 'i' || c == 'I') {
        m.fold = true;
      } else if (c == 'k' || c == 'K' || c == 't' || c == 'T') {
        m.mode = static_cast<char>(c | 0x20);
      } else if (c == 'a' || c == 'A') {
        m.all = true;
      } else if (c == 'l' || c == 'L') {
        m.dir_only = true;
        m.manual_dir = arg.substr(j + 1);
        break;
      } else {
        m.usage = true;
        return m;
      }
    }
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"varek"};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // The first byte, when there is one, says what the environment gave as the manual directory.
  std::optional<std::string> env_dir;
  if (!rest.empty()) {
    if (rest[0] & 1) env_dir = "env-dir";
    rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  Options options;
  options.where.manual_dir = env_dir;
  const auto keywords = parse_options(static_cast<int>(args.size()), argv.data(), options);
  ModelOptions m = model_parse(args, env_dir);
  fuzz_check(keywords.has_value() == !m.usage, "usage");
  if (keywords) {
    fuzz_check(std::vector<std::string>(keywords->begin(), keywords->end()) == m.keywords, "keyword arguments");
    fuzz_check(options.request == m.request, "request");
    fuzz_check(options.list_manuals == m.manuals, "list_manuals");
    fuzz_check(options.compare == m.compare && options.brief == m.brief, "compare");
    fuzz_check(options.direct_output == m.direct, "direct_output");
    const LookupMode mode = m.mode == 'k' ? LookupMode::kList : m.mode == 't' ? LookupMode::kText : LookupMode::kPage;
    fuzz_check(options.mode == mode, "mode");
    fuzz_check(options.all_entries == m.all, "all_entries");
    fuzz_check(options.fold_case == m.fold, "fold_case");
    fuzz_check(options.where.manual_dir_only == m.dir_only, "manual_dir_only");
    fuzz_check(options.where.manual_dir == m.manual_dir, "manual_dir");
  }
  return 0;
}

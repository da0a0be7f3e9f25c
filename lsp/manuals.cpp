// Every use that varek-lsp makes of the lookup core. (Until the core's face is in place, the
// manuals find nothing.)
#include "lsp/manuals.h"

struct ManualsState {
  std::optional<std::string> dir;
  std::string aliases;
};

void manuals_start(Manuals& manuals, const char*) { manuals.state = std::make_shared<ManualsState>(); }
void manuals_set_directory(Manuals& manuals, const std::string& dir) { manuals.state->dir = dir; }
void manuals_set_aliases(Manuals& manuals, const std::string& aliases) { manuals.state->aliases = aliases; }
void manuals_refresh(Manuals&) {}
std::vector<ShownEntry> manuals_entries_of(Manuals&, std::string_view) { return {}; }
std::vector<NameMatch> manuals_complete(Manuals&, std::string_view, size_t, bool& more) {
  more = false;
  return {};
}
std::optional<ShownEntry> manuals_entry(Manuals&, const EntryKey&) { return std::nullopt; }

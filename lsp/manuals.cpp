// Every use that varek-lsp makes of the lookup core: the catalog of the manuals held and
// refreshed by its stamps, the entries of a name, the names of a prefix, and an entry's
// sections, converted to UTF-8 for the editor.
#include "lsp/manuals.h"

#include <algorithm>

#include "lookup/lookup.h"
#include "lsp/render.h"

struct ManualsState {
  CatalogHolder holder;                    // the settings and the current catalog
  std::shared_ptr<const Catalog> catalog;  // the catalog the answers come from
  uint64_t generation = 0;                 // counts the catalogs read, for the entry keys
  Utf8Converter utf8;                      // the manuals' Shift-JIS to UTF-8, opened once
};

namespace {

// |sjis| as an editor shows it: UTF-8, the terminal's styles and control bytes made plain.
std::string shown(ManualsState& s, std::string_view sjis) { return plain_text(s.utf8(sjis)); }

std::string_view without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<ShownSection> section_of(ManualsState& s, std::string_view text, const std::vector<EntrySection>& sections,
                                       SectionKind kind) {
  const EntrySection* found = find_section(sections, kind);
  if (!found) return std::nullopt;
  return ShownSection{shown(s, found->heading), shown(s, text.substr(found->body, found->end - found->body))};
}

// What of an entry is converted for the editor.
enum class Parts {
  kAll,       // every section a hover shows
  kSynopsis,  // the synopsis alone, for a completion item
};

ShownEntry shown_entry(ManualsState& s, EntryRef ref, Parts parts) {
  const Catalog& catalog = *s.catalog;
  ShownEntry e;
  for (std::string_view name : entry_names(catalog, ref)) e.names.push_back(shown(s, name));
  e.description = shown(s, without_line_end(entry_description(catalog, ref)));
  e.manual = shown(s, catalog.manuals[ref.manual].name);
  std::string text;
  if (read_entry_text(catalog, ref, text)) {
    e.readable = false;
    return e;
  }
  const std::vector<EntrySection> sections = entry_sections(text);
  e.synopsis = section_of(s, text, sections, SectionKind::kSynopsis);
  if (parts == Parts::kSynopsis) return e;
  e.return_value = section_of(s, text, sections, SectionKind::kReturnValue);
  e.explanation = section_of(s, text, sections, SectionKind::kDescription);
  if (const EntrySection* see_also = find_section(sections, SectionKind::kSeeAlso))
    e.see_also_heading = shown(s, see_also->heading);
  for (const SeeAlsoName& cited : see_also_names(text, sections)) {
    std::string name = shown(s, cited.name);
    if (std::find(e.see_also.begin(), e.see_also.end(), name) == e.see_also.end()) e.see_also.push_back(std::move(name));
  }
  return e;
}

// The entries of |name|: those that have it in C's letter case before those that have it in
// another, each group as find_entries ranks it (the name's own entry before an overview).
std::vector<EntryRef> ranked_entries(const ManualsState& s, std::string_view name) {
  std::vector<EntryRef> refs = find_entries(*s.catalog, all_manuals(*s.catalog), name);
  std::stable_partition(refs.begin(), refs.end(), [&](EntryRef ref) {
    const std::vector<std::string_view> names = entry_names(*s.catalog, ref);
    return std::find(names.begin(), names.end(), name) != names.end();
  });
  return refs;
}

// A new setting: the catalog is read anew for it.
void settings_changed(ManualsState& s) {
  std::lock_guard<std::mutex> lock(s.holder.lock);
  s.holder.current.reset();
}

}  // namespace

void manuals_start(Manuals& manuals, const char* argv0) {
  manuals.state = std::make_shared<ManualsState>();
  manuals.state->holder.settings = settings_from_environment(argv0);
  // The hover names an entry's own see-also names, never the entries that cite it: the
  // manuals are not read through for citations.
  manuals.state->holder.read_references = false;
}

void manuals_set_directory(Manuals& manuals, const std::string& dir) {
  manuals.state->holder.settings.manual_dir = dir;
  manuals.state->holder.settings.manual_dir_only = true;
  settings_changed(*manuals.state);
}

void manuals_set_aliases(Manuals& manuals, const std::string& aliases) {
  manuals.state->holder.settings.aliases = parse_aliases(aliases);
  settings_changed(*manuals.state);
}

void manuals_refresh(Manuals& manuals) {
  ManualsState& s = *manuals.state;
  std::shared_ptr<const Catalog> current = refresh_catalog(s.holder);
  if (current == s.catalog) return;
  s.catalog = std::move(current);
  ++s.generation;
}

std::vector<ShownEntry> manuals_entries_of(Manuals& manuals, std::string_view name) {
  ManualsState& s = *manuals.state;
  if (!s.catalog) return {};
  std::vector<ShownEntry> entries;
  for (EntryRef ref : ranked_entries(s, name)) entries.push_back(shown_entry(s, ref, Parts::kAll));
  return entries;
}

std::vector<NameMatch> manuals_complete(Manuals& manuals, std::string_view prefix, size_t limit, bool& more) {
  ManualsState& s = *manuals.state;
  more = false;
  if (!s.catalog) return {};
  std::vector<NameMatch> matches;
  // One name more than shown tells whether there are more.
  std::vector<std::string> names = complete_names(*s.catalog, all_manuals(*s.catalog), prefix, limit + 1);
  more = names.size() > limit;
  if (more) names.pop_back();
  for (const std::string& n : names) {
    // The item shows the entry that a hover on the name shows first.
    const std::vector<EntryRef> refs = ranked_entries(s, n);
    if (refs.empty()) continue;
    const EntryRef ref = refs.front();
    matches.push_back({shown(s, n), shown(s, without_line_end(entry_description(*s.catalog, ref))),
                       EntryKey{ref.manual, ref.entry, s.generation}});
  }
  return matches;
}

std::optional<ShownEntry> manuals_synopsis(Manuals& manuals, const EntryKey& key) {
  ManualsState& s = *manuals.state;
  if (!s.catalog || key.generation != s.generation || key.manual >= s.catalog->manuals.size() ||
      key.entry >= s.catalog->manuals[key.manual].entries.size())
    return std::nullopt;
  return shown_entry(s, {key.manual, key.entry}, Parts::kSynopsis);
}

// Every use that varek-lsp makes of the lookup core, in one place: where the manuals are, the
// catalog of their entries kept current, the entries of a name, the names that begin with a
// prefix, and an entry's sections, all in UTF-8 as an editor shows them. The rest of lsp/
// includes nothing of lookup/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Where the manuals are looked for and what was read of them.
struct ManualsState;

struct Manuals {
  std::shared_ptr<ManualsState> state;
};

/// Sets up |manuals| from the environment (VAREK, else MAN; VALIAS) and the program's path
/// |argv0|, as varek finds its manuals.
void manuals_start(Manuals& manuals, const char* argv0);

/// Searches |dir| alone (as -l does) from now on.
void manuals_set_directory(Manuals& manuals, const std::string& dir);

/// Takes the aliases from |aliases| (VALIAS's form, "name:manual,...") in place of VALIAS's.
void manuals_set_aliases(Manuals& manuals, const std::string& aliases);

/// Reads the catalog anew when an index file or manual text changed since it was read.
void manuals_refresh(Manuals& manuals);

/// An entry of the catalog, as a completion item carries it to its resolve.
struct EntryKey {
  uint32_t manual = 0;
  uint32_t entry = 0;
  uint64_t generation = 0;  // the catalog it belongs to: a key of an older one finds nothing
};

/// A section of an entry: its heading line and its lines after it, in UTF-8.
struct ShownSection {
  std::string heading;  // "【書式】"
  std::string text;     // its lines, each ending in '\n'
};

/// One entry as an editor shows it, in UTF-8 ('?' where varek shows '?').
struct ShownEntry {
  std::vector<std::string> names;  // the names of its names field
  std::string description;
  std::string manual;              // its manual's name
  std::optional<ShownSection> synopsis;
  std::optional<ShownSection> return_value;
  std::optional<ShownSection> explanation;  // the description section
  std::vector<std::string> see_also;        // the names its see-also section cites
  std::string see_also_heading = "【参照】";  // that section's heading
  bool readable = true;                     // false when its page could not be read
};

/// The entries whose names field holds |name| exactly (C's letter case first, then ASCII
/// case folded; NAME's own entry before an overview), read from their manuals.
std::vector<ShownEntry> manuals_entries_of(Manuals& manuals, std::string_view name);

/// A name that begins with a prefix.
struct NameMatch {
  std::string name;         // in UTF-8
  std::string description;  // of its entry
  EntryKey key;             // its entry
};

/// At most |limit| names that begin with |prefix| (ASCII case folded), ranked; |more| tells
/// whether there are further ones.
std::vector<NameMatch> manuals_complete(Manuals& manuals, std::string_view prefix, size_t limit, bool& more);

/// The entry of |key| with its synopsis alone of its sections, read from its manual, or
/// nothing when the catalog has changed since.
std::optional<ShownEntry> manuals_synopsis(Manuals& manuals, const EntryKey& key);

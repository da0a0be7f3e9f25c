// A third front end, written against lookup/lookup.h alone: lists the entries of the manuals
// in a directory with their sections and the names their see-also sections cite, in UTF-8.
// The core's tests run it on the sample manuals (tests/face/run.sh).
//
// Usage: list_entries DIR
#include <cstdio>
#include <string>

#include "lookup/lookup.h"

namespace {

const char* kind_name(SectionKind kind) {
  switch (kind) {
    case SectionKind::kUntitled: return "untitled";
    case SectionKind::kName: return "name";
    case SectionKind::kSynopsis: return "synopsis";
    case SectionKind::kDescription: return "description";
    case SectionKind::kReturnValue: return "return value";
    case SectionKind::kSeeAlso: return "see also";
    case SectionKind::kExamples: return "examples";
    case SectionKind::kOther: return "other";
  }
  return "?";
}

void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: list_entries DIR\n", stderr);
    return 2;
  }
  LookupSettings settings = settings_from_environment(argv[0]);
  settings.manual_dir = argv[1];
  settings.manual_dir_only = true;
  const std::shared_ptr<const Catalog> catalog = load_catalog(settings);
  Utf8Converter utf8;
  const std::atomic<bool> stop{false};
  int status = 0;
  for (uint32_t m = 0; m < catalog->manuals.size(); ++m) {
    const CatalogManual& manual = catalog->manuals[m];
    put("manual " + utf8(manual.name) + " (" + utf8(manual.title) + "), " + std::to_string(manual.lines) +
        " entries" + (manual_notes(manual).empty() ? "" : ": " + manual_notes(manual)) + "\n");
    for (uint32_t i = 0; i < manual.entries.size(); ++i) {
      const EntryRef ref{m, i};
      std::string names;
      for (std::string_view name : entry_names(*catalog, ref)) names += (names.empty() ? "" : ", ") + utf8(name);
      put("  " + names + " - " + utf8(entry_description(*catalog, ref)) + "\n");
      std::string text;
      if (const std::optional<Problem> problem = read_entry_text(*catalog, ref, text)) {
        put("    " + problem->text);
        status = 1;
        continue;
      }
      const std::vector<EntrySection> sections = entry_sections(text);
      for (const EntrySection& section : sections)
        put("    " + std::string(kind_name(section.kind)) + " " + utf8(section.heading) + " " +
            std::to_string(section.begin) + "-" + std::to_string(section.end) + "\n");
      std::string cited;
      for (const SeeAlsoName& name : see_also_names(text, sections))
        cited += " " + utf8(name.name) + (name.section.empty() ? "" : "(" + utf8(name.section) + ")");
      if (!cited.empty()) put("    cites" + cited + "\n");
      std::string citing;
      for (const EntryRef& from : referring_entries(*catalog, ref, stop))
        citing += " " + utf8(entry_first_name(*catalog, from));
      if (!citing.empty()) put("    cited by" + citing + "\n");
    }
  }
  return status;
}

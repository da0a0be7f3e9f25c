/*
 * Writes small manuals with their index files into temporary directories, loads them with
 * load_catalog and checks the lookups on the resulting snapshot. Most tests go through Fixture,
 * which keeps directory, settings, stop flag and snapshot together. Expected results are often
 * entry indexes, so they depend on the order in which the entries are listed. Text is written in
 * UTF-8 here and converted to Shift-JIS for keywords, and back for comparisons.
 */
#include "web/catalog.h"

#include <gtest/gtest.h>

#include "common/test_util.h"
#include "web/fixture_test.h"
#include "web/render.h"

namespace {

std::string sjis(const std::string& utf8) { return to_sjis(utf8).value(); }

// The positions matter: strcpy is entry 0 and xstrcpy entry 4. The sections cite in both
// directions, with and without section numbers, and bcopy is cited but documented nowhere.
std::vector<FixtureEntry> sample_entries() {
  return {
      {"strcpy strncpy", "文字列をコピーする", "【名前】\n  strcpy\n【参照】\n  strcat, memcpy(3)\n"},
      {"strcat", "文字列を連結する", "【名前】\n  strcat\n【参照】\n  strcpy\n"},
      {"memcpy", "メモリをコピーする", "【名前】\n  memcpy\n【関連項目】\n  strcpy(3) bcopy\n"},
      {"カタカナ アイ", "片仮名", "【名前】\n  カタカナ\n"},
      {"xstrcpy", "an extended copy", "【名前】\n  xstrcpy\n"},
  };
}

// A snapshot of the manual T in a directory of its own, searched alone.
struct Fixture {
  // Declared first and so destroyed last: the text search and the references read the files while
  // the snapshot is in use.
  ScopedTempDir dir;
  CoreSettings settings;
  std::atomic<bool> stop{false};
  std::shared_ptr<const Catalog> catalog;
  explicit Fixture(const std::vector<FixtureEntry>& entries = sample_entries()) {
    write_fixture(dir.path, "T", entries);
    settings.manual_dir = dir.path;
    settings.manual_dir_only = true;
    catalog = load_catalog(settings);
  }
  std::vector<uint32_t> all() const { return select_manuals(*catalog, "*.MDF", ""); }
  // The first names of the entries that |page| found.
  std::string names(const HitPage& page) const {
    std::string out;
    for (const Hit& hit : page.hits) {
      std::string_view field = catalog->manuals[hit.manual].names_of(hit.entry);
      // A names field begins with a blank, so the first name starts at 1. In " strcpy strncpy "
      // the next blank is at 7, which gives 6 bytes.
      out += to_utf8(field.substr(1, field.find(' ', 1) - 1)) + ",";
    }
    return out;
  }
};

}  // namespace

TEST(Catalog, ReadsTheIndex) {
  Fixture f;
  ASSERT_EQ(f.catalog->manuals.size(), 1u);
  const Manual& m = f.catalog->manuals[0];
  EXPECT_EQ(m.name, "T");
  EXPECT_EQ(m.title, "T.MAN");
  EXPECT_TRUE(m.usable);
  EXPECT_EQ(m.lines, 5);
  EXPECT_EQ(m.notes, "");
  // The stored description keeps its line end.
  EXPECT_EQ(to_utf8(m.description_of(1)), "文字列を連結する\n");
}

// The names search follows varek -k (names or description, character starts, ASCII case, the
// anchors) and folds both widths on both sides.
TEST(Catalog, NamesSearch) {
  Fixture f;
  const struct {
    const char* query;
    const char* names;
  } cases[] = {
      {"strcpy", "strcpy,xstrcpy,"},
      {"^strcpy", "strcpy,"},
      {"STRCPY$", "strcpy,xstrcpy,"},
      {"^strcpy$", "strcpy,"},
      {"ｓｔｒｃａｔ", "strcat,"},
      {"コピー", "strcpy,memcpy,"},
      {"ｺﾋﾟｰ", "strcpy,memcpy,"},
      {"ｶﾀｶﾅ", "カタカナ,"},
      {"片仮名", "カタカナ,"},
      {"A", "strcat,xstrcpy,"},  // "A" is the trail byte of "ア" too: only character starts count
      {"nothing", ""},
  };
  // A keyword without anchors also matches inside a name, so "strcpy" finds xstrcpy. "A" finds
  // xstrcpy through its description, "an extended copy".
  for (const auto& c : cases) {
    const HitPage page = search_names(*f.catalog, f.all(), sjis(c.query), 1);
    EXPECT_EQ(f.names(page), c.names) << c.query;
    EXPECT_FALSE(page.more);
  }
}

TEST(Catalog, PagesOfResults) {
  std::vector<FixtureEntry> many;
  // 450 entries make two full pages and a third of 50.
  for (int i = 0; i < 450; ++i) many.push_back({"name" + std::to_string(i), "d", "text " + std::to_string(i) + "\n"});
  Fixture f(many);
  HitPage page = search_names(*f.catalog, f.all(), "name", 1);
  EXPECT_EQ(page.total, 450u);
  EXPECT_EQ(page.hits.size(), kResultsPerPage);
  EXPECT_TRUE(page.more);
  page = search_names(*f.catalog, f.all(), "name", 3);
  ASSERT_EQ(page.hits.size(), 50u);
  EXPECT_EQ(page.hits[0].entry, 400u);
  EXPECT_FALSE(page.more);
  // A page past the end is empty and is no error.
  EXPECT_TRUE(search_names(*f.catalog, f.all(), "name", 4).hits.empty());

  HitPage text = search_text(f.settings, *f.catalog, f.all(), "*.MDF", "TEXT", 2, f.stop);
  ASSERT_EQ(text.hits.size(), kResultsPerPage);
  // Page 2 skips the 200 results before it, entries 0 to 199.
  EXPECT_EQ(text.hits[0].entry, 200u);
  EXPECT_TRUE(text.more);
  text = search_text(f.settings, *f.catalog, f.all(), "*.MDF", "^text 44", 1, f.stop);  // 44 and 440-449
  EXPECT_EQ(text.hits.size(), 11u);
  EXPECT_FALSE(text.more);
  // With the flag already set, the search gives up at its first hit and has collected nothing.
  f.stop = true;
  EXPECT_TRUE(search_text(f.settings, *f.catalog, f.all(), "*.MDF", "text", 1, f.stop).hits.empty());
}

TEST(Catalog, EntriesOfAName) {
  Fixture f;
  // Lists the indexes of the entries found, not their names.
  auto first_names = [&f](const std::vector<Hit>& hits) {
    std::string out;
    for (const Hit& h : hits) out += std::to_string(h.entry) + ",";
    return out;
  };
  EXPECT_EQ(first_names(find_entries(*f.catalog, f.all(), "STRNCPY")), "0,");
  EXPECT_EQ(first_names(find_entries(*f.catalog, f.all(), "strcpy")), "0,");
  // Part of a name is not enough: the second search wants a blank on both sides.
  EXPECT_EQ(first_names(find_entries(*f.catalog, f.all(), "strc")), "");
  EXPECT_TRUE(has_name(*f.catalog, f.all(), "MemCpy"));
  // bcopy stands in a see-also section but in no names field.
  EXPECT_FALSE(has_name(*f.catalog, f.all(), "bcopy"));
  EXPECT_EQ(closest_names(*f.catalog, f.all(), "strcpyy"), (std::vector<std::string>{"strcpy", "strncpy", "xstrcpy"}));
  EXPECT_EQ(closest_names(*f.catalog, f.all(), "memcpy(3)"), (std::vector<std::string>{"memcpy"}));
  EXPECT_TRUE(closest_names(*f.catalog, f.all(), "qsort").empty());
}

TEST(Catalog, References) {
  Fixture f;
  const References& refs = catalog_references(*f.catalog, f.stop);
  EXPECT_TRUE(refs.complete);
  auto citing = [&refs](std::string_view name) {
    std::string out;
    for (const Reference& r : refs.refs)
      if (r.name_hash == name_hash(name)) out += std::to_string(r.entry) + ",";
    return out;
  };
  // Entry 0 has strcpy in its text too, but under another heading, so it does not count as citing
  // it.
  EXPECT_EQ(citing("STRCPY"), "1,2,");
  EXPECT_EQ(citing("strcat"), "0,");
  EXPECT_EQ(citing("memcpy"), "0,");
  EXPECT_EQ(citing("bcopy"), "2,");
  // A cited name consists of ASCII letters, digits and underscores, so the words of a heading are
  // not recorded.
  EXPECT_EQ(citing("名前"), "");
}

// A faulty index file is listed with its note and searched for nothing; a manual that is gone
// is noted.
TEST(Catalog, FaultyAndMissing) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T", sample_entries());
  // The index line lacks its colon, which makes the file faulty. BAD.MAN is not written, hence the
  // two notes expected below.
  write_file(dir.path + "BAD.MDF", "BAD.MAN\n# SKIP DATA\n# INDEX LIST\n  10 2 no colon here\n");
  CoreSettings settings;
  settings.manual_dir = dir.path;
  settings.manual_dir_only = true;
  auto catalog = load_catalog(settings);
  ASSERT_EQ(catalog->manuals.size(), 2u);
  EXPECT_EQ(catalog->manuals[0].name, "BAD");
  EXPECT_FALSE(catalog->manuals[0].usable);
  EXPECT_EQ(catalog->manuals[0].notes, "manual not found; index data error");
  const HitPage page = search_names(*catalog, select_manuals(*catalog, "*.MDF", ""), "strcpy", 1);
  // The faulty file does not keep T from being searched: strcpy and xstrcpy are found.
  EXPECT_EQ(page.hits.size(), 2u);
  ASSERT_EQ(page.problems.size(), 1u);
  EXPECT_EQ(page.problems[0], "Index data error in '" + dir.path + "BAD.MDF'.\n");
  // Both the wildcard and the manual name ignore ASCII letter case.
  EXPECT_EQ(select_manuals(*catalog, "b*.MDF", "").size(), 1u);
  EXPECT_EQ(select_manuals(*catalog, "*.MDF", "t").size(), 1u);
}

#include "lookup/lookup.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/test_util.h"
#include "lookup/fixture_test.h"

namespace {

std::string sjis(const std::string& utf8) { return to_sjis(utf8).value(); }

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
  ScopedTempDir dir;
  LookupSettings settings;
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
    for (const EntryRef& hit : page.hits) out += to_utf8(entry_first_name(*catalog, hit)) + ",";
    return out;
  }
};

}  // namespace

TEST(Catalog, ReadsTheIndex) {
  Fixture f;
  ASSERT_EQ(f.catalog->manuals.size(), 1u);
  const CatalogManual& m = f.catalog->manuals[0];
  EXPECT_EQ(m.name, "T");
  EXPECT_EQ(m.title, "T.MAN");
  EXPECT_TRUE(m.usable());
  EXPECT_EQ(m.lines, 5);
  EXPECT_EQ(manual_notes(m), "");
  EXPECT_EQ(to_utf8(entry_description(*f.catalog, {0, 1})), "文字列を連結する");
  EXPECT_EQ(entry_names(*f.catalog, {0, 0}), (std::vector<std::string_view>{"strcpy", "strncpy"}));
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
  for (const auto& c : cases) {
    const HitPage page = search_names(*f.catalog, f.all(), sjis(c.query), 1);
    EXPECT_EQ(f.names(page), c.names) << c.query;
    EXPECT_FALSE(page.more);
  }
}

TEST(Catalog, PagesOfResults) {
  std::vector<FixtureEntry> many;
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
  EXPECT_TRUE(search_names(*f.catalog, f.all(), "name", 4).hits.empty());

  HitPage text = search_text(*f.catalog, f.all(), "TEXT", 2, f.stop);
  ASSERT_EQ(text.hits.size(), kResultsPerPage);
  EXPECT_EQ(text.hits[0].entry, 200u);
  EXPECT_TRUE(text.more);
  text = search_text(*f.catalog, f.all(), "^text 44", 1, f.stop);  // 44 and 440-449
  EXPECT_EQ(text.hits.size(), 11u);
  EXPECT_FALSE(text.more);
  f.stop = true;
  EXPECT_TRUE(search_text(*f.catalog, f.all(), "text", 1, f.stop).hits.empty());
}

TEST(Catalog, EntriesOfAName) {
  Fixture f;
  auto first_names = [](const std::vector<EntryRef>& hits) {
    std::string out;
    for (const EntryRef& h : hits) out += std::to_string(h.entry) + ",";
    return out;
  };
  EXPECT_EQ(first_names(find_entries(*f.catalog, f.all(), "STRNCPY")), "0,");
  EXPECT_EQ(first_names(find_entries(*f.catalog, f.all(), "strcpy")), "0,");
  EXPECT_EQ(first_names(find_entries(*f.catalog, f.all(), "strc")), "");
  EXPECT_TRUE(has_name(*f.catalog, f.all(), "MemCpy"));
  EXPECT_FALSE(has_name(*f.catalog, f.all(), "bcopy"));
  EXPECT_EQ(closest_names(*f.catalog, f.all(), "strcpyy"), (std::vector<std::string>{"strcpy", "strncpy", "xstrcpy"}));
  EXPECT_EQ(closest_names(*f.catalog, f.all(), "memcpy(3)"), (std::vector<std::string>{"memcpy"}));
  EXPECT_TRUE(closest_names(*f.catalog, f.all(), "qsort").empty());
}

TEST(Catalog, References) {
  Fixture f;
  auto citing = [&f](uint32_t entry) {
    std::string out;
    bool complete = false;
    for (const EntryRef& r : referring_entries(*f.catalog, {0, entry}, f.stop, &complete)) out += std::to_string(r.entry) + ",";
    EXPECT_TRUE(complete);
    return out;
  };
  EXPECT_EQ(citing(0), "1,2,");  // strcpy: strcat's 【参照】 and memcpy's 【関連項目】 (strcpy(3))
  EXPECT_EQ(citing(1), "0,");
  EXPECT_EQ(citing(2), "0,");    // memcpy(3)
  EXPECT_EQ(citing(3), "");
}

// A faulty index file is listed with its note and searched for nothing; a manual that is gone
// is noted.
TEST(Catalog, FaultyAndMissing) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T", sample_entries());
  write_file(dir.path + "BAD.MDF", "BAD.MAN\n# SKIP DATA\n# INDEX LIST\n  10 2 no colon here\n");
  LookupSettings settings;
  settings.manual_dir = dir.path;
  settings.manual_dir_only = true;
  auto catalog = load_catalog(settings);
  ASSERT_EQ(catalog->manuals.size(), 2u);
  EXPECT_EQ(catalog->manuals[0].name, "BAD");
  EXPECT_FALSE(catalog->manuals[0].usable());
  EXPECT_EQ(manual_notes(catalog->manuals[0]), "manual not found; index data error");
  EXPECT_EQ(catalog->manuals[0].fault.line, 4);  // the index line without its ':'
  EXPECT_EQ(catalog->manuals[0].fault.kind, ProblemKind::kIndexData);
  const HitPage page = search_names(*catalog, select_manuals(*catalog, "*.MDF", ""), "strcpy", 1);
  EXPECT_EQ(page.hits.size(), 2u);
  ASSERT_EQ(page.problems.size(), 1u);
  EXPECT_EQ(page.problems[0].kind, ProblemKind::kIndexData);
  EXPECT_EQ(page.problems[0].path, dir.path + "BAD.MDF");
  EXPECT_EQ(select_manuals(*catalog, "b*.MDF", "").size(), 1u);
  EXPECT_EQ(select_manuals(*catalog, "*.MDF", "t").size(), 1u);
}

// A names search ranks: the first name, another name, a name's start, a name's inside, then
// the description; within a rank the index order. varek's order (kIndex) is the index order.
TEST(Catalog, NamesSearchRanks) {
  Fixture f({
      {"overview copy", "copy functions", "x\n"},           // 0: another name is the query
      {"xcopy", "a name that holds it", "x\n"},             // 1: inside a name
      {"copying", "a name that begins with it", "x\n"},     // 2: a name's start
      {"move", "does not copy", "x\n"},                     // 3: the description alone
      {"copy", "the entry of copy", "x\n"},                 // 4: the first name
      {"ｃｏｐｙ2", "full width", "x\n"},                   // 5: folded, a name's start
  });
  EXPECT_EQ(f.names(search_names(*f.catalog, f.all(), "copy", 1)), "copy,overview,copying,ｃｏｐｙ2,xcopy,move,");
  EXPECT_EQ(f.names(search_names(*f.catalog, f.all(), "COPY", 1, NameOrder::kIndex)),
            "overview,xcopy,copying,move,copy,ｃｏｐｙ2,");
  // The anchors are no part of what is ranked.
  EXPECT_EQ(f.names(search_names(*f.catalog, f.all(), "^copy", 1)), "copy,overview,copying,ｃｏｐｙ2,move,");
  const HitPage page = search_names(*f.catalog, f.all(), "copy", 1);
  EXPECT_EQ(page.total, 6u);

  // The entries of a name: its own before an overview that lists it.
  EXPECT_EQ(find_entries(*f.catalog, f.all(), "Copy"), (std::vector<EntryRef>{{0, 4}, {0, 0}}));

  // Completion: the name itself first, then shorter names, each once, widths folded.
  EXPECT_EQ(complete_names(*f.catalog, f.all(), "cop", 10), (std::vector<std::string>{"copy", sjis("ｃｏｐｙ2"), "copying"}));
  EXPECT_EQ(complete_names(*f.catalog, f.all(), "copy", 2), (std::vector<std::string>{"copy", sjis("ｃｏｐｙ2")}));
  EXPECT_TRUE(complete_names(*f.catalog, f.all(), "zz", 10).empty());
}

// The see-also reader stays within the manual: an index whose every line claims 2^31 - 1
// lines reads each entry up to the next one, not to the manual's end for every entry, so that
// each entry cites its own names alone; a line count past the end ends at the end.
TEST(Catalog, ReferencesBoundedByTheManual) {
  std::vector<FixtureEntry> entries;
  constexpr int kEntries = 2000;
  for (int i = 0; i < kEntries; ++i)
    entries.push_back({"e" + std::to_string(i), "d", "【参照】\n  n" + std::to_string(i) + "\n", 2147483647});
  Fixture f(entries);
  const auto started = std::chrono::steady_clock::now();
  // The page itself is one that cannot be read, as varek reports it.
  std::string text;
  const std::optional<Problem> problem = read_entry_text(*f.catalog, {0, 0}, text);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, ProblemKind::kManualRead);
  // b runs on into c's see-also section only if its count is trusted.
  Fixture g({{"a", "d", "【参照】\n  c\n", 2147483647},
             {"b", "d", "【名前】\n  b\n", 2147483647},
             {"c", "d", "【参照】\n  a\n", 2147483647}});
  EXPECT_EQ(referring_entries(*g.catalog, {0, 0}, g.stop), (std::vector<EntryRef>{{0, 2}}));
  EXPECT_EQ(referring_entries(*g.catalog, {0, 2}, g.stop), (std::vector<EntryRef>{{0, 0}}));
  // Every reference of the large one: one pass, not one per entry.
  EXPECT_TRUE(referring_entries(*f.catalog, {0, 0}, f.stop).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// A holder swaps a new catalog in whole when a file's stamp changed; one taken before keeps
// what it held.
TEST(Catalog, RefreshByStamps) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T", sample_entries());
  CatalogHolder holder;
  holder.settings.manual_dir = dir.path;
  holder.settings.manual_dir_only = true;
  const std::shared_ptr<const Catalog> first = refresh_catalog(holder);
  EXPECT_EQ(refresh_catalog(holder), first);  // nothing changed: the same catalog
  EXPECT_FALSE(catalog_outdated(*first, holder.settings));
  std::vector<FixtureEntry> more = sample_entries();
  more.push_back({"qsort", "並べ替える", "qsort\n"});
  write_fixture(dir.path, "T", more);
  EXPECT_TRUE(catalog_outdated(*first, holder.settings));
  const std::shared_ptr<const Catalog> second = refresh_catalog(holder);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->manuals[0].entries.size(), 5u);
  EXPECT_EQ(second->manuals[0].entries.size(), 6u);
  // A new index file is a change too.
  write_fixture(dir.path, "U", sample_entries());
  EXPECT_EQ(refresh_catalog(holder)->manuals.size(), 2u);
}

#include "web/handlers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/test_util.h"
#include "lookup/fixture_test.h"
#include "web/render.h"

namespace {

// The references are chosen for the link tests: strcpy names two entries that exist, one of them
// with a section number, and "gone", which has none. The strcat entry holds HTML in both its
// description and its text, and memcpy has terminal escapes and a BEL byte.
std::vector<FixtureEntry> entries() {
  return {
      {"strcpy strncpy", "文字列をコピーする", "【名前】\n  strcpy\n【参照】\n  strcat, memcpy(3), gone\n"},
      {"strcat", "<script>alert(1)</script>", "【名前】\n  strcat & <b>\n【参照】\n  strcpy\n"},
      {"memcpy", "メモリをコピーする", "\x1b[1mmemcpy\x1b[0m\x07\n"},
  };
}

// The manual T served from a directory of its own.
struct Server {
  ScopedTempDir dir;
  WebContext context;
  Server() {
    write_fixture(dir.path, "T", entries());
    context.settings.manual_dir = dir.path;
    context.settings.manual_dir_only = true;
    context.listen_port = 8637;
  }
  HttpResponse get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {{"Host", "127.0.0.1:8637"}},
                   const std::string& method = "GET", bool body = false) {
    HttpRequest request;
    request.method = method;
    request.target = target;
    request.headers = std::move(headers);
    request.has_body = body;
    return handle_request(context, request);
  }
};

// Returns a pointer into |response|, valid only while that response lives; a temporary lasts to
// the end of the full expression, which is enough for a one-line check. The name is compared
// case-sensitively and the first match wins.
const std::string* header(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return &value;
  return nullptr;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Handlers, StatusOfEachRequest) {
  Server s;
  // The limits count encoded bytes: "q=" and 254 letters make 256, which is kMaxQueryBytes and
  // passes, while 255 letters make 257 and get 414. Bad encoding gets 400, as with %E6%96, a
  // character cut short, or %C0%AF, an overlong form. A target that decodes well but names nothing
  // gets 404, as with %2e%2e or %00.
  const struct {
    std::string target;
    int status;
  } cases[] = {
      {"/", 200},
      {"/search?q=str", 200},
      {"/search?q=str&in=text&page=2", 200},
      {"/search", 200},
      {"/api/search?q=str&in=names&m=T", 200},
      {"/m/T/strcpy", 200},
      {"/m/t/STRNCPY", 200},
      {"/n/memcpy", 200},
      {"/static/app.js", 200},
      {"/static/style.css", 200},
      {"/search?q=" + std::string(254, 'a'), 200},
      {"/search?q=" + std::string(255, 'a'), 414},
      {"/n/" + std::string(1100, 'a'), 414},
      {"/m/T/nothing", 404},
      {"/m/NOPE/strcpy", 404},
      {"/m/T/..", 404},
      {"/m/..%2FT/strcpy", 404},
      {"/n/%2e%2e", 404},
      {"/n/a%00b", 404},
      {"/static/../T.MAN", 404},
      {"/T.MAN", 404},
      {"/static/", 404},
      {"/favicon.ico", 404},
      {"/n/%FF", 400},
      {"/n/%E6%96", 400},
      {"/n/%zz", 400},
      {"/search?q=%C0%AF", 400},
      {"/search?q=a%", 400},
      {"/search?in=other", 400},
      {"/search?q=a&page=0", 400},
      {"/search?q=a&page=x", 400},
      {"/api/search?q=%FF", 400},
      {"/n/\xE6\x96\x87", 400},  // raw bytes, not percent-encoded
      {"/n/a b", 400},
      {"relative", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(s.get(c.target).status, c.status) << c.target;
}

TEST(Handlers, HostMethodAndSizeChecks) {
  Server s;
  for (const char* host : {"localhost", "LOCALHOST:8637", "127.0.0.1", "127.0.0.1:08637", "[::1]", "[::1]:8637", "localhost:"})
    EXPECT_EQ(s.get("/", {{"host", host}}).status, 200) << host;
  // Another server of this host, or another host.
  for (const char* host : {"evil.example", "localhost.evil.example", "127.0.0.2", "", "127.0.0.1:1", "localhost:80",
                           "[::1]:86370"})
    EXPECT_EQ(s.get("/", {{"Host", host}}).status, 403) << host;
  // Not a host and port at all: a port with more than digits, a byte no name holds.
  for (const std::string& host : std::vector<std::string>{"localhost:80@evil.example", "127.0.0.1:1:evil.example", "127.0.0.1:8637:evil.example",
                                 "evil.example@localhost", "[::1", "::1", "[::1]x", "local host", "localhost:8637 ",
                                 std::string("local\0host", 10), std::string("localhost\0.evil.example", 22)})
    EXPECT_EQ(s.get("/", {{"Host", host}}).status, 400) << host;
  EXPECT_EQ(s.get("/", {}).status, 403);
  EXPECT_EQ(s.get("/", {{"Host", "localhost"}, {"host", "localhost"}}).status, 400);
  EXPECT_EQ(s.get("/", {{"Host", "localhost"}, {"Host", "evil.example"}}).status, 400);
  s.context.listen_host = "192.0.2.7";
  EXPECT_EQ(s.get("/", {{"Host", "192.0.2.7:8637"}}).status, 200);
  EXPECT_EQ(s.get("/", {{"Host", "192.0.2.8:8637"}}).status, 403);

  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "TRACE", "PATCH", "get"}) {
    const HttpResponse r = s.get("/", {{"Host", "localhost"}}, method);
    EXPECT_EQ(r.status, 405) << method;
    ASSERT_NE(header(r, "Allow"), nullptr);
    EXPECT_EQ(*header(r, "Allow"), "GET, HEAD");
  }
  EXPECT_EQ(s.get("/", {{"Host", "localhost"}}, "HEAD").status, 200);
  EXPECT_EQ(s.get("/", {{"Host", "localhost"}}, "GET", true).status, 413);
  EXPECT_EQ(s.get("/", {{"Host", "localhost"}, {"X-Big", std::string(kMaxHeaderBytes, 'x')}}).status, 431);
  EXPECT_EQ(s.get("/", {{"Host", "localhost"}, {"X-Big", std::string(kMaxHeaderBytes - 100, 'x')}}).status, 200);
}

TEST(Handlers, SecurityHeadersOnEveryResponse) {
  Server s;
  // The braced list keeps its responses alive for the whole loop. It mixes pages, JSON, a static
  // file and refusals made before any route, since an early return could miss the common headers.
  for (const HttpResponse& r : {s.get("/"), s.get("/api/search?q=a"), s.get("/static/app.js"), s.get("/nothing"),
                                s.get("/", {{"Host", "evil"}}), s.get("/", {{"Host", "localhost"}}, "POST"),
                                s.get("/n/%FF")}) {
    ASSERT_NE(header(r, "Content-Security-Policy"), nullptr) << r.status;
    EXPECT_EQ(*header(r, "Content-Security-Policy"), kContentSecurityPolicy);
    EXPECT_EQ(*header(r, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(*header(r, "Referrer-Policy"), "no-referrer");
    // Without this header a browser does not let scripts of other origins read the answers.
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), nullptr);
    ASSERT_NE(header(r, "Content-Type"), nullptr);
  }
  EXPECT_EQ(*header(s.get("/api/search?q=a"), "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(*header(s.get("/static/app.js"), "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(*header(s.get("/static/style.css"), "Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(*header(s.get("/"), "Content-Type"), "text/html; charset=utf-8");
}

TEST(Handlers, PagesEscapeTheManualsText) {
  Server s;
  const HttpResponse search = s.get("/search?q=%3Cscript%3E");
  EXPECT_TRUE(contains(search.body, "<span class=\"desc\" lang=\"ja\">&lt;script&gt;alert(1)&lt;/script&gt;</span>")) << search.body;
  EXPECT_TRUE(contains(search.body, "value=\"&lt;script&gt;\""));
  EXPECT_FALSE(contains(search.body, "<script>alert"));
  const HttpResponse json = s.get("/api/search?q=strcat");
  EXPECT_TRUE(contains(json.body, "\"description\":\"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\"")) << json.body;
  const HttpResponse entry = s.get("/m/T/strcat");
  EXPECT_TRUE(contains(entry.body, "strcat &amp; &lt;b&gt;"));
  EXPECT_TRUE(contains(entry.body, "<h1 class=\"names\">strcat</h1>"));
}

TEST(Handlers, EntryPage) {
  Server s;
  const HttpResponse r = s.get("/m/T/strcpy");
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(contains(r.body, "<article class=\"entry\">\n<h1 class=\"names\">strcpy strncpy</h1>\n"
                               "<p class=\"desc\" lang=\"ja\">文字列をコピーする</p>\n<p class=\"manual\"><a href=\"/m/T/\">T</a></p>\n"))
      << r.body;
  EXPECT_TRUE(contains(r.body, "<a class=\"see-also\" href=\"/m/T/strcat\">strcat</a>, "
                               "<a class=\"see-also\" href=\"/m/T/memcpy\">memcpy(3)</a>, gone\n"));
  EXPECT_TRUE(contains(r.body, "<section class=\"referenced-by\"><h2>Referenced by (1)</h2><ul>\n"
                               "<li><a href=\"/m/T/strcat\">strcat</a></li>\n</ul></section>"));
  const HttpResponse styled = s.get("/n/memcpy");
  EXPECT_TRUE(contains(styled.body, "<div class=\"text\" lang=\"ja\"><pre class=\"text\"><span class=\"sgr-b\">memcpy</span>^G\n")) << styled.body;
  const HttpResponse missing = s.get("/n/strcpyy");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(contains(missing.body, "<p id=\"not-found\">No entry for 'strcpyy'.</p>\n<ul id=\"closest\">\n"
                                     "<li><a href=\"/n/strcpy\">strcpy</a></li>\n<li><a href=\"/n/strncpy\">strncpy</a></li>"))
      << missing.body;
}

TEST(Handlers, SearchPagesAndJson) {
  Server s;
  const HttpResponse r = s.get("/search?q=%EF%BD%93%EF%BD%94%EF%BD%92");  // ｓｔｒ
  EXPECT_TRUE(contains(r.body, "<p id=\"summary\" role=\"status\" aria-live=\"polite\">2 results</p>")) << r.body;
  EXPECT_TRUE(contains(r.body, "<li class=\"result\" role=\"option\" id=\"r0\"><a class=\"entry\" href=\"/m/T/strcpy\">strcpy strncpy</a> "
                               "<span class=\"manual\">T</span> <span class=\"desc\" lang=\"ja\">文字列をコピーする</span></li>"));
  const HttpResponse json = s.get("/api/search?q=T:%E3%82%B3%E3%83%94%E3%83%BC");  // T:コピー
  EXPECT_EQ(json.body,
            "{\"query\":\"T:コピー\",\"in\":\"names\",\"results\":["
            "{\"manual\":\"T\",\"names\":\"strcpy strncpy\",\"description\":\"文字列をコピーする\",\"url\":\"/m/T/strcpy\"},"
            "{\"manual\":\"T\",\"names\":\"memcpy\",\"description\":\"メモリをコピーする\",\"url\":\"/m/T/memcpy\"}],"
            "\"next\":null,\"total\":2,\"exact\":null,\"closest\":[]}\n");
  EXPECT_TRUE(contains(s.get("/api/search?q=X:str").body, "\"results\":[]"));
  EXPECT_TRUE(contains(s.get("/api/search?q=str&m=X").body, "\"results\":[]"));
  const HttpResponse text = s.get("/api/search?q=%5E%E3%80%90%E5%90%8D%E5%89%8D&in=text");  // ^【名前
  EXPECT_TRUE(contains(text.body, "\"more_lines\":0},{\"manual\":\"T\",\"names\":\"strcat\"")) << text.body;
  EXPECT_FALSE(contains(text.body, "memcpy"));
  EXPECT_EQ(s.get("/api/search?q=a&in=x").body, "{\"error\":\"in must be names or text\"}\n");
  const HttpResponse long_query = s.get("/api/search?q=" + std::string(300, 'a'));
  EXPECT_EQ(long_query.status, 414);
  EXPECT_EQ(long_query.body, "{\"error\":\"the query is too long\"}\n");
}

// Aliases of VALIAS name a manual in a URL and in a manual part, as for varek.
TEST(Handlers, Aliases) {
  Server s;
  s.context.settings.aliases = parse_aliases("tv:T");
  EXPECT_EQ(s.get("/m/tv/strcpy").status, 200);
  EXPECT_EQ(s.get("/m/TV/strcpy").status, 200);
  // The query uses the alias, but the URL in the result carries the manual's real name.
  EXPECT_TRUE(contains(s.get("/api/search?q=tv:strc").body, "\"url\":\"/m/T/strcat\""));
  EXPECT_TRUE(contains(s.get("/api/search?q=strc&m=tv").body, "\"url\":\"/m/T/strcat\""));
  EXPECT_EQ(s.get("/m/xx/strcpy").status, 404);
}

// The home page lists each index file with what varek --manuals notes of it, and the mkmdf
// command for an index older than its manual.
TEST(Handlers, HomePageNotes) {
  Server s;
  write_file(s.dir.path + "LOST.MDF", "LOST.MAN\n# SKIP DATA\n# INDEX LIST\n");
  const std::string manual = s.dir.path + "T.MAN";
  EXPECT_TRUE(contains(s.get("/").body, "<td class=\"entries\">3</td><td class=\"notes\"></td>"));
  // The manual edited after its index: the next request notes it.
  const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, manual.c_str(), later, 0), 0);
  const HttpResponse r = s.get("/");
  EXPECT_TRUE(contains(r.body, "<tr class=\"manual\"><td class=\"name\"><a href=\"/m/LOST/\">LOST</a></td><td class=\"title\">LOST.MAN</td>"
                               "<td class=\"entries\">0</td><td class=\"notes\">manual not found</td></tr>"))
      << r.body;
  EXPECT_TRUE(contains(r.body, "<td class=\"entries\">3</td><td class=\"notes\">index older than the manual: run "
                               "mkmdf (<code>mkmdf " + manual + "</code>)</td>"))
      << r.body;
}

// A rebuilt index file (renamed over the old one) is read at the next request; a request that
// holds the old snapshot keeps it whole.
TEST(Handlers, RebuiltIndexIsReadAgain) {
  Server s;
  EXPECT_EQ(s.get("/n/qsort").status, 404);
  // Holding this pointer keeps the three-entry snapshot alive after the context has moved on to a
  // new one.
  const auto old = current_catalog(s.context);
  std::vector<FixtureEntry> more = entries();
  more.push_back({"qsort", "並べ替える", "qsort\n"});
  write_fixture(s.dir.path, "T", more);
  EXPECT_EQ(s.get("/n/qsort").status, 200);
  // A rebuild replaces the snapshot and does not alter it, so the old one still has 3 entries
  // while the current one has 4.
  EXPECT_EQ(old->manuals[0].entries.size(), 3u);
  EXPECT_EQ(current_catalog(s.context)->manuals[0].entries.size(), 4u);
  // Threads that ask at once all get a whole snapshot.
  std::vector<std::thread> threads;
  std::atomic<int> whole{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&s, &whole] {
      for (int i = 0; i < 20; ++i) whole += s.get("/n/qsort").status == 200;
    });
  // The threads hold references to |s| and |whole|, so they must end before the count is read and
  // before either is destroyed. Four threads with 20 requests each give 80 when every answer is
  // 200.
  for (auto& t : threads) t.join();
  EXPECT_EQ(whole, 80);
}

// An entry links by its first name as the core splits names: the ideographic space ends it.
TEST(Handlers, EntryLinksByTheFirstName) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T", {{"foo　bar", "two names", "foo\n"}});
  WebContext context;
  context.settings.manual_dir = dir.path;
  context.settings.manual_dir_only = true;
  HttpRequest request;
  request.method = "GET";
  request.target = "/api/search?q=foo";
  request.headers = {{"Host", "127.0.0.1"}};
  EXPECT_TRUE(contains(handle_request(context, request).body, "\"url\":\"/m/T/foo\"")) << handle_request(context, request).body;
  for (const char* target : {"/m/T/foo", "/m/T/bar"}) {
    request.target = target;
    EXPECT_EQ(handle_request(context, request).status, 200) << target;
  }
}

// Names searches rank, and the entries of a name put its own before an overview that lists it.
TEST(Handlers, RankedResults) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T", {{"strings strcpy strcat", "string functions", "overview\n"},
                                {"xstrcpy", "an extended copy", "x\n"},
                                {"strcpy", "copies a string", "strcpy's own\n"}});
  WebContext context;
  context.settings.manual_dir = dir.path;
  context.settings.manual_dir_only = true;
  HttpRequest request;
  request.method = "GET";
  request.headers = {{"Host", "127.0.0.1"}};
  request.target = "/api/search?q=strcpy";
  const std::string json = handle_request(context, request).body;
  const size_t own = json.find("/m/T/strcpy"), overview = json.find("/m/T/strings"), holds = json.find("/m/T/xstrcpy");
  EXPECT_TRUE(own < overview && overview < holds) << json;
  request.target = "/n/strcpy";
  const std::string page = handle_request(context, request).body;
  EXPECT_LT(page.find("strcpy&#39;s own"), page.find("overview")) << page;
}

// A hostile index whose every line claims 2^31 - 1 lines costs one pass over its own manual,
// and the entry pages of another manual do not wait for it.
TEST(Handlers, HostileIndexHoldsNoOtherManual) {
  Server s;
  // 8,000 entries of ten lines: trusting the counts would read about 20 GB, one pass reads 5 MB.
  std::string lines;
  for (int k = 0; k < 9; ++k) lines += "  " + std::string(56, 'x') + "\n";
  std::vector<FixtureEntry> hostile{{"hfirst", "its count is true", "【名前】\n  hfirst\n"}};
  for (int i = 0; i < 8000; ++i)
    hostile.push_back({"h" + std::to_string(i), "d", "【参照】\n  strcpy h" + std::to_string(i + 1) + "\n" + lines, 2147483647});
  write_fixture(s.dir.path, "H", hostile);
  const auto started = std::chrono::steady_clock::now();
  const HttpResponse r = s.get("/m/T/strcat");
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // The hostile manual's own pages are bounded too: one whose text can be read waits for its
  // manual's references; the others' text cannot be read, as varek says.
  EXPECT_EQ(s.get("/m/H/hfirst").status, 200);
  const HttpResponse h = s.get("/m/H/h2");
  EXPECT_TRUE(contains(h.body, "<p class=\"problem\">Can&#39;t read manual page")) << h.body.substr(0, 2000);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
}

// The page's words follow Accept-Language: Japanese when the browser prefers it to English.
TEST(Handlers, LanguageOfThePage) {
  Server s;
  const struct {
    const char* accept;  // nullptr: no header
    const char* lang;
  } cases[] = {
      {nullptr, "en"},
      {"ja", "ja"},
      {"JA-jp", "ja"},
      {"ja-JP,ja;q=0.9,en;q=0.8", "ja"},
      {"en-US,en;q=0.9,ja;q=0.8", "en"},
      {"fr, ja;q=0.5", "ja"},   // no English asked for: Japanese comes first of the two
      {"ja;q=0", "en"},         // "not Japanese"
      {"ja;q=x, de", "en"},     // a weight that is no number counts as none
      {"jav", "en"},            // another language, not a subtag of ja
      {"de", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept ? c.accept : "(none)");
    std::vector<std::pair<std::string, std::string>> headers{{"Host", "localhost"}};
    if (c.accept) headers.emplace_back("Accept-Language", c.accept);
    const HttpResponse r = s.get("/search?q=nosuch", headers);
    EXPECT_TRUE(contains(r.body, std::string("<html lang=\"") + c.lang + "\">"));
    ASSERT_NE(header(r, "Content-Language"), nullptr);
    EXPECT_EQ(*header(r, "Content-Language"), c.lang);
    EXPECT_EQ(*header(r, "Vary"), "Accept-Language");
    const bool ja = std::string_view(c.lang) == "ja";
    EXPECT_EQ(contains(r.body, "<button type=\"submit\">検索</button>"), ja);
    EXPECT_EQ(contains(r.body, ja ? "「nosuch」は見つかりませんでした。" : "No results for 'nosuch'."), true);
  }
  // The manual's own text is marked Japanese on an English page.
  EXPECT_TRUE(contains(s.get("/m/T/strcpy").body, "<div class=\"text\" lang=\"ja\">"));
}

// The OpenSearch description names this server as the request reached it; every page links
// it, and the start page searches what ?q= names.
TEST(Handlers, OpenSearchAndQueryOnTheStartPage) {
  Server s;
  const HttpResponse description = s.get("/opensearch.xml", {{"Host", "localhost:8637"}});
  EXPECT_EQ(description.status, 200);
  EXPECT_EQ(*header(description, "Content-Type"), "application/opensearchdescription+xml; charset=utf-8");
  EXPECT_TRUE(contains(description.body, "template=\"http://localhost:8637/?q={searchTerms}\"")) << description.body;
  for (const char* page : {"/", "/search?q=str", "/m/T/strcpy", "/m/T/", "/nothing"})
    EXPECT_TRUE(contains(s.get(page).body, "<link rel=\"search\" type=\"application/opensearchdescription+xml\" "
                                           "href=\"/opensearch.xml\" title=\"varek\">"))
        << page;
  const HttpResponse home = s.get("/?q=strcpy");
  EXPECT_TRUE(contains(home.body, "role=\"status\" aria-live=\"polite\">1 result</p>")) << home.body;
  EXPECT_TRUE(contains(home.body, "value=\"strcpy\""));
  // Without a query the start page is itself, its box focused.
  for (const char* page : {"/", "/?q="}) {
    const HttpResponse r = s.get(page);
    EXPECT_TRUE(contains(r.body, "<section id=\"manuals\">")) << page;
    EXPECT_TRUE(contains(r.body, " autofocus>")) << page;
  }
  EXPECT_FALSE(contains(s.get("/search?q=str").body, " autofocus>"));
}

// A miss names the closest names; a name copied with its section number finds the name.
TEST(Handlers, MissesAndSectionNumbers) {
  Server s;
  EXPECT_TRUE(contains(s.get("/api/search?q=strcpyy").body,
                       "\"total\":0,\"exact\":null,\"closest\":[{\"name\":\"strcpy\",\"url\":\"/n/strcpy\"},"
                       "{\"name\":\"strncpy\",\"url\":\"/n/strncpy\"}"))
      << s.get("/api/search?q=strcpyy").body;
  EXPECT_TRUE(contains(s.get("/api/search?q=strcpyy&m=T").body, "\"url\":\"/m/T/strcpy\""));
  EXPECT_TRUE(contains(s.get("/search?q=strcpyy").body,
                       "<p id=\"closest\">Did you mean: <a href=\"/n/strcpy\">strcpy</a>, <a href=\"/n/strncpy\">strncpy</a>"));
  EXPECT_TRUE(contains(s.get("/api/search?q=zzzzzzzz").body, "\"total\":0,\"exact\":null,\"closest\":[]"));
  const struct {
    const char* query;
    const char* total;
  } cases[] = {
      {"memcpy(3)", "\"total\":1"},
      {"memcpy(3C)", "\"total\":1"},
      {"T:memcpy(3)", "\"total\":1"},
      {"memcpy()", "\"total\":0"},   // no section number: searched as it stands
      {"memcpy(x)", "\"total\":0"},
      {"(3)", "\"total\":0"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(contains(s.get("/api/search?q=" + url_encode(c.query)).body, c.total)) << c.query;
}

// The browse page lists every entry in index order, kBrowsePerPage a page, with a jump bar
// to the first entry of each first character: A-Z, the kana rows (either width, hiragana as
// katakana), and the rest.
TEST(Handlers, BrowsePage) {
  ScopedTempDir dir;
  std::vector<FixtureEntry> entries;
  for (size_t i = 0; i < kBrowsePerPage; ++i)
    entries.push_back({"b" + std::to_string(1000 + i), "項目", "b\n"});
  entries.push_back({"ｶﾅ", "半角", "k\n"});     // index kBrowsePerPage: the カ row, on page 2
  entries.push_back({"しるし", "ひらがな", "s\n"});  // the サ row
  entries.push_back({"_x 9", "記号", "x\n"});   // the rest
  entries.push_back({"Alpha", "英字", "a\n"});
  write_fixture(dir.path, "T", entries);
  WebContext context;
  context.settings.manual_dir = dir.path;
  context.settings.manual_dir_only = true;
  auto get = [&context](const std::string& target) {
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    request.headers = {{"Host", "localhost"}};
    return handle_request(context, request);
  };
  auto count = [](const std::string& body, std::string_view part) {
    size_t n = 0;
    for (size_t at = body.find(part); at != std::string::npos; at = body.find(part, at + 1)) ++n;
    return n;
  };
  const HttpResponse first = get("/m/T/");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(count(first.body, "<li id=\"e"), kBrowsePerPage);
  EXPECT_TRUE(contains(first.body, "<li id=\"e0\"><a class=\"entry\" href=\"/m/T/b1000\">b1000</a> "
                                   "<span class=\"desc\" lang=\"ja\">項目</span></li>"));
  EXPECT_TRUE(contains(first.body, "1 of 2 <a rel=\"next\" href=\"?page=2\">"));
  const std::string bar = first.body.substr(first.body.find("<nav id=\"jump\""));
  EXPECT_TRUE(contains(bar, "<a href=\"?page=2#e1003\">A</a> <a href=\"#e0\">B</a> <span class=\"empty\">C</span>")) << bar;
  EXPECT_TRUE(contains(bar, "<span class=\"empty\">ア</span> <a href=\"?page=2#e1000\">カ</a> "
                            "<a href=\"?page=2#e1001\">サ</a> <span class=\"empty\">タ</span>"));
  EXPECT_TRUE(contains(bar, " <a href=\"?page=2#e1002\">other</a></nav>"));
  const HttpResponse second = get("/m/t/?page=2");
  EXPECT_EQ(count(second.body, "<li id=\"e"), 4u);
  EXPECT_TRUE(contains(second.body, "<ol id=\"entries\" start=\"1001\">\n<li id=\"e1000\"><a class=\"entry\" "
                                    "href=\"/m/T/%EF%BD%B6%EF%BE%85\">ｶﾅ</a>"));
  EXPECT_TRUE(contains(second.body, "<a href=\"#e1003\">A</a>"));
  EXPECT_EQ(get("/m/T/?page=3").status, 404);
  EXPECT_EQ(get("/m/T/?page=x").status, 400);
  EXPECT_EQ(get("/m/NOPE/").status, 404);
  const HttpResponse moved = get("/m/T");
  EXPECT_EQ(moved.status, 308);
  ASSERT_NE(header(moved, "Location"), nullptr);
  EXPECT_EQ(*header(moved, "Location"), "/m/T/");
}

// An entry that many entries refer to lists kMaxReferrers of them and links to all.
TEST(Handlers, ReferrersAtMostFiftyWithAPageOfAll) {
  ScopedTempDir dir;
  std::vector<FixtureEntry> entries{{"memcpy", "コピー", "memcpy\n"}};
  for (size_t i = 0; i <= kMaxReferrers; ++i)
    entries.push_back({"user" + std::to_string(i), "使う", "【参照】\n  memcpy(3)\n"});
  write_fixture(dir.path, "T", entries);
  WebContext context;
  context.settings.manual_dir = dir.path;
  context.settings.manual_dir_only = true;
  auto referrers = [&context](const std::string& target) {
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    request.headers = {{"Host", "localhost"}};
    const std::string body = handle_request(context, request).body;
    const size_t from = body.find("<section class=\"referenced-by\">");
    const std::string section = from == std::string::npos ? "" : body.substr(from, body.find("</section>", from) - from);
    size_t n = 0;
    for (size_t at = section.find("<li>"); at != std::string::npos; at = section.find("<li>", at + 1)) ++n;
    return std::make_pair(n, section);
  };
  const auto [shown, section] = referrers("/m/T/memcpy");
  EXPECT_EQ(shown, kMaxReferrers);
  EXPECT_TRUE(contains(section, "<h2>Referenced by (51)</h2>"));
  EXPECT_TRUE(contains(section, "<a href=\"?refs=all\">Show all 51 entries</a>")) << section;
  EXPECT_EQ(referrers("/n/memcpy?refs=all").first, kMaxReferrers + 1);
}

// The name of an entry, searched with Enter in the box (go=1), opens the entry; any other
// query shows its results. The JSON names that entry for the script.
TEST(Handlers, EnterOnAName) {
  Server s;
  const struct {
    std::string query;
    std::string exact;  // "" for null
  } cases[] = {
      {"strcpy", "/m/T/strcpy"},
      {"STRNCPY", "/m/T/strncpy"},                        // the name as the index writes it
      {"\xEF\xBD\x93\xEF\xBD\x94\xEF\xBD\x92\xEF\xBD\x83\xEF\xBD\x90\xEF\xBD\x99", "/m/T/strcpy"},  // ｓｔｒｃｐｙ
      {"memcpy(3)", "/m/T/memcpy"},
      {"T:strcat", "/m/T/strcat"},
      {"X:strcat", ""},
      {"strc", ""},
      {"コピー", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string json = s.get("/api/search?q=" + url_encode(c.query)).body;
    EXPECT_TRUE(contains(json, c.exact.empty() ? "\"exact\":null" : "\"exact\":\"" + c.exact + "\"")) << json;
    const HttpResponse sent = s.get("/search?q=" + url_encode(c.query) + "&in=names&go=1");
    EXPECT_EQ(sent.status, c.exact.empty() ? 200 : 303);
    if (!c.exact.empty()) {
      ASSERT_NE(header(sent, "Location"), nullptr);
      EXPECT_EQ(*header(sent, "Location"), c.exact);
    }
  }
  // Without go (the address of the live results) the results page stays.
  EXPECT_EQ(s.get("/search?q=strcpy").status, 200);
  EXPECT_EQ(s.get("/search?q=strcpy&in=text&go=1").status, 200);
  EXPECT_TRUE(contains(s.get("/").body, "<input type=\"hidden\" name=\"go\" value=\"1\">"));
}

// An entry page shows the entry's sections: an outline linking to each heading's anchor, each
// heading a heading element, the synopsis and examples marked for copying; and NAME's own
// entry before an overview that lists NAME, which says so.
TEST(Handlers, SectionsAndOverviews) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T",
                {{"bcmp bcopy memcpy memset", "バイト列の操作",
                  "【名前】\n  bcmp, bcopy, memcpy, memset - バイト列の操作\n【解説】\n  まとめて説明する。\n"},
                 {"memcpy", "メモリ領域をコピーする",
                  "前書き\n【名前】\n  memcpy - コピー\n【書式】\n  void *memcpy(void *d, const void *s, size_t n);\n"
                  "【使用例】\n    memcpy(a, b, 4);\n【使用例】\n    memcpy(c, d, 8);\n【参照】\n  bcopy(3)\n"}});
  WebContext context;
  context.settings.manual_dir = dir.path;
  context.settings.manual_dir_only = true;
  HttpRequest request;
  request.method = "GET";
  request.target = "/m/T/memcpy";
  request.headers = {{"Host", "localhost"}};
  const std::string body = handle_request(context, request).body;
  // The own entry first, then the overview, marked.
  const size_t own = body.find("<h1 class=\"names\">memcpy</h1>");
  const size_t overview = body.find("<h1 class=\"names\">bcmp bcopy memcpy memset</h1>\n"
                                    "<p class=\"overview\">Overview: lists <code>memcpy</code> among 4 names</p>");
  ASSERT_NE(own, std::string::npos) << body;
  ASSERT_NE(overview, std::string::npos) << body;
  EXPECT_LT(own, overview);
  EXPECT_EQ(body.find("class=\"overview\""), body.rfind("class=\"overview\""));  // the own entry is not marked
  EXPECT_TRUE(contains(body, "<nav class=\"outline\" aria-label=\"Contents\"><ol>"
                             "<li><a href=\"#%E5%90%8D%E5%89%8D\">【名前】</a></li>"
                             "<li><a href=\"#%E6%9B%B8%E5%BC%8F\">【書式】</a></li>"
                             "<li><a href=\"#%E4%BD%BF%E7%94%A8%E4%BE%8B\">【使用例】</a></li>"
                             "<li><a href=\"#%E4%BD%BF%E7%94%A8%E4%BE%8B-2\">【使用例】</a></li>"
                             "<li><a href=\"#%E5%8F%82%E7%85%A7\">【参照】</a></li></ol></nav>\n"))
      << body;
  EXPECT_TRUE(contains(body, "<div class=\"text\" lang=\"ja\"><pre class=\"text\">前書き\n</pre>\n"
                             "<section class=\"sec\" id=\"名前\"><h2 class=\"heading\">【名前】\n</h2>"
                             "<pre class=\"text\">  memcpy - コピー\n</pre></section>\n"
                             "<section class=\"sec\" id=\"書式\" data-copy><h2 class=\"heading\">【書式】\n</h2>"
                             "<pre class=\"text\">  void *memcpy(void *d, const void *s, size_t n);\n</pre></section>\n"
                             "<section class=\"sec\" id=\"使用例\" data-copy>"))
      << body;
  EXPECT_TRUE(contains(body, "<section class=\"sec\" id=\"使用例-2\" data-copy>"));
  EXPECT_TRUE(contains(body, "<a class=\"see-also\" href=\"/m/T/bcopy\">bcopy(3)</a>"));
  // The overview's own sections get anchors of their own on the same page.
  EXPECT_TRUE(contains(body, "<section class=\"sec\" id=\"名前-2\">"));
  // A name that no entry has as its first: no own entry, so nothing is marked an overview.
  request.target = "/m/T/bcopy";
  EXPECT_FALSE(contains(handle_request(context, request).body, "class=\"overview\""));
}

// A names search ranks: the entry whose first name is the query, one with another name that
// is, names that begin with it, names that hold it, then descriptions; hiragana is katakana.
TEST(Handlers, RankedNamesSearch) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T",
                {{"a64l l64a", "base-64 ASCII を long に変換する", "a\n"},
                 {"pciconfig_read pciconfig_write", "PCI を読む", "p\n"},
                 {"pread pwrite", "位置を指定して read する", "p\n"},
                 {"readv", "ベクタに読み込む", "r\n"},
                 {"read", "ファイルを読む", "r\n"},
                 {"fread", "ストリームから読む", "f\n"},
                 {"copy", "コピーする", "c\n"}});
  WebContext context;
  context.settings.manual_dir = dir.path;
  context.settings.manual_dir_only = true;
  auto urls = [&context](const std::string& query) {
    HttpRequest request;
    request.method = "GET";
    request.target = "/api/search?q=" + url_encode(query);
    request.headers = {{"Host", "localhost"}};
    const std::string body = handle_request(context, request).body;
    std::string listed;
    for (size_t at = body.find("\"url\":\""); at != std::string::npos; at = body.find("\"url\":\"", at + 1))
      listed += body.substr(at + 12, body.find('"', at + 7) - at - 12) + " ";
    return listed;
  };
  EXPECT_EQ(urls("read"), "read readv pciconfig_read pread fread ");
  EXPECT_EQ(urls("pwrite"), "pread ");
  EXPECT_EQ(urls("こぴー"), "copy ");  // hiragana folded to the katakana of コピー
  EXPECT_EQ(urls("l64a"), "a64l ");
}

// A text result shows the lines that hold the match, marked (a phrase over a wrap on both of
// its lines), at most kSnippetLines and a count of the rest; its link opens the entry with
// every match marked, the first the anchor #match.
TEST(Handlers, TextResultsShowTheirLines) {
  ScopedTempDir dir;
  write_fixture(dir.path, "T",
                {{"strcpy", "文字列をコピーする",
                  "【解説】\n  dest は十分な大きさで\n  なければならない。\n  一つ目の size、二つ目の size、\n"
                  "  三つ目の size\n  四つ目の size\n  五つ目の size\n"}});
  WebContext context;
  context.settings.manual_dir = dir.path;
  context.settings.manual_dir_only = true;
  auto get = [&context](const std::string& target) {
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    request.headers = {{"Host", "localhost"}};
    return handle_request(context, request).body;
  };
  const std::string wrapped = get("/search?in=text&q=" + url_encode("大きさでなければ"));
  EXPECT_TRUE(contains(wrapped, "<a class=\"entry\" href=\"/m/T/strcpy?hl=" + url_encode("大きさでなければ") + "#match\">"))
      << wrapped;
  EXPECT_TRUE(contains(wrapped, "<pre class=\"lines\" lang=\"ja\">  dest は十分な<mark>大きさで</mark>\n"
                                "  <mark>なければ</mark>ならない。\n</pre></li>"))
      << wrapped;
  const std::string many = get("/search?in=text&q=size");
  EXPECT_TRUE(contains(many, "<pre class=\"lines\" lang=\"ja\">  一つ目の <mark>size</mark>、二つ目の <mark>size</mark>、\n"
                             "  三つ目の <mark>size</mark>\n  四つ目の <mark>size</mark>\n</pre>"
                             "<span class=\"more-lines\">1 more line</span></li>"))
      << many;
  EXPECT_TRUE(contains(get("/api/search?in=text&q=size"), "\"lines\":[[{\"text\":\"  一つ目の \",\"mark\":false},"
                                                           "{\"text\":\"size\",\"mark\":true},"));
  const std::string entry = get("/m/T/strcpy?hl=SIZE");
  EXPECT_TRUE(contains(entry, "一つ目の <mark id=\"match\">size</mark>、二つ目の <mark>size</mark>")) << entry;
  size_t marks = 0;
  for (size_t at = entry.find("<mark"); at != std::string::npos; at = entry.find("<mark", at + 1)) ++marks;
  EXPECT_EQ(marks, 5u);
  EXPECT_FALSE(contains(get("/m/T/strcpy"), "<mark"));
}

// A hostile manual's control bytes never reach a page raw: its names and descriptions show them
// as the entry text does, in HTML and in JSON alike.
TEST(Handlers, ControlBytesOfNamesAndDescriptionsAreShown) {
  Server s;
  write_fixture(s.dir.path, "C",
                {{"ctl\x1b]0;x\x07", std::string("red \x1b[31mtext\x07 nul\0 del\x7F", 24), "ctl\n"}});
  const std::string shown = "red ^[[31mtext^G nul^@ del^?";
  const HttpResponse page = s.get("/search?q=ctl");
  EXPECT_TRUE(contains(page.body, "<a class=\"entry\" href=\"/m/C/ctl%1B%5D0%3Bx%07\">ctl^[]0;x^G</a>")) << page.body;
  EXPECT_TRUE(contains(page.body, "<span class=\"desc\" lang=\"ja\">" + shown + "</span>")) << page.body;
  const HttpResponse entry = s.get("/m/C/ctl%1B%5D0%3Bx%07");
  EXPECT_EQ(entry.status, 200);
  EXPECT_TRUE(contains(entry.body, "<p class=\"desc\" lang=\"ja\">" + shown + "</p>")) << entry.body;
  EXPECT_TRUE(contains(s.get("/api/search?q=ctl").body, "\"description\":\"" + shown + "\""));
  // The closest names of a name without an entry.
  const HttpResponse missing = s.get("/m/C/ctl%1B%5D0%3Bx%08");
  EXPECT_TRUE(contains(missing.body, ">ctl^[]0;x^G</a>")) << missing.body;
  for (const HttpResponse* r : {&page, &entry})
    for (char c : {'\x1b', '\x07', '\0', '\x7f'}) EXPECT_EQ(r->body.find(c), std::string::npos) << int(c);
}

// Every entry name has a link that reaches it: "." and ".." (dot segments to a browser, even
// percent-encoded) and names that hold '/' go in the query; other names keep their path.
TEST(Handlers, LinksReachEntriesOfAnyName) {
  Server s;
  write_fixture(s.dir.path, "D",
                {{"a/b", "slash", "a/b\n"}, {".", "dot", ".\n"}, {"..", "dots", "..\n【参照】\n  a/b, dotted\n"},
                 {"dotted", "plain", "dotted\n"}});
  const struct {
    std::string query;  // a names search for the entry
    std::string href;   // the link of its result
    std::string names;  // the heading of the page it reaches
  } cases[] = {
      {"%5Ea%2Fb%24", "/m/D/?name=a%2Fb", "a/b"},
      {"%5E.%24", "/m/D/?name=.", "."},
      {"%5E..%24", "/m/D/?name=..", ".."},
      {"dotted", "/m/D/dotted", "dotted"},
  };
  for (const auto& c : cases) {
    const HttpResponse found = s.get("/api/search?q=" + c.query + "&m=D");
    EXPECT_TRUE(contains(found.body, "\"url\":\"" + c.href + "\"")) << c.query << "\n" << found.body;
    const HttpResponse entry = s.get(c.href);
    EXPECT_EQ(entry.status, 200) << c.href;
    EXPECT_TRUE(contains(entry.body, "<h1 class=\"names\">" + html(c.names) + "</h1>")) << c.href;
  }
  EXPECT_EQ(s.get("/n/?name=..").status, 200);
  EXPECT_TRUE(contains(s.get("/m/D/?name=..").body, "<a class=\"see-also\" href=\"/m/D/dotted\">dotted</a>"));
  // A dot segment or an encoded '/' in the path still names no entry; without a name,
  // /m/D/ is the manual's browse page.
  for (const char* target : {"/m/D/..", "/m/D/%2E%2E", "/m/D/a%2Fb"}) EXPECT_EQ(s.get(target).status, 404) << target;
  EXPECT_TRUE(contains(s.get("/m/D/?other=..").body, "<h1 id=\"browse\">"));
}

// A manual whose file is named in UTF-8 on disk shows under that name and is found by it; one
// named in Shift-JIS shows converted.
TEST(Handlers, ManualFileNamesAreTheHostsBytes) {
  Server s;
  write_fixture(s.dir.path, "日本", {{"nihon", "utf-8 name", "nihon\n"}});
  write_fixture(s.dir.path, to_sjis("漢字").value(), {{"kanji", "sjis name", "kanji\n"}});
  const HttpResponse home = s.get("/");
  EXPECT_TRUE(contains(home.body, "<td class=\"name\"><a href=\"/m/%E6%97%A5%E6%9C%AC/\">日本</a></td>"
                                  "<td class=\"title\">日本.MAN</td>")) << home.body;
  EXPECT_TRUE(contains(home.body, "<a href=\"/m/%E6%BC%A2%E5%AD%97/\">漢字</a></td>")) << home.body;
  const std::string nihon = url_encode("日本");
  EXPECT_TRUE(contains(s.get("/api/search?q=nihon").body, "\"manual\":\"日本\",\"names\":\"nihon\""));
  EXPECT_TRUE(contains(s.get("/api/search?q=nihon").body, "\"url\":\"/m/" + nihon + "/nihon\""));
  EXPECT_EQ(s.get("/m/" + nihon + "/nihon").status, 200);
  EXPECT_TRUE(contains(s.get("/api/search?q=n&m=" + nihon).body, "\"names\":\"nihon\""));
  EXPECT_EQ(s.get("/m/" + url_encode("漢字") + "/kanji").status, 200);
}

// The search form chooses a manual once there is more than one; the choice keeps to it.
TEST(Handlers, ManualSelector) {
  Server s;
  EXPECT_FALSE(contains(s.get("/").body, "<select id=\"m\""));
  write_fixture(s.dir.path, "U", {{"strdup", "文字列を複製する", "strdup\n"}});
  EXPECT_TRUE(contains(s.get("/").body, "<select id=\"m\" name=\"m\" aria-label=\"Manual\"><option value=\"\">all manuals"
                                        "</option><option value=\"T\">T</option><option value=\"U\">U</option></select>"));
  const HttpResponse chosen = s.get("/search?q=str&m=u");
  EXPECT_TRUE(contains(chosen.body, "<option value=\"U\" selected>U</option>")) << chosen.body;
  EXPECT_TRUE(contains(chosen.body, "1 result</p>"));
  EXPECT_TRUE(contains(s.get("/m/U/").body, "<option value=\"U\" selected>"));  // the browse page's manual
}

#include "web/handlers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/test_util.h"
#include "lookup/fixture_test.h"

namespace {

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

const std::string* header(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return &value;
  return nullptr;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Handlers, StatusOfEachRequest) {
  Server s;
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
  for (const char* host : {"localhost", "LOCALHOST:80", "127.0.0.1", "127.0.0.1:1", "[::1]", "[::1]:8637"})
    EXPECT_EQ(s.get("/", {{"host", host}}).status, 200) << host;
  for (const char* host : {"evil.example", "localhost.evil.example", "127.0.0.2", "[::1", "::1", "", "[::1]x"})
    EXPECT_EQ(s.get("/", {{"Host", host}}).status, 403) << host;
  EXPECT_EQ(s.get("/", {}).status, 403);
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
  for (const HttpResponse& r : {s.get("/"), s.get("/api/search?q=a"), s.get("/static/app.js"), s.get("/nothing"),
                                s.get("/", {{"Host", "evil"}}), s.get("/", {{"Host", "localhost"}}, "POST"),
                                s.get("/n/%FF")}) {
    ASSERT_NE(header(r, "Content-Security-Policy"), nullptr) << r.status;
    EXPECT_EQ(*header(r, "Content-Security-Policy"), kContentSecurityPolicy);
    EXPECT_EQ(*header(r, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(*header(r, "Referrer-Policy"), "no-referrer");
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
  EXPECT_TRUE(contains(search.body, "<span class=\"desc\">&lt;script&gt;alert(1)&lt;/script&gt;</span>")) << search.body;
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
                               "<p class=\"desc\">文字列をコピーする</p>\n<p class=\"manual\">T</p>\n"))
      << r.body;
  EXPECT_TRUE(contains(r.body, "<a class=\"see-also\" href=\"/m/T/strcat\">strcat</a>, "
                               "<a class=\"see-also\" href=\"/m/T/memcpy\">memcpy(3)</a>, gone\n"));
  EXPECT_TRUE(contains(r.body, "<section class=\"referenced-by\"><h2>Referenced by</h2><ul>\n"
                               "<li><a href=\"/m/T/strcat\">strcat</a></li>\n</ul></section>"));
  const HttpResponse styled = s.get("/n/memcpy");
  EXPECT_TRUE(contains(styled.body, "<pre class=\"text\"><span class=\"sgr-b\">memcpy</span>^G\n")) << styled.body;
  const HttpResponse missing = s.get("/n/strcpyy");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(contains(missing.body, "<p id=\"not-found\">No entry for 'strcpyy'.</p>\n<ul id=\"closest\">\n"
                                     "<li><a href=\"/n/strcpy\">strcpy</a></li>\n<li><a href=\"/n/strncpy\">strncpy</a></li>"))
      << missing.body;
}

TEST(Handlers, SearchPagesAndJson) {
  Server s;
  const HttpResponse r = s.get("/search?q=%EF%BD%93%EF%BD%94%EF%BD%92");  // ｓｔｒ
  EXPECT_TRUE(contains(r.body, "<p id=\"summary\">2 results</p>")) << r.body;
  EXPECT_TRUE(contains(r.body, "<li class=\"result\"><a class=\"entry\" href=\"/m/T/strcpy\">strcpy strncpy</a> "
                               "<span class=\"manual\">T</span> <span class=\"desc\">文字列をコピーする</span></li>"));
  const HttpResponse json = s.get("/api/search?q=T:%E3%82%B3%E3%83%94%E3%83%BC");  // T:コピー
  EXPECT_EQ(json.body,
            "{\"query\":\"T:コピー\",\"in\":\"names\",\"results\":["
            "{\"manual\":\"T\",\"names\":\"strcpy strncpy\",\"description\":\"文字列をコピーする\",\"url\":\"/m/T/strcpy\"},"
            "{\"manual\":\"T\",\"names\":\"memcpy\",\"description\":\"メモリをコピーする\",\"url\":\"/m/T/memcpy\"}],"
            "\"next\":null,\"total\":2}\n");
  EXPECT_TRUE(contains(s.get("/api/search?q=X:str").body, "\"results\":[]"));
  EXPECT_TRUE(contains(s.get("/api/search?q=str&m=X").body, "\"results\":[]"));
  const HttpResponse text = s.get("/api/search?q=%5E%E3%80%90%E5%90%8D%E5%89%8D&in=text");  // ^【名前
  EXPECT_TRUE(contains(text.body, "\"url\":\"/m/T/strcpy\"},{\"manual\":\"T\",\"names\":\"strcat\"")) << text.body;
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
  EXPECT_TRUE(contains(r.body, "<tr class=\"manual\"><td class=\"name\">LOST</td><td class=\"title\">LOST.MAN</td>"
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
  const auto old = current_catalog(s.context);
  std::vector<FixtureEntry> more = entries();
  more.push_back({"qsort", "並べ替える", "qsort\n"});
  write_fixture(s.dir.path, "T", more);
  EXPECT_EQ(s.get("/n/qsort").status, 200);
  EXPECT_EQ(old->manuals[0].entries.size(), 3u);
  EXPECT_EQ(current_catalog(s.context)->manuals[0].entries.size(), 4u);
  // Threads that ask at once all get a whole snapshot.
  std::vector<std::thread> threads;
  std::atomic<int> whole{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&s, &whole] {
      for (int i = 0; i < 20; ++i) whole += s.get("/n/qsort").status == 200;
    });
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

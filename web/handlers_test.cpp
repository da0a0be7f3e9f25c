#include "web/handlers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include "common/test_util.h"
#include "web/fixture_test.h"
#include "web/render.h"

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

// A hostile manual's control bytes never reach a page raw: its names and descriptions show them
// as the entry text does, in HTML and in JSON alike.
TEST(Handlers, ControlBytesOfNamesAndDescriptionsAreShown) {
  Server s;
  write_fixture(s.dir.path, "C",
                {{"ctl\x1b]0;x\x07", std::string("red \x1b[31mtext\x07 nul\0 del\x7F", 24), "ctl\n"}});
  const std::string shown = "red ^[[31mtext^G nul^@ del^?";
  const HttpResponse page = s.get("/search?q=ctl");
  EXPECT_TRUE(contains(page.body, "<a class=\"entry\" href=\"/m/C/ctl%1B%5D0%3Bx%07\">ctl^[]0;x^G</a>")) << page.body;
  EXPECT_TRUE(contains(page.body, "<span class=\"desc\">" + shown + "</span>")) << page.body;
  const HttpResponse entry = s.get("/m/C/ctl%1B%5D0%3Bx%07");
  EXPECT_EQ(entry.status, 200);
  EXPECT_TRUE(contains(entry.body, "<p class=\"desc\">" + shown + "</p>")) << entry.body;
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
  // A dot segment or an encoded '/' in the path still names no entry.
  for (const char* target : {"/m/D/..", "/m/D/%2E%2E", "/m/D/a%2Fb", "/m/D/?other=..", "/m/D/"})
    EXPECT_EQ(s.get(target).status, 404) << target;
}

// A manual whose file is named in UTF-8 on disk shows under that name and is found by it; one
// named in Shift-JIS shows converted.
TEST(Handlers, ManualFileNamesAreTheHostsBytes) {
  Server s;
  write_fixture(s.dir.path, "日本", {{"nihon", "utf-8 name", "nihon\n"}});
  write_fixture(s.dir.path, to_sjis("漢字").value(), {{"kanji", "sjis name", "kanji\n"}});
  const HttpResponse home = s.get("/");
  EXPECT_TRUE(contains(home.body, "<td class=\"name\">日本</td><td class=\"title\">日本.MAN</td>")) << home.body;
  EXPECT_TRUE(contains(home.body, "<td class=\"name\">漢字</td>")) << home.body;
  const std::string nihon = url_encode("日本");
  EXPECT_TRUE(contains(s.get("/api/search?q=nihon").body, "\"manual\":\"日本\",\"names\":\"nihon\""));
  EXPECT_TRUE(contains(s.get("/api/search?q=nihon").body, "\"url\":\"/m/" + nihon + "/nihon\""));
  EXPECT_EQ(s.get("/m/" + nihon + "/nihon").status, 200);
  EXPECT_TRUE(contains(s.get("/api/search?q=n&m=" + nihon).body, "\"names\":\"nihon\""));
  EXPECT_EQ(s.get("/m/" + url_encode("漢字") + "/kanji").status, 200);
}

// The three questions of an editor asked of small manuals, request in, response out.
#include <gtest/gtest.h>

#include "common/test_util.h"
#include "lookup/fixture_test.h"
#include "lsp/server.h"

using nlohmann::json;

namespace {

std::string explanation_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "  説明の行 " + std::to_string(i) + "\n";
  return text;
}

// Manual T: an overview that lists strcpy before strcpy's own entry, memcpy with styles, and
// many tvN names; manual G: MEMCPY in capitals.
std::vector<FixtureEntry> manual_t() {
  std::vector<FixtureEntry> entries = {
      {"strings strcpy strcat", "文字列関数の一覧", "【名前】\n  strings\n【解説】\n  文字列を扱う関数の一覧。\n"},
      {"strcpy strncpy", "文字列をコピーする",
       "【名前】\n  strcpy, strncpy - 文字列をコピーする\n【書式】\n  #include <tvstring.h>\n\n"
       "  char *strcpy(char *dst, const char *src);\n  char *strncpy(char *dst, const char *src,\n"
       "                size_t n);\n【戻り値】\n  dst を返す。\n【解説】\n" +
           explanation_lines(25) + "【参照】\n  strcat, memcpy(3)\n"},
      {"strcat", "文字列を連結する", "【名前】\n  strcat\n【書式】\n  char *strcat(char *dst, const char *src);\n"},
      {"memcpy", "メモリをコピーする",
       "【名前】\n  memcpy\n【書式】\n  \x1b[1mvoid\x1b[0m *memcpy(void *dst, const void *src, size_t n);\n"},
      {"printf", "書式付きで出力する", "【書式】\n  int printf(const char *format, ...);\n"},
  };
  for (int i = 0; i < 120; ++i) entries.push_back({"tv" + std::to_string(i), "番号 " + std::to_string(i), "  tv\n"});
  return entries;
}

const std::vector<FixtureEntry> kManualG = {
    {"MEMCPY", "大文字の名前", "【書式】\n  void MEMCPY(void);\n"},
};

// |text| with the cursor written as '|': the text without it and the cursor's line and column
// (in bytes, which equal UTF-16 units for ASCII lines).
struct Cursor {
  std::string text;
  int64_t line = 0, character = 0;
};
Cursor at_bar(std::string_view marked) {
  Cursor c;
  const size_t at = marked.find('|');
  c.text = std::string(marked.substr(0, at)) + std::string(marked.substr(at + 1));
  for (size_t i = 0; i < at; ++i) {
    if (marked[i] == '\n') {
      ++c.line;
      c.character = 0;
    } else {
      ++c.character;
    }
  }
  return c;
}

// A session over manuals T and G in a directory of their own, initialized with |caps|.
struct Session {
  ScopedTempDir dir;
  LspServer server;
  int next_id = 1;
  explicit Session(const json& caps = json::object()) {
    write_fixture(dir.path, "T", manual_t());
    write_fixture(dir.path, "G", kManualG);
    manuals_start(server.manuals, "");
    request("initialize", {{"capabilities", caps}, {"initializationOptions", {{"manualDirectory", dir.path}}}});
    after_answers_sent(server);
  }
  json request(const std::string& method, const json& params) {
    const std::vector<std::string> out =
        handle_body(server, json{{"jsonrpc", "2.0"}, {"id", next_id++}, {"method", method}, {"params", params}}.dump());
    EXPECT_EQ(out.size(), 1u);
    const json answer = json::parse(out.at(0));
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    return answer["result"];
  }
  // Opens |marked| as file:///t.c and asks |method| at its '|'.
  json ask(const std::string& method, std::string_view marked) {
    const Cursor c = at_bar(marked);
    handle_body(server, json{{"jsonrpc", "2.0"},
                             {"method", "textDocument/didOpen"},
                             {"params", {{"textDocument", {{"uri", "file:///t.c"}, {"languageId", "c"}, {"version", 1}, {"text", c.text}}}}}}
                            .dump());
    return request(method, {{"textDocument", {{"uri", "file:///t.c"}}},
                            {"position", {{"line", c.line}, {"character", c.character}}}});
  }
};

const json kMarkdownClient = {
    {"textDocument",
     {{"hover", {{"contentFormat", {"markdown", "plaintext"}}}},
      {"completion", {{"completionItem", {{"documentationFormat", {"markdown"}},
                                          {"resolveSupport", {{"properties", {"documentation"}}}}}}}},
      {"signatureHelp", {{"signatureInformation", {{"parameterInformation", {{"labelOffsetSupport", true}}}}}}}}}};

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Handlers, Hover) {
  Session plain;
  Session markdown(kMarkdownClient);
  const struct {
    const char* text;
    bool markdown;
    std::vector<std::string> parts;  // in this order; none: no hover
    const char* why;
  } cases[] = {
      {"  str|cpy(a, b);", false,
       {"strcpy, strncpy - 文字列をコピーする (T)\n", "【書式】\n  #include <tvstring.h>\n\n  char *strcpy(char *dst, const char *src);\n",
        "【戻り値】\n  dst を返す。\n", "説明の行 20\n…\n", "【参照】\n  strcat, memcpy\n",
        "strings, strcpy, strcat - 文字列関数の一覧 (T)"},
       "plain text; the name's own entry before the overview that lists it"},
      {"strcpy|", true,
       {"**strcpy**, **strncpy** — 文字列をコピーする (T)", "```c\n#include <tvstring.h>\n\nchar *strcpy(char *dst, const char *src);\n",
        "【参照】\n```text\nstrcat, memcpy\n```", "\n---\n"},
       "Markdown, the cursor right after the name"},
      {"memcpy(a, b, 1);|", false, {}, "after the call: no identifier"},
      {"me|mcpy(a, b, 1);", false, {"memcpy - メモリをコピーする (T)", "  void *memcpy(void *dst", "MEMCPY - 大文字の名前 (G)"},
       "C's case first; the styles of the manual dropped"},
      {"MEM|CPY();", false, {"MEMCPY - 大文字の名前 (G)", "memcpy - メモリをコピーする (T)"}, "the other case the other way"},
      {"nosuch|name();", false, {}, "no entry: null"},
      {"x = 1|2;", false, {}, "a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const json result = (c.markdown ? markdown : plain).ask("textDocument/hover", c.text);
    if (c.parts.empty()) {
      EXPECT_TRUE(result.is_null()) << result.dump();
      continue;
    }
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result["contents"]["kind"], c.markdown ? "markdown" : "plaintext");
    const std::string value = result["contents"]["value"];
    size_t at = 0;
    for (const std::string& part : c.parts) {
      const size_t found = value.find(part, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "\nin:\n" << value;
      if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_FALSE(holds(value, "説明の行 21")) << "at most 20 lines of the description";
    EXPECT_FALSE(holds(value, "\x1b")) << "no escape byte reaches the editor";
  }
  // The range is the identifier's.
  const json r = plain.ask("textDocument/hover", "  str|cpy(a, b);");
  EXPECT_EQ(r["range"], json::parse(R"({"start":{"line":0,"character":2},"end":{"line":0,"character":8}})"));
}

TEST(Handlers, HoverPositionsInUtf16AndUtf8) {
  Session utf16;
  Session utf8(json{{"general", {{"positionEncodings", {"utf-8"}}}}});
  const std::string text = "/* 日本😀 */ strcpy(a, b);";
  const auto hover = [&](Session& s, int64_t character) {
    handle_body(s.server, json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                               {"params", {{"textDocument", {{"uri", "file:///u.c"}, {"text", text}}}}}}
                              .dump());
    return s.request("textDocument/hover", {{"textDocument", {{"uri", "file:///u.c"}}},
                                            {"position", {{"line", 0}, {"character", character}}}});
  };
  // "/* 日本😀 */ " is 11 UTF-16 units and 17 bytes: strcpy begins there.
  EXPECT_TRUE(hover(utf16, 12).is_object());
  EXPECT_EQ(hover(utf16, 12)["range"]["start"]["character"], 11);
  EXPECT_TRUE(hover(utf8, 18).is_object());
  EXPECT_EQ(hover(utf8, 18)["range"]["start"]["character"], 17);
  EXPECT_TRUE(hover(utf16, 18).is_null()) << "byte 18 in UTF-16 units is past the call";
}

TEST(Handlers, Completion) {
  Session plain;
  json result = plain.ask("textDocument/completion", "  str|");
  EXPECT_EQ(result["isIncomplete"], false);
  std::vector<std::string> labels;
  for (const json& item : result["items"]) labels.push_back(item["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"strcpy", "strcat", "strings", "strncpy"}))
      << "shorter names first, then in index order";
  const json& strcpy_item = result["items"][0];
  EXPECT_EQ(strcpy_item["detail"], "文字列をコピーする");
  EXPECT_EQ(strcpy_item["documentation"]["kind"], "plaintext");
  EXPECT_TRUE(holds(strcpy_item["documentation"]["value"], "char *strcpy(char *dst, const char *src);"));
  EXPECT_EQ(strcpy_item["textEdit"]["range"]["start"]["character"], 2);

  result = plain.ask("textDocument/completion", "  TV|");
  EXPECT_EQ(result["isIncomplete"], true) << "120 names begin with tv";
  EXPECT_EQ(result["items"].size(), kMaxCompletionItems);
  EXPECT_EQ(plain.ask("textDocument/completion", "  x = |")["items"].size(), 0u);
  EXPECT_EQ(plain.ask("textDocument/completion", "  zzz|")["items"].size(), 0u);

  // A client that resolves: the documentation comes with the item's resolve.
  Session resolving(kMarkdownClient);
  result = resolving.ask("textDocument/completion", "strcp|");
  ASSERT_EQ(result["items"].size(), 1u);
  json item = result["items"][0];
  EXPECT_FALSE(item.contains("documentation"));
  const json resolved = resolving.request("completionItem/resolve", item);
  EXPECT_EQ(resolved["documentation"]["kind"], "markdown");
  EXPECT_TRUE(holds(resolved["documentation"]["value"], "```c\n#include <tvstring.h>"));
  item["data"]["g"] = 999;  // a catalog that is gone: the item as it was
  EXPECT_FALSE(resolving.request("completionItem/resolve", item).contains("documentation"));
}

TEST(Handlers, SignatureHelp) {
  Session plain;
  Session offsets(kMarkdownClient);
  const struct {
    const char* text;
    std::string label;  // "": none
    int active;
    const char* why;
  } cases[] = {
      {"memcpy(|", "void *memcpy(void *dst, const void *src, size_t n);", 0, "just opened"},
      {"memcpy(d, s, |", "void *memcpy(void *dst, const void *src, size_t n);", 2, "third parameter"},
      {"strncpy(d, s,\n   |", "char *strncpy(char *dst, const char *src, size_t n);", 2,
       "a prototype over two lines, a call over two lines"},
      {"strcpy(buf, memcpy(a, |", "void *memcpy(void *dst, const void *src, size_t n);", 1, "the inner call"},
      {"strcpy(buf, nosuch(a, |", "char *strcpy(char *dst, const char *src);", 1, "an unknown inner call: the outer one"},
      {"printf(\"%d, %d\", a, b, |", "int printf(const char *format, ...);", 1, "the variadic rest"},
      {"memcpy(a, b, c);|", "", 0, "after the call"},
      {"nosuch(|", "", 0, "no entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const json result = plain.ask("textDocument/signatureHelp", c.text);
    if (c.label.empty()) {
      EXPECT_TRUE(result.is_null()) << result.dump();
      continue;
    }
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result["signatures"][0]["label"], c.label);
    EXPECT_EQ(result["activeParameter"], c.active);
  }
  const json labels = plain.ask("textDocument/signatureHelp", "memcpy(|")["signatures"][0]["parameters"];
  EXPECT_EQ(labels, json::parse(R"([{"label":"void *dst"},{"label":"const void *src"},{"label":"size_t n"}])"));
  const json spans = offsets.ask("textDocument/signatureHelp", "memcpy(|")["signatures"][0]["parameters"];
  EXPECT_EQ(spans, json::parse(R"([{"label":[13,22]},{"label":[24,39]},{"label":[41,49]}])"));
}

TEST(Handlers, RebuiltIndexIsPickedUp) {
  Session s;
  EXPECT_TRUE(s.ask("textDocument/hover", "tvnew|();").is_null());
  std::vector<FixtureEntry> entries = manual_t();
  entries.push_back({"tvnew", "新しい関数", "【書式】\n  int tvnew(void);\n"});
  write_fixture(s.dir.path, "T", entries);
  const json after = s.ask("textDocument/hover", "tvnew|();");
  ASSERT_TRUE(after.is_object());
  EXPECT_TRUE(holds(after["contents"]["value"], "int tvnew(void);"));
}

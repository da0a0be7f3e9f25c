// The session's lifecycle and the protocol's errors, message bodies in and out.
#include <gtest/gtest.h>

#include "lsp/server.h"

using nlohmann::json;

namespace {

// A session whose manuals are looked for in an empty directory.
struct Session {
  LspServer server;
  Session() {
    manuals_start(server.manuals, "");
    manuals_set_directory(server.manuals, "/nonexistent/");
  }
  // The answers to |body|, parsed.
  std::vector<json> send(const std::string& body) {
    std::vector<json> out;
    for (const std::string& b : handle_body(server, body)) out.push_back(json::parse(b));
    return out;
  }
  json request(int id, const std::string& method, const json& params = json::object()) {
    const std::vector<json> out =
        send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
    return out.size() == 1 ? out[0] : json();
  }
  void notify(const std::string& method, const json& params = json::object()) {
    EXPECT_TRUE(send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump()).empty()) << method;
  }
};

int error_code(const json& answer) { return answer.contains("error") ? answer["error"]["code"].get<int>() : 0; }

}  // namespace

TEST(Dispatch, Lifecycle) {
  Session s;
  EXPECT_EQ(error_code(s.request(1, "textDocument/hover")), kServerNotInitialized);
  s.notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///a.c"}, {"text", "x"}}}});
  EXPECT_TRUE(s.server.documents.empty()) << "a notification before initialize is dropped";
  const json init = s.request(2, "initialize", {{"capabilities", json::object()}});
  EXPECT_EQ(init["id"], 2);
  EXPECT_EQ(init["result"]["capabilities"]["textDocumentSync"]["change"], 2);
  EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-16");
  EXPECT_EQ(error_code(s.request(3, "initialize")), kInvalidRequest) << "a second initialize";
  s.notify("initialized");
  EXPECT_EQ(error_code(s.request(4, "workspace/symbol")), kMethodNotFound);
  s.notify("$/unknownNotification");
  // null params, as eglot sends them for shutdown.
  const std::vector<json> shutdown = s.send(R"({"jsonrpc":"2.0","id":5,"method":"shutdown","params":null})");
  ASSERT_EQ(shutdown.size(), 1u);
  EXPECT_TRUE(shutdown[0].contains("result") && shutdown[0]["result"].is_null()) << shutdown[0].dump();
  EXPECT_EQ(error_code(s.request(6, "textDocument/hover")), kInvalidRequest) << "after shutdown";
  EXPECT_FALSE(s.server.exit);
  s.notify("exit");
  EXPECT_TRUE(s.server.exit);
  EXPECT_EQ(s.server.exit_status, 0);
}

TEST(Dispatch, ExitWithoutShutdownIsStatusOne) {
  for (bool initialized : {false, true}) {
    Session s;
    if (initialized) s.request(1, "initialize");
    s.notify("exit");
    EXPECT_TRUE(s.server.exit);
    EXPECT_EQ(s.server.exit_status, 1);
  }
}

TEST(Dispatch, BadMessages) {
  const struct {
    std::string body;
    int code;       // 0: no answer
    json id;        // the answer's id
    const char* why;
  } cases[] = {
      {"{\"jsonrpc\":", kParseError, nullptr, "no JSON"},
      {"\xff\xfe", kParseError, nullptr, "no UTF-8"},
      {"[1,2]", kInvalidRequest, nullptr, "a batch"},
      {R"({"jsonrpc":"2.0","id":1,"method":"completionItem/resolve","params":{"a":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}}",
       kInvalidRequest, nullptr, "nested deeper than the limit: refused before it is parsed"},
      {"42", kInvalidRequest, nullptr, "no object"},
      {R"({"id":7,"method":"shutdown"})", kInvalidRequest, 7, "no jsonrpc member"},
      {R"({"jsonrpc":"1.0","id":7,"method":"shutdown"})", kInvalidRequest, 7, "another version"},
      {R"({"jsonrpc":"2.0","id":7})", kInvalidRequest, 7, "no method"},
      {R"({"jsonrpc":"2.0","id":7,"method":3})", kInvalidRequest, 7, "a method that is no string"},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", kInvalidRequest, nullptr, "an id that is an object"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"shutdown"})", kInvalidRequest, nullptr, "a fractional id"},
      {R"({"jsonrpc":"2.0","id":"x","method":"textDocument/hover","params":3})", kInvalidParams, "x", "params a number"},
      {R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{}})", kInvalidParams, 8, "no textDocument"},
      {R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///a.c"},"position":{"line":"0","character":0}}})",
       kInvalidParams, 9, "a line that is a string"},
      {R"({"jsonrpc":"2.0","id":1,"result":null})", 0, nullptr, "a response to the server: nothing to answer"},
      {R"({"jsonrpc":"2.0","id":10,"method":"textDocument/hover","params":null})", kInvalidParams, 10,
       "params null: none, which hover needs"},
      {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":7}})", 0, nullptr,
       "a malformed notification: no answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Session s;
    s.request(100, "initialize");
    const std::vector<json> out = s.send(c.body);
    if (c.code == 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(error_code(out[0]), c.code);
    EXPECT_EQ(out[0]["id"], c.id);
    EXPECT_EQ(out[0]["jsonrpc"], "2.0");
  }
  // Brackets in a string do not nest.
  Session s;
  s.request(1, "initialize");
  const json item = {{"label", std::string(200, '[')}};
  EXPECT_EQ(s.request(2, "completionItem/resolve", item)["result"], item);
}

TEST(Dispatch, FramesCancelledAndRefused) {
  Session s;
  s.request(1, "initialize");
  auto body = [](const json& j) { return Frame{FrameKind::kBody, j.dump(), ""}; };
  const json hover = {{"textDocument", {{"uri", "file:///a.c"}}}, {"position", {{"line", 0}, {"character", 0}}}};
  const std::vector<Frame> frames = {
      body({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/hover"}, {"params", hover}}),
      body({{"jsonrpc", "2.0"}, {"id", "3"}, {"method", "textDocument/hover"}, {"params", hover}}),
      body({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 2}}}}),
      Frame{FrameKind::kBadHeader, "", "a message header without Content-Length"},
      Frame{FrameKind::kTooLarge, "", "a message of 70000000 bytes, more than the 64 MiB accepted"},
  };
  std::vector<json> out;
  for (const std::string& b : handle_frames(s.server, frames)) out.push_back(json::parse(b));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]["id"], 2);
  EXPECT_EQ(error_code(out[0]), kRequestCancelled);
  EXPECT_EQ(out[1]["id"], "3");
  EXPECT_EQ(out[1]["result"], nullptr) << "not cancelled: no document, no hover";
  EXPECT_EQ(error_code(out[2]), kParseError);
  EXPECT_EQ(error_code(out[3]), kInvalidRequest);
  EXPECT_EQ(out[3]["id"], nullptr);
  EXPECT_EQ(s.server.notes.size(), 2u) << "each refused frame noted for standard error";
}

TEST(Dispatch, ClientFeaturesFromInitialize) {
  Session s;
  const json caps = {
      {"general", {{"positionEncodings", {"utf-8", "utf-16"}}}},
      {"textDocument",
       {{"hover", {{"contentFormat", {"markdown", "plaintext"}}}},
        {"completion", {{"completionItem", {{"documentationFormat", {"plaintext"}},
                                            {"resolveSupport", {{"properties", {"documentation", "detail"}}}}}}}},
        {"signatureHelp", {{"signatureInformation", {{"parameterInformation", {{"labelOffsetSupport", true}}}}}}}}}};
  const json init = s.request(1, "initialize", {{"capabilities", caps}});
  EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-8");
  EXPECT_EQ(s.server.client.encoding, PositionEncoding::kUtf8);
  EXPECT_TRUE(s.server.client.hover_markdown);
  EXPECT_FALSE(s.server.client.completion_markdown);
  EXPECT_TRUE(s.server.client.resolve_documentation);
  EXPECT_TRUE(s.server.client.label_offsets);
}

TEST(Dispatch, DocumentsFullAndIncremental) {
  Session s;
  s.request(1, "initialize");
  const std::string uri = "file:///a.c";
  s.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", "int x;\n"}}}});
  s.notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri}, {"version", 2}}},
            {"contentChanges",
             {{{"range", {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
               {"text", "strcpy(a, b);\n"}},
              {{"range", {{"start", {{"line", 0}, {"character", 4}}}, {"end", {{"line", 0}, {"character", 5}}}}},
               {"text", "y"}}}}});
  EXPECT_EQ(s.server.documents[uri], "int y;\nstrcpy(a, b);\n");
  s.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}}}, {"contentChanges", {{{"text", "whole"}}}}});
  EXPECT_EQ(s.server.documents[uri], "whole");
  s.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
  EXPECT_TRUE(s.server.documents.empty());
}

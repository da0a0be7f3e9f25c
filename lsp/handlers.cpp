// The server's methods: initialize, the documents' life, and the three questions an editor
// asks of a manual (hover, completion, signature help).
#include "lsp/handlers.h"

#include <algorithm>
#include <cstdio>

#include "lsp/cursor.h"
#include "lsp/render.h"

using nlohmann::json;

namespace {

// Completion item kind "Function" and markup kinds, as the protocol numbers and names them.
constexpr int kCompletionKindFunction = 3;
constexpr int kTextDocumentSyncIncremental = 2;
constexpr std::string_view kMarkdown = "markdown";
constexpr std::string_view kPlainText = "plaintext";

// The member |key| of |object|, or null when |object| is no object or lacks it.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The member at |path| (keys one after the other), or null.
const json* member_at(const json& object, std::initializer_list<const char*> path) {
  const json* at = &object;
  for (const char* key : path) {
    at = member(*at, key);
    if (!at) return nullptr;
  }
  return at;
}

bool list_holds(const json* list, std::string_view value) {
  if (!list || !list->is_array()) return false;
  return std::any_of(list->begin(), list->end(), [&](const json& v) { return v.is_string() && v.get_ref<const std::string&>() == value; });
}

const std::string& string_member(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) throw RequestError{kInvalidParams, std::string("missing string '") + key + "'"};
  return v->get_ref<const std::string&>();
}

int64_t number_member(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_number_integer()) throw RequestError{kInvalidParams, std::string("missing integer '") + key + "'"};
  return v->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX)) : v->get<int64_t>();
}

Position position_member(const json& object, const char* key) {
  const json* p = member(object, key);
  if (!p || !p->is_object()) throw RequestError{kInvalidParams, std::string("missing position '") + key + "'"};
  return {number_member(*p, "line"), number_member(*p, "character")};
}

const std::string& document_uri(const json& params) {
  const json* doc = member(params, "textDocument");
  if (!doc) throw RequestError{kInvalidParams, "missing 'textDocument'"};
  return string_member(*doc, "uri");
}

// The open document and the byte offset that a request's params name, or null when the
// document is not open.
const std::string* request_place(LspServer& server, const json& params, size_t& offset) {
  const std::string& uri = document_uri(params);
  const Position position = position_member(params, "position");
  const auto it = server.documents.find(uri);
  if (it == server.documents.end()) return nullptr;
  offset = offset_of(it->second, position, server.client.encoding);
  return &it->second;
}

json range_json(std::string_view text, Span span, PositionEncoding encoding) {
  const Position a = position_of(text, span.begin, encoding);
  const Position b = position_of(text, span.end, encoding);
  return {{"start", {{"line", a.line}, {"character", a.character}}},
          {"end", {{"line", b.line}, {"character", b.character}}}};
}

json markup(std::string value, bool markdown) {
  return {{"kind", markdown ? kMarkdown : kPlainText}, {"value", std::move(value)}};
}

// The aliases of initializationOptions in VALIAS's form: a string as it stands, an object of
// name and manual pairs joined.
std::string aliases_text(const json& aliases) {
  if (aliases.is_string()) return aliases.get<std::string>();
  std::string out;
  if (aliases.is_object())
    for (const auto& [name, manual] : aliases.items()) {
      if (!manual.is_string()) continue;
      if (!out.empty()) out += ',';
      out += name + ":" + manual.get<std::string>();
    }
  return out;
}

// The UTF-16 length of |text|: what a label offset counts.
int64_t utf16_length(std::string_view text) { return position_of(text, text.size(), PositionEncoding::kUtf16).character; }

}  // namespace

json handle_initialize(LspServer& server, const json& params) {
  if (!params.is_object()) throw RequestError{kInvalidParams, "initialize wants its params as an object"};
  ClientFeatures& c = server.client;
  const json* caps = member(params, "capabilities");
  const json empty = json::object();
  if (!caps) caps = &empty;
  if (list_holds(member_at(*caps, {"general", "positionEncodings"}), "utf-8")) c.encoding = PositionEncoding::kUtf8;
  c.hover_markdown = list_holds(member_at(*caps, {"textDocument", "hover", "contentFormat"}), kMarkdown);
  c.completion_markdown =
      list_holds(member_at(*caps, {"textDocument", "completion", "completionItem", "documentationFormat"}), kMarkdown);
  c.resolve_documentation = list_holds(
      member_at(*caps, {"textDocument", "completion", "completionItem", "resolveSupport", "properties"}), "documentation");
  const json* offsets = member_at(
      *caps, {"textDocument", "signatureHelp", "signatureInformation", "parameterInformation", "labelOffsetSupport"});
  c.label_offsets = offsets && offsets->is_boolean() && offsets->get<bool>();

  if (const json* options = member(params, "initializationOptions")) {
    const json* dir = member(*options, "manualDirectory");
    if (dir && dir->is_string() && !dir->get_ref<const std::string&>().empty())
      manuals_set_directory(server.manuals, dir->get<std::string>());
    if (const json* aliases = member(*options, "aliases")) manuals_set_aliases(server.manuals, aliases_text(*aliases));
  }
  server.lifecycle = Lifecycle::kRunning;
  server.load_pending = true;
  return {
      {"capabilities",
       {{"positionEncoding", c.encoding == PositionEncoding::kUtf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", kTextDocumentSyncIncremental}}},
        {"hoverProvider", true},
        {"completionProvider", {{"resolveProvider", true}}},
        {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}, {"retriggerCharacters", {","}}}}}},
      {"serverInfo", {{"name", "varek-lsp"}, {"version", VAREK_VERSION}}},
  };
}

void handle_did_open(LspServer& server, const json& params) {
  const json* doc = member(params, "textDocument");
  if (!doc) return;
  const json* uri = member(*doc, "uri");
  const json* text = member(*doc, "text");
  if (!uri || !uri->is_string() || !text || !text->is_string()) return;
  server.documents[uri->get<std::string>()] = text->get<std::string>();
}

void handle_did_change(LspServer& server, const json& params) {
  const json* doc = member(params, "textDocument");
  const json* uri = doc ? member(*doc, "uri") : nullptr;
  const json* changes = member(params, "contentChanges");
  if (!uri || !uri->is_string() || !changes || !changes->is_array()) return;
  const auto it = server.documents.find(uri->get_ref<const std::string&>());
  if (it == server.documents.end()) return;
  std::string& text = it->second;
  for (const json& change : *changes) {
    const json* replacement = member(change, "text");
    if (!replacement || !replacement->is_string()) continue;
    const json* range = member(change, "range");
    if (!range) {
      text = replacement->get<std::string>();
      continue;
    }
    try {
      apply_edit(text, position_member(*range, "start"), position_member(*range, "end"),
                 replacement->get_ref<const std::string&>(), server.client.encoding);
    } catch (const RequestError&) {
      // A change without a usable range is passed over; the notification has no answer.
    }
  }
}

void handle_did_close(LspServer& server, const json& params) {
  const json* doc = member(params, "textDocument");
  const json* uri = doc ? member(*doc, "uri") : nullptr;
  if (uri && uri->is_string()) server.documents.erase(uri->get<std::string>());
}

json handle_hover(LspServer& server, const json& params) {
  size_t offset = 0;
  const std::string* text = request_place(server, params, offset);
  if (!text) return nullptr;
  const Span word = identifier_at(*text, offset);
  if (word.empty()) return nullptr;
  manuals_refresh(server.manuals);
  const std::vector<ShownEntry> entries =
      manuals_entries_of(server.manuals, std::string_view(*text).substr(word.begin, word.end - word.begin));
  if (entries.empty()) return nullptr;
  return {{"contents", markup(hover_text(entries, server.client.hover_markdown, kMaxHoverDescriptionLines),
                              server.client.hover_markdown)},
          {"range", range_json(*text, word, server.client.encoding)}};
}

json handle_completion(LspServer& server, const json& params) {
  size_t offset = 0;
  const std::string* text = request_place(server, params, offset);
  json items = json::array();
  if (!text) return {{"isIncomplete", false}, {"items", items}};
  const Span word = word_before(*text, offset);
  // Nothing typed yet: nothing offered, and asked again as the word grows.
  if (word.empty()) return {{"isIncomplete", true}, {"items", items}};
  manuals_refresh(server.manuals);
  bool more = false;
  const std::vector<NameMatch> matches = manuals_complete(
      server.manuals, std::string_view(*text).substr(word.begin, word.end - word.begin), kMaxCompletionItems, more);
  const json range = range_json(*text, word, server.client.encoding);
  for (size_t i = 0; i < matches.size(); ++i) {
    const NameMatch& m = matches[i];
    char rank[16];
    snprintf(rank, sizeof rank, "%04zu", i);
    json item = {{"label", m.name},
                 {"kind", kCompletionKindFunction},
                 {"detail", m.description},
                 {"sortText", rank},
                 {"filterText", m.name},
                 {"textEdit", {{"range", range}, {"newText", m.name}}},
                 {"data", {{"m", m.key.manual}, {"e", m.key.entry}, {"g", m.key.generation}}}};
    if (!server.client.resolve_documentation) {
      if (const std::optional<ShownEntry> entry = manuals_synopsis(server.manuals, m.key))
        item["documentation"] = markup(synopsis_text(*entry, server.client.completion_markdown),
                                       server.client.completion_markdown);
    }
    items.push_back(std::move(item));
  }
  return {{"isIncomplete", more}, {"items", std::move(items)}};
}

json handle_completion_resolve(LspServer& server, const json& params) {
  if (!params.is_object()) throw RequestError{kInvalidParams, "completionItem/resolve wants a completion item"};
  json item = params;
  const json* data = member(params, "data");
  if (!data || member(params, "documentation")) return item;
  const json* m = member(*data, "m");
  const json* e = member(*data, "e");
  const json* g = member(*data, "g");
  if (!m || !e || !g || !m->is_number_unsigned() || !e->is_number_unsigned() || !g->is_number_unsigned()) return item;
  const EntryKey key{static_cast<uint32_t>(std::min<uint64_t>(m->get<uint64_t>(), UINT32_MAX)),
                     static_cast<uint32_t>(std::min<uint64_t>(e->get<uint64_t>(), UINT32_MAX)), g->get<uint64_t>()};
  if (const std::optional<ShownEntry> entry = manuals_synopsis(server.manuals, key))
    item["documentation"] =
        markup(synopsis_text(*entry, server.client.completion_markdown), server.client.completion_markdown);
  return item;
}

json handle_signature_help(LspServer& server, const json& params) {
  size_t offset = 0;
  const std::string* text = request_place(server, params, offset);
  if (!text) return nullptr;
  manuals_refresh(server.manuals);
  // The innermost call whose name has a prototype in a manual.
  for (const OpenCall& call : open_calls(*text, offset)) {
    if (call.name.empty()) continue;
    json signatures = json::array();
    int64_t active = call.parameter;
    for (const ShownEntry& entry : manuals_entries_of(server.manuals, call.name)) {
      if (!entry.synopsis) continue;
      for (const Prototype& p : prototypes_of(entry.synopsis->text, call.name)) {
        json parameters = json::array();
        for (const Span& s : p.parameters) {
          const std::string_view label = std::string_view(p.label).substr(s.begin, s.end - s.begin);
          if (server.client.label_offsets)
            parameters.push_back({{"label", {utf16_length(std::string_view(p.label).substr(0, s.begin)),
                                             utf16_length(std::string_view(p.label).substr(0, s.end))}}});
          else
            parameters.push_back({{"label", label}});
        }
        int64_t here = call.parameter;
        if (p.variadic && !p.parameters.empty())
          here = std::min<int64_t>(here, static_cast<int64_t>(p.parameters.size()) - 1);
        json signature = {{"label", p.label}, {"parameters", std::move(parameters)}, {"activeParameter", here}};
        if (!entry.description.empty())
          signature["documentation"] = markup(entry.description, false);
        if (signatures.empty()) active = here;
        signatures.push_back(std::move(signature));
      }
    }
    if (!signatures.empty())
      return {{"signatures", std::move(signatures)}, {"activeSignature", 0}, {"activeParameter", active}};
  }
  return nullptr;
}

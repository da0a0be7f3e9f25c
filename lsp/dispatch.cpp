// JSON-RPC over the frames: a body taken apart into a request, a notification or neither, the
// session's lifecycle (nothing before initialize, nothing but exit after shutdown), each
// method to its handler, and every failure as the error the protocol defines for it.
#include <set>

#include "lsp/handlers.h"
#include "lsp/server.h"

using nlohmann::json;

namespace {

std::string error_body(const json& id, int code, const std::string& message) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
}

std::string result_body(const json& id, const json& result) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Whether |id| may identify a request: a string or an integer.
bool is_request_id(const json& id) { return id.is_string() || id.is_number_integer(); }

json call_method(LspServer& server, const std::string& method, const json& params) {
  if (method == "textDocument/hover") return handle_hover(server, params);
  if (method == "textDocument/completion") return handle_completion(server, params);
  if (method == "completionItem/resolve") return handle_completion_resolve(server, params);
  if (method == "textDocument/signatureHelp") return handle_signature_help(server, params);
  throw RequestError{kMethodNotFound, "unknown method '" + method + "'"};
}

void notify(LspServer& server, const std::string& method, const json& params) {
  if (method == "exit") {
    server.exit = true;
    server.exit_status = server.lifecycle == Lifecycle::kShutDown ? 0 : 1;
    return;
  }
  if (server.lifecycle != Lifecycle::kRunning) return;  // dropped before initialize and after shutdown
  if (method == "textDocument/didOpen") handle_did_open(server, params);
  else if (method == "textDocument/didChange") handle_did_change(server, params);
  else if (method == "textDocument/didClose") handle_did_close(server, params);
  // initialized, $/cancelRequest (seen by handle_frames), $/setTrace and the rest: nothing to do.
}

json request(LspServer& server, const std::string& method, const json& params) {
  switch (server.lifecycle) {
    case Lifecycle::kStarting:
      if (method == "initialize") return handle_initialize(server, params);
      throw RequestError{kServerNotInitialized, "the server awaits initialize first"};
    case Lifecycle::kShutDown:
      throw RequestError{kInvalidRequest, "the server is shut down and awaits exit"};
    case Lifecycle::kRunning:
      break;
  }
  if (method == "initialize") throw RequestError{kInvalidRequest, "initialize was received already"};
  if (method == "shutdown") {
    server.lifecycle = Lifecycle::kShutDown;
    return nullptr;
  }
  return call_method(server, method, params);
}

// The answers to |message|; a request whose id is in |cancelled| is not carried out.
std::vector<std::string> answer(LspServer& server, const json& message, const std::set<json>& cancelled) {
  if (!message.is_object()) return {error_body(nullptr, kInvalidRequest, "a message must be a JSON object")};
  const auto version = message.find("jsonrpc");
  const auto method = message.find("method");
  const auto id = message.find("id");
  const bool has_id = id != message.end();
  const json shown_id = has_id && is_request_id(*id) ? *id : json(nullptr);
  if (version == message.end() || *version != "2.0")
    return {error_body(shown_id, kInvalidRequest, "a message must carry \"jsonrpc\": \"2.0\"")};
  if (method == message.end()) {
    // A response to a request of ours; the server sends none, so there is nothing to match.
    if (has_id && (message.contains("result") || message.contains("error"))) return {};
    return {error_body(shown_id, kInvalidRequest, "a message without a method")};
  }
  if (!method->is_string()) return {error_body(shown_id, kInvalidRequest, "a method must be a string")};
  if (has_id && !is_request_id(*id)) return {error_body(nullptr, kInvalidRequest, "an id must be a string or an integer")};
  const auto found = message.find("params");
  static const json kNoParams;
  const json& params = found == message.end() ? kNoParams : *found;
  // null stands for no params, as clients send it for shutdown and exit.
  if (found != message.end() && !params.is_object() && !params.is_array() && !params.is_null())
    return {has_id ? error_body(*id, kInvalidParams, "params must be an object or an array") : std::string()};
  const std::string& name = method->get_ref<const std::string&>();
  if (!has_id) {
    try {
      notify(server, name, params);
    } catch (const std::exception&) {
      // A notification has no answer; a malformed one changes nothing.
    }
    return {};
  }
  if (cancelled.count(*id) && server.lifecycle == Lifecycle::kRunning && name != "shutdown")
    return {error_body(*id, kRequestCancelled, "the request was cancelled")};
  try {
    return {result_body(*id, request(server, name, params))};
  } catch (const RequestError& e) {
    return {error_body(*id, e.code, e.message)};
  } catch (const json::exception& e) {
    return {error_body(*id, kInvalidParams, std::string("bad params: ") + e.what())};
  } catch (const std::bad_alloc&) {
    return {error_body(*id, kInternalError, "out of memory")};
  } catch (const std::exception& e) {
    return {error_body(*id, kInternalError, e.what())};
  }
}

// Whether the arrays and objects of |body| nest deeper than kMaxJsonDepth (strings passed
// over). The JSON values are copied and written out recursively, so a deeper one could
// overflow the stack; the protocol's messages nest a few levels.
bool nests_too_deep(std::string_view body) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// |body| as JSON; a parse error's answer in |error| when it is none.
bool parse_body(std::string_view body, json& message, std::string& error) {
  if (nests_too_deep(body)) {
    error = error_body(nullptr, kInvalidRequest,
                       "the message nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return false;
  }
  message = json::parse(body, nullptr, false);
  if (!message.is_discarded()) return true;
  error = error_body(nullptr, kParseError, "the message body is no JSON");
  return false;
}

}  // namespace

std::vector<std::string> handle_body(LspServer& server, std::string_view body) {
  json message;
  std::string error;
  if (!parse_body(body, message, error)) return {error};
  std::vector<std::string> out = answer(server, message, {});
  std::erase(out, std::string());
  return out;
}

std::vector<std::string> handle_frames(LspServer& server, const std::vector<Frame>& frames) {
  std::vector<json> messages(frames.size());
  std::vector<std::string> errors(frames.size());
  std::set<json> cancelled;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].kind != FrameKind::kBody) continue;
    if (!parse_body(frames[i].body, messages[i], errors[i])) continue;
    const json& m = messages[i];
    if (m.is_object() && m.value("method", json()) == "$/cancelRequest") {
      const json* params = m.contains("params") ? &m["params"] : nullptr;
      if (params && params->is_object() && params->contains("id") && is_request_id((*params)["id"]))
        cancelled.insert((*params)["id"]);
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < frames.size() && !server.exit; ++i) {
    switch (frames[i].kind) {
      case FrameKind::kBadHeader:
        server.notes.push_back("bad message header: " + frames[i].problem + "; skipped to the next header");
        out.push_back(error_body(nullptr, kParseError, "bad message header: " + frames[i].problem));
        continue;
      case FrameKind::kTooLarge:
        server.notes.push_back("refused " + frames[i].problem);
        out.push_back(error_body(nullptr, kInvalidRequest, "refused " + frames[i].problem));
        continue;
      case FrameKind::kBody:
        break;
    }
    if (!errors[i].empty()) {
      out.push_back(errors[i]);
      continue;
    }
    for (std::string& body : answer(server, messages[i], cancelled))
      if (!body.empty()) out.push_back(std::move(body));
  }
  return out;
}

void after_answers_sent(LspServer& server) {
  if (!server.load_pending) return;
  server.load_pending = false;
  manuals_refresh(server.manuals);
}

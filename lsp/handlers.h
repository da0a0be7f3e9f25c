// The methods the server carries out, each a plain function of the session and the message's
// params: a request's returns its result, a notification's returns nothing. Bad params throw
// RequestError, which the dispatch turns into the error response.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lsp/server.h"

/// A request that cannot be carried out: its error code and message.
struct RequestError {
  int code = kInvalidParams;
  std::string message;
};

nlohmann::json handle_initialize(LspServer& server, const nlohmann::json& params);
nlohmann::json handle_hover(LspServer& server, const nlohmann::json& params);
nlohmann::json handle_completion(LspServer& server, const nlohmann::json& params);
nlohmann::json handle_completion_resolve(LspServer& server, const nlohmann::json& params);
nlohmann::json handle_signature_help(LspServer& server, const nlohmann::json& params);

void handle_did_open(LspServer& server, const nlohmann::json& params);
void handle_did_change(LspServer& server, const nlohmann::json& params);
void handle_did_close(LspServer& server, const nlohmann::json& params);

// The language server without its process: the state of one session with a client, and the
// messages it answers. A message body in, the bodies to send back out; nothing here reads or
// writes a descriptor, so the tests drive it as a client would.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/framing.h"
#include "lsp/manuals.h"

/// The most items of one completion list; a longer one is marked incomplete.
inline constexpr size_t kMaxCompletionItems = 100;
/// The deepest nesting of arrays and objects in a message taken; a deeper one is refused.
inline constexpr size_t kMaxJsonDepth = 128;
/// The most lines of an entry's description shown in a hover; "…" stands for the rest.
inline constexpr size_t kMaxHoverDescriptionLines = 20;

/// The error codes of JSON-RPC and the protocol.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
};

/// Where a session stands.
enum class Lifecycle {
  kStarting,  // before initialize: requests get kServerNotInitialized
  kRunning,   // initialized
  kShutDown,  // after shutdown: only exit is awaited
};

/// What the client said it accepts, from its initialize request.
struct ClientFeatures {
  PositionEncoding encoding = PositionEncoding::kUtf16;
  bool hover_markdown = false;         // hover contents as Markdown
  bool completion_markdown = false;    // a completion item's documentation as Markdown
  bool resolve_documentation = false;  // a completion item's documentation may come on resolve
  bool label_offsets = false;          // a parameter's label as offsets into its signature's
};

/// One session.
struct LspServer {
  Lifecycle lifecycle = Lifecycle::kStarting;
  ClientFeatures client;
  Manuals manuals;
  std::unordered_map<std::string, std::string> documents;  // the open documents' texts by URI
  bool exit = false;     // exit was received: the process ends
  int exit_status = 0;   // with this status (1 when shutdown did not come first)
  bool load_pending = false;  // the manuals are to be read once the answer to initialize is out
  std::vector<std::string> notes;  // lines for standard error, taken by the process
};

/// Answers one message body. Returns the bodies to send: a response to a request, nothing for
/// a notification.
std::vector<std::string> handle_body(LspServer& server, std::string_view body);

/// Answers the frames received together, in order; a request that a later one of them cancels
/// ($/cancelRequest) is answered kRequestCancelled without being carried out.
std::vector<std::string> handle_frames(LspServer& server, const std::vector<Frame>& frames);

/// Reads the manuals if initialize asked for them and they have not been read yet: called once
/// the answer to initialize has been sent, so that it is not kept waiting.
void after_answers_sent(LspServer& server);

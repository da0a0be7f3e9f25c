// The libmicrohttpd callbacks: the raw request target kept from the URI log callback, the
// request's header fields collected, the handler's response queued. And the watchdog: the
// library renews a connection's timeout with every byte, so a client that trickles its request
// head one byte at a time, or keeps a connection idle between requests, would hold a slot for
// ever; the watchdog cuts such connections by deadlines that bytes do not renew.
#include "web/http.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often the watchdog looks at the deadlines: a deadline is kept within this much.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);

// How long a new connection may wait for its first request head before it may be made to give
// way in a crowd: a burst of clients that connect at once is served, not cut.
constexpr auto kCrowdGrace = std::chrono::seconds(1);

}  // namespace

// One open connection, from the library's notice of its start to that of its end.
struct Connection {
  int fd = -1;
  bool waiting = true;      // no request head whole yet (a new connection, or one between requests)
  unsigned answered = 0;    // requests answered on it: one that waits after an answer is idle
  Clock::time_point since;  // when its present wait for a request head began
  bool cut = false;         // the watchdog has shut its socket down
};

// The open connections and the watchdog that cuts them.
struct ConnectionTable {
  HttpLimits limits;
  std::mutex lock;  // guards everything below
  std::condition_variable wake;
  std::unordered_set<Connection*> open;
  bool stopping = false;  // the watchdog ends
  std::thread watchdog;
};

namespace {

// Shuts the socket of |c| down: the library then reads the end of the stream and closes the
// connection itself. The descriptor stays the library's; it is closed only after the library's
// notice of the end, which takes |table.lock| first, so it is never a descriptor reused since.
void cut(Connection& c) {
  if (c.cut) return;
  c.cut = true;
  shutdown(c.fd, SHUT_RDWR);
}

// Cuts every connection whose request head is late.
void cut_late(ConnectionTable& table, Clock::time_point now) {
  const auto allowed = std::chrono::seconds(table.limits.head_seconds);
  for (Connection* c : table.open)
    if (c->waiting && now - c->since >= allowed) cut(*c);
}

// Makes room for a new connection in a crowded table: the connection idle longest after an
// answer gives way, else the one that has waited longest (past kCrowdGrace) for its first
// request head. A connection whose request is being answered is never cut.
void make_room(ConnectionTable& table, const Connection* fresh) {
  Connection* idle = nullptr;
  Connection* slow = nullptr;
  for (Connection* c : table.open) {
    if (c == fresh || !c->waiting || c->cut) continue;
    if (c->answered == 0 && fresh->since - c->since < kCrowdGrace) continue;
    Connection*& oldest = c->answered > 0 ? idle : slow;
    if (!oldest || c->since < oldest->since) oldest = c;
  }
  if (Connection* victim = idle ? idle : slow) cut(*victim);
}

void watch(ConnectionTable& table) {
  std::unique_lock<std::mutex> hold(table.lock);
  while (!table.stopping) {
    table.wake.wait_for(hold, kWatchInterval);
    cut_late(table, Clock::now());
  }
}

void on_connection(void* cls, MHD_Connection* connection, void** socket_context, MHD_ConnectionNotificationCode code) {
  auto* table = static_cast<ConnectionTable*>(cls);
  std::lock_guard<std::mutex> hold(table->lock);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* c = new Connection;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    c->fd = info ? info->connect_fd : -1;
    c->since = Clock::now();
    if (c->fd < 0) c->cut = true;  // nothing to cut; the library's own timeout holds it
    table->open.insert(c);
    *socket_context = c;
    if (table->stopping) cut(*c);
    else if (table->open.size() > table->limits.crowded) make_room(*table, c);
  } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    auto* c = static_cast<Connection*>(*socket_context);
    table->open.erase(c);
    delete c;
    *socket_context = nullptr;
  }
}

// The connection record of |connection|, or null.
Connection* connection_of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<Connection*>(info->socket_context) : nullptr;
}

// One request on its way through the callbacks, owned by the connection from the URI log
// callback to the completion callback.
struct RequestState {
  std::string target;            // the request target as the library hands it over
  const char* sent = nullptr;    // where the library keeps the target's bytes (restore_cut_fields)
  bool headers_seen = false;     // the access callback has been called once
  HttpRequest request;           // read at that first call
};

void* on_uri(void* cls, const char* uri, MHD_Connection* connection) {
  (void)cls;
  (void)connection;
  auto state = std::make_unique<RequestState>();
  state->target = uri ? uri : "";
  state->sent = uri;
  return state.release();
}

// A field of a request head where the library keeps it, and where its bytes go.
struct HeadPiece {
  const char* at;
  size_t size;
  std::string* field;  // null for a piece that only bounds the one before it
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// Puts back what a NUL cut off the request target and the header values. The library hands
// them over as C strings, so a NUL inside one cuts it short ("/m/X/a\0/../b" read as "/m/X/a",
// "Host: localhost\0.evil.example" as "localhost"). It parses the head in place in the
// connection's buffer, the pieces in the order sent, each followed by the bytes that end it
// (blanks, the line end, the NULs the library writes over them) up to the next piece or the
// head's end. Any other byte there is the rest of a field that a NUL cut: the field gets every
// byte up to it, and the handler refuses it as it refuses any control byte in a target or a
// Host. Where the pieces do not lie in that order within the head, the C strings are kept.
void restore_cut_fields(std::vector<HeadPiece>& pieces, const char* head, size_t head_size) {
  const auto address = [](const char* p) { return reinterpret_cast<uintptr_t>(p); };
  uintptr_t last = address(head);
  for (const HeadPiece& piece : pieces) {
    if (!piece.at || address(piece.at) < last) return;
    last = address(piece.at) + piece.size;
  }
  if (last > address(head) + head_size) return;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].field) continue;
    const char* from = pieces[i].at + pieces[i].size;
    const char* to = i + 1 < pieces.size() ? pieces[i + 1].at : head + head_size;
    while (to > from && is_separator(to[-1])) --to;
    if (to > from) pieces[i].field->assign(pieces[i].at, static_cast<size_t>(to - pieces[i].at));
  }
}

void on_completed(void* cls, MHD_Connection* connection, void** con_cls, MHD_RequestTerminationCode code) {
  auto* table = static_cast<ConnectionTable*>(cls);
  (void)code;
  std::unique_ptr<RequestState> state(static_cast<RequestState*>(*con_cls));
  *con_cls = nullptr;
  // The answer is out: the next request head has its own deadline from now.
  if (Connection* c = connection_of(connection)) {
    std::lock_guard<std::mutex> hold(table->lock);
    c->waiting = true;
    ++c->answered;
    c->since = Clock::now();
  }
}

// The header fields of a request and where the library keeps them.
struct CollectedHead {
  HttpRequest* request;
  std::vector<std::pair<const char*, size_t>> keys, values;
};

MHD_Result collect_header(void* cls, MHD_ValueKind kind, const char* key, size_t key_size, const char* value,
                          size_t value_size) {
  (void)kind;
  auto* head = static_cast<CollectedHead*>(cls);
  head->request->headers.emplace_back(key ? std::string(key, key_size) : std::string(),
                                      value ? std::string(value, value_size) : std::string());
  head->keys.emplace_back(key, key_size);
  head->values.emplace_back(value, value_size);
  return MHD_YES;
}

// The request's method, target and header fields, each with every byte the client sent.
HttpRequest read_request(MHD_Connection* connection, const RequestState& state, const char* method,
                         const char* version, size_t buffer_size) {
  HttpRequest request;
  request.method = method ? method : "";
  request.target = state.target;
  CollectedHead head{&request, {}, {}};
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collect_header, &head);
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (!info || info->header_size > buffer_size || !method || !version) return request;
  std::vector<HeadPiece> pieces{{state.sent, state.target.size(), &request.target},
                                {version, std::strlen(version), nullptr}};
  for (size_t i = 0; i < request.headers.size(); ++i) {
    pieces.push_back({head.keys[i].first, head.keys[i].second, nullptr});
    pieces.push_back({head.values[i].first, head.values[i].second, &request.headers[i].second});
  }
  restore_cut_fields(pieces, method, info->header_size);
  return request;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char* version, const char* upload_data, size_t* upload_data_size, void** con_cls) {
  (void)url;
  (void)upload_data;
  auto* daemon = static_cast<HttpDaemon*>(cls);
  auto* state = static_cast<RequestState*>(*con_cls);
  if (!state) return MHD_NO;
  HttpRequest& request = state->request;
  if (!state->headers_seen) {
    // The head is whole: no deadline while the request is answered. It is read now, while the
    // library's buffer holds it as it was parsed.
    if (Connection* c = connection_of(connection)) {
      std::lock_guard<std::mutex> hold(daemon->connections->lock);
      c->waiting = false;
    }
    request = read_request(connection, *state, method, version, daemon->connections->limits.connection_memory);
    for (const auto& [key, value] : request.headers) {
      if (strcasecmp(key.c_str(), MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) request.has_body = true;
      if (strcasecmp(key.c_str(), MHD_HTTP_HEADER_CONTENT_LENGTH) == 0 && std::strtoull(value.c_str(), nullptr, 10) > 0)
        request.has_body = true;
    }
  }
  if (*upload_data_size != 0) request.has_body = true;
  // A request without a body is answered at the second call, once libmicrohttpd has read it
  // whole, so that the connection stays open for the next one; one with a body at once.
  if (!request.has_body && !state->headers_seen) {
    state->headers_seen = true;
    return MHD_YES;
  }
  state->headers_seen = true;
  const HttpResponse response = daemon->handler(request);
  MHD_Response* reply = MHD_create_response_from_buffer(response.body.size(), const_cast<char*>(response.body.data()),
                                                        MHD_RESPMEM_MUST_COPY);
  if (!reply) return MHD_NO;
  for (const auto& [key, value] : response.headers) MHD_add_response_header(reply, key.c_str(), value.c_str());
  // A request that carried a body is not read on: the connection closes after the answer.
  if (request.has_body) MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
  MHD_destroy_response(reply);
  return queued;
}

}  // namespace

HttpDaemon::HttpDaemon() : connections(std::make_unique<ConnectionTable>()) {}

HttpDaemon::~HttpDaemon() { http_stop(*this); }

bool http_start(HttpDaemon& daemon, int listen_fd, const HttpLimits& limits) {
  ConnectionTable& table = *daemon.connections;
  table.limits = limits;
  table.stopping = false;
  // MHD_USE_ITC lets http_stop quiesce the daemon: no connection is accepted while it stops.
  daemon.daemon = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, &on_request, &daemon,
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listen_fd),
      MHD_OPTION_THREAD_POOL_SIZE, limits.threads,
      MHD_OPTION_CONNECTION_LIMIT, limits.connections,
      MHD_OPTION_CONNECTION_TIMEOUT, limits.timeout_seconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connection_memory,
      MHD_OPTION_URI_LOG_CALLBACK, &on_uri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &on_completed, &table,
      MHD_OPTION_NOTIFY_CONNECTION, &on_connection, &table,
      MHD_OPTION_END);
  if (!daemon.daemon) return false;
  table.watchdog = std::thread(watch, std::ref(table));
  return true;
}

void http_stop(HttpDaemon& daemon) {
  if (!daemon.daemon) return;
  auto* mhd = static_cast<MHD_Daemon*>(daemon.daemon);
  ConnectionTable& table = *daemon.connections;
  MHD_quiesce_daemon(mhd);
  {
    // Idle and slow connections would otherwise hold the stop until their clients act.
    std::lock_guard<std::mutex> hold(table.lock);
    table.stopping = true;
    for (Connection* c : table.open) cut(*c);
  }
  table.wake.notify_all();
  if (table.watchdog.joinable()) table.watchdog.join();
  MHD_stop_daemon(mhd);
  daemon.daemon = nullptr;
}

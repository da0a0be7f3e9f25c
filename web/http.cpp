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

namespace {

using Clock = std::chrono::steady_clock;

// How often the watchdog looks at the deadlines: a deadline is kept within this much.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);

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
// answer gives way, else the one that has waited longest for its first request head. A
// connection whose request is being answered is never cut.
void make_room(ConnectionTable& table, const Connection* fresh) {
  Connection* idle = nullptr;
  Connection* slow = nullptr;
  for (Connection* c : table.open) {
    if (c == fresh || !c->waiting || c->cut) continue;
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
  std::string target;            // the request target as sent
  const char* sent = nullptr;    // where the library keeps the target's bytes (see raw_target)
  bool headers_seen = false;     // the access callback has been called once
};

void* on_uri(void* cls, const char* uri, MHD_Connection* connection) {
  (void)cls;
  (void)connection;
  auto state = std::make_unique<RequestState>();
  state->target = uri ? uri : "";
  state->sent = uri;
  return state.release();
}

// The request target with every byte the client sent. The library hands the target over as a
// C string, so a NUL inside it would cut it short ("/m/X/a\0/../b" read as "/m/X/a"). The
// library keeps the request line whole in the connection's buffer, the target ending one byte
// before the protocol version: the bytes between the C string's end and the version are the
// rest of the target, and a target that holds them is refused, as any control byte is.
std::string raw_target(const RequestState& state, const char* version, size_t buffer_size) {
  std::string target = state.target;
  if (!state.sent || !version) return target;
  const auto from = reinterpret_cast<uintptr_t>(state.sent) + target.size();
  const auto to = reinterpret_cast<uintptr_t>(version);
  if (to > from + 1 && to - from < buffer_size) target.append(state.sent + state.target.size(), to - from - 1);
  return target;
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

MHD_Result collect_header(void* cls, MHD_ValueKind kind, const char* key, size_t key_size, const char* value,
                          size_t value_size) {
  (void)kind;
  auto* request = static_cast<HttpRequest*>(cls);
  // With their sizes, so that a NUL inside a field stays in it for the handler to see.
  request->headers.emplace_back(key ? std::string(key, key_size) : std::string(),
                                value ? std::string(value, value_size) : std::string());
  return MHD_YES;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char* version, const char* upload_data, size_t* upload_data_size, void** con_cls) {
  (void)url;
  (void)upload_data;
  auto* daemon = static_cast<HttpDaemon*>(cls);
  auto* state = static_cast<RequestState*>(*con_cls);
  if (!state) return MHD_NO;
  if (!state->headers_seen) {
    // The head is whole: no deadline while the request is answered.
    if (Connection* c = connection_of(connection)) {
      std::lock_guard<std::mutex> hold(daemon->connections->lock);
      c->waiting = false;
    }
  }
  HttpRequest request;
  request.method = method ? method : "";
  request.target = raw_target(*state, version, daemon->connections->limits.connection_memory);
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collect_header, &request);
  for (const auto& [key, value] : request.headers) {
    if (strcasecmp(key.c_str(), MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) request.has_body = true;
    if (strcasecmp(key.c_str(), MHD_HTTP_HEADER_CONTENT_LENGTH) == 0 && std::strtoull(value.c_str(), nullptr, 10) > 0)
      request.has_body = true;
  }
  if (*upload_data_size != 0) request.has_body = true;
  // A request without a body is answered at the second call, once libmicrohttpd has read it
  // whole, so that the connection stays open for the next one; one with a body at once.
  if (!request.has_body && !state->headers_seen) {
    state->headers_seen = true;
    return MHD_YES;
  }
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

// The libmicrohttpd callbacks: the raw request target kept from the URI log callback, the
// request's header fields collected, the handler's response queued.
#include "web/http.h"

#include <microhttpd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// One request on its way through the callbacks, owned by the connection from the URI log
// callback to the completion callback.
struct RequestState {
  std::string target;  // the request target as sent
  bool headers_seen = false;  // the access callback has been called once
};

void* on_uri(void* cls, const char* uri, MHD_Connection* connection) {
  (void)cls;
  (void)connection;
  auto state = std::make_unique<RequestState>();
  state->target = uri ? uri : "";
  return state.release();
}

void on_completed(void* cls, MHD_Connection* connection, void** con_cls, MHD_RequestTerminationCode code) {
  (void)cls;
  (void)connection;
  (void)code;
  std::unique_ptr<RequestState> state(static_cast<RequestState*>(*con_cls));
  *con_cls = nullptr;
}

MHD_Result collect_header(void* cls, MHD_ValueKind kind, const char* key, const char* value) {
  (void)kind;
  auto* request = static_cast<HttpRequest*>(cls);
  request->headers.emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char* version, const char* upload_data, size_t* upload_data_size, void** con_cls) {
  (void)url;
  (void)version;
  (void)upload_data;
  auto* daemon = static_cast<HttpDaemon*>(cls);
  auto* state = static_cast<RequestState*>(*con_cls);
  if (!state) return MHD_NO;
  HttpRequest request;
  request.method = method ? method : "";
  request.target = state->target;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &request);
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

HttpDaemon::~HttpDaemon() { http_stop(*this); }

bool http_start(HttpDaemon& daemon, int listen_fd, const HttpLimits& limits) {
  daemon.daemon = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD, 0, nullptr, nullptr, &on_request, &daemon,
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listen_fd),
      MHD_OPTION_THREAD_POOL_SIZE, limits.threads,
      MHD_OPTION_CONNECTION_LIMIT, limits.connections,
      MHD_OPTION_CONNECTION_TIMEOUT, limits.timeout_seconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connection_memory,
      MHD_OPTION_URI_LOG_CALLBACK, &on_uri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &on_completed, nullptr,
      MHD_OPTION_END);
  return daemon.daemon != nullptr;
}

void http_stop(HttpDaemon& daemon) {
  if (!daemon.daemon) return;
  MHD_stop_daemon(static_cast<MHD_Daemon*>(daemon.daemon));
  daemon.daemon = nullptr;
}

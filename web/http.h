// libmicrohttpd behind a small RAII type: a daemon that serves a listening socket from a pool
// of threads and hands every request, as plain data, to one function.
#pragma once

#include <cstddef>
#include <functional>

#include "web/handlers.h"

/// The limits of the daemon.
struct HttpLimits {
  unsigned threads = 8;                   // the pool: a long text search leaves the others free
  unsigned connections = 64;              // connections open at once; more wait in the backlog
  unsigned timeout_seconds = 10;          // an idle connection (a slow drip included) is closed
  size_t connection_memory = 48 * 1024;   // the buffer of one connection: its request head must fit
};

/// A running daemon, stopped (its threads joined, its connections closed) when destroyed.
struct HttpDaemon {
  void* daemon = nullptr;  // the struct MHD_Daemon
  std::function<HttpResponse(const HttpRequest&)> handler;
  HttpDaemon() = default;
  HttpDaemon(const HttpDaemon&) = delete;
  HttpDaemon& operator=(const HttpDaemon&) = delete;
  ~HttpDaemon();
};

/// Starts |daemon| serving the listening socket |listen_fd| with |limits|, each request answered
/// by |daemon.handler|, which may run on several threads at once. Returns false when
/// libmicrohttpd cannot start.
bool http_start(HttpDaemon& daemon, int listen_fd, const HttpLimits& limits);

/// Stops accepting connections, ends those open and joins the threads.
void http_stop(HttpDaemon& daemon);

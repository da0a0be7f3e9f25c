// libmicrohttpd behind a small RAII type: a daemon that serves a listening socket from a pool
// of threads and hands every request, as plain data, to one function. Beside the library runs
// a watchdog of our own that keeps slow and idle clients from holding the server.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "web/handlers.h"

/// The limits of the daemon.
struct HttpLimits {
  unsigned threads = 8;  // the pool: a long text search leaves the others free
  // Connections open at once. Every open connection costs a descriptor and its buffer (48 KiB
  // at most), so a thousand clients at once are all served instead of waiting in the backlog.
  unsigned connections = 2048;
  // From this many open connections on, each new one makes an older one give way: the one idle
  // longest between two requests, else the one whose request head has been arriving longest.
  unsigned crowded = 1024;
  unsigned head_seconds = 10;     // a request head must arrive whole this soon after the
                                  // connection opened or its previous answer was sent; a
                                  // trickle of bytes does not renew it
  unsigned timeout_seconds = 10;  // a connection with no traffic at all for this long is closed
  size_t connection_memory = 48 * 1024;  // the buffer of one connection: its request head must fit
};

struct ConnectionTable;

/// A running daemon, stopped (its threads joined, its connections closed) when destroyed.
struct HttpDaemon {
  void* daemon = nullptr;  // the struct MHD_Daemon
  std::function<HttpResponse(const HttpRequest&)> handler;
  std::unique_ptr<ConnectionTable> connections;  // the open connections, for the watchdog
  HttpDaemon();
  HttpDaemon(const HttpDaemon&) = delete;
  HttpDaemon& operator=(const HttpDaemon&) = delete;
  ~HttpDaemon();
};

/// Starts |daemon| serving the listening socket |listen_fd| with |limits|, each request answered
/// by |daemon.handler|, which may run on several threads at once. Returns false when
/// libmicrohttpd cannot start.
bool http_start(HttpDaemon& daemon, int listen_fd, const HttpLimits& limits);

/// Stops accepting connections, cuts those open (whatever their clients do) and joins the
/// threads. A handler still running goes on to its end first.
void http_stop(HttpDaemon& daemon);

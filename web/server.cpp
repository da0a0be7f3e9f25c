// The server's main flow.
#include "web/server.h"

#include <chrono>
#include <string>
#include <thread>

#include "common/text_writer.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/serve.h"
#include "web/http.h"
#include "web/options.h"

namespace {

void write_error(const std::string& text) {
  const std::string line = "varek-web: " + text + "\n";
  host_write_all(kStderrDescriptor, line.data(), line.size());
}

// Writes |text| to standard output at once. Returns false when it cannot be written.
bool write_output(std::string_view text) {
  TextWriter out;
  writer_attach(out, kStdoutDescriptor);
  writer_put(out, text);
  return writer_flush(out);
}

// How long the end on a signal may take. The daemon cuts every connection at once; a request
// still being answered is given this long to end (a long search sees the stop flag within
// milliseconds), and after it the program ends all the same: it writes no file, so nothing is
// lost by not waiting.
constexpr auto kStopDeadline = std::chrono::milliseconds(500);

// Descriptors kept free beside the connections: the listening socket, the manuals and index
// files being read, the standard ones.
constexpr unsigned kSpareDescriptors = 64;

// The daemon's limits, with as many connections as the host lets the program hold descriptors.
HttpLimits daemon_limits() {
  HttpLimits limits;
  const unsigned available = host_raise_descriptor_limit(limits.connections + kSpareDescriptors);
  const unsigned connections = available > 2 * kSpareDescriptors ? available - kSpareDescriptors : kSpareDescriptors;
  if (connections < limits.connections) {
    limits.connections = connections;
    limits.crowded = connections / 2;
  }
  return limits;
}

bool is_loopback(std::string_view address) {
  return address == "127.0.0.1" || address == "::1" || address == "localhost";
}

}  // namespace

int run_varek_web(int argc, char** argv) {
  host_start_up();
  WebOptions options;
  const std::string error = parse_web_options(argc, argv, options);
  if (!error.empty()) {
    write_error(error + " (usage: varek-web [-l DIR] [--listen ADDR:PORT]; see varek-web --help)");
    return 1;
  }
  if (options.request != WebRequest::kServe)
    return write_output(options.request == WebRequest::kHelp ? web_help_text() : web_version_line()) ? 0 : 1;

  // Before any thread starts, so that the signals reach the wait below alone.
  host_block_termination();
  WebContext context;
  context.settings = settings_from_environment(argc > 0 ? argv[0] : "");
  if (options.manual_dir) {
    context.settings.manual_dir = options.manual_dir;
    context.settings.manual_dir_only = true;
  }
  if (!is_loopback(options.address)) context.listen_host = url_host(options.address);

  std::string reason;
  const ListenSocket socket = host_listen(options.address, options.port, reason);
  if (socket.fd < 0) {
    write_error("can't listen on " + url_host(options.address) + ":" + std::to_string(options.port) + ": " + reason);
    return 1;
  }
  context.listen_port = socket.port;
  current_catalog(context);  // read before the first request, which then answers at once

  HttpDaemon daemon;
  daemon.handler = [&context](const HttpRequest& request) { return handle_request(context, request); };
  if (!http_start(daemon, socket.fd, daemon_limits())) {
    host_close_socket(socket.fd);
    write_error("can't start the HTTP server on " + url_host(options.address) + ":" + std::to_string(socket.port));
    return 1;
  }
  const std::string shown = options.address == "localhost" ? "127.0.0.1" : url_host(options.address);
  if (!write_output("varek-web: serving http://" + shown + ":" + std::to_string(socket.port) + "/\n")) {
    write_error("can't write to standard output");
    return 1;
  }
  host_wait_termination();
  // Long searches see the flag and end; the daemon then closes every connection.
  context.stopping = true;
  std::thread([] {
    std::this_thread::sleep_for(kStopDeadline);
    host_exit_now(0);
  }).detach();
  http_stop(daemon);
  // Every answer has ended: nothing is left to write or to keep, so the process ends here,
  // without tearing the manuals' catalog and its reading thread down.
  host_exit_now(0);
}

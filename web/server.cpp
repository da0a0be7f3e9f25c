// The server's main flow.
#include "web/server.h"

#include <string>

#include "common/text_writer.h"
#include "platform/platform.h"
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

bool is_loopback(std::string_view address) {
  return address == "127.0.0.1" || address == "::1" || address == "localhost";
}

}  // namespace

int run_varek_web(int argc, char** argv) {
  host_start_up();
  WebOptions options;
  const std::string error = parse_web_options(argc, argv, options);
  if (!error.empty()) {
    write_error(error + " (usage: varek-web [-l<mandir>] [--listen ADDR:PORT]; see varek-web --help)");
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
  current_catalog(context);  // read before the first request, which then answers at once

  HttpDaemon daemon;
  daemon.handler = [&context](const HttpRequest& request) { return handle_request(context, request); };
  if (!http_start(daemon, socket.fd, HttpLimits{})) {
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
  http_stop(daemon);
  return 0;
}

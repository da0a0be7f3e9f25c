// The server's main flow: read what the client sent, take it apart into frames, answer them,
// write the answers, and end at exit or at the end of the input.
#include "lsp/run.h"

#include <string>
#include <vector>

#include "common/text_writer.h"
#include "lsp/framing.h"
#include "lsp/options.h"
#include "lsp/server.h"
#include "platform/platform.h"

namespace {

// Bytes asked of standard input at once.
constexpr size_t kReadChunk = 64 * 1024;

void write_error(const std::string& text) {
  const std::string line = "varek-lsp: " + text + "\n";
  host_write_all(kStderrDescriptor, line.data(), line.size());
}

bool write_output(std::string_view text) {
  TextWriter out;
  writer_attach(out, kStdoutDescriptor);
  writer_put(out, text);
  return writer_flush(out);
}

// Serves the client until exit or the end of the input. Returns the exit status.
int serve(LspServer& server) {
  FrameReader reader;
  std::string chunk(kReadChunk, '\0');
  while (true) {
    const long n = host_read(kStdinDescriptor, chunk.data(), chunk.size());
    if (n < 0) {
      write_error("can't read standard input");
      return 1;
    }
    if (n == 0) {
      const std::string problem = frame_end_problem(reader);
      if (!problem.empty()) {
        write_error(problem);
        return 1;
      }
      // The client went away: a clean end only after shutdown.
      return server.lifecycle == Lifecycle::kShutDown ? 0 : 1;
    }
    frame_feed(reader, std::string_view(chunk.data(), static_cast<size_t>(n)));
    std::vector<Frame> frames;
    Frame frame;
    while (frame_next(reader, frame)) frames.push_back(std::move(frame));
    if (frames.empty()) continue;
    std::string out;
    for (const std::string& body : handle_frames(server, frames)) out += frame_encode(body);
    for (const std::string& note : server.notes) write_error(note);
    server.notes.clear();
    if (!out.empty() && !host_write_all(kStdoutDescriptor, out.data(), out.size())) {
      write_error("can't write to standard output");
      return 1;
    }
    if (server.exit) return server.exit_status;
    after_answers_sent(server);
  }
}

}  // namespace

int run_varek_lsp(int argc, char** argv) {
  host_start_up();
  // A client that went away makes a write fail, which ends the run with a message.
  host_end_on_broken_pipe(false);
  LspOptions options;
  const std::string error = parse_lsp_options(argc, argv, options);
  if (!error.empty()) {
    write_error(error + " (usage: varek-lsp [-l DIR]; see varek-lsp --help)");
    return 1;
  }
  if (options.request != LspRequest::kServe)
    return write_output(options.request == LspRequest::kHelp ? lsp_help_text() : lsp_version_line()) ? 0 : 1;
  LspServer server;
  manuals_start(server.manuals, argc > 0 ? argv[0] : "");
  if (options.manual_dir) manuals_set_directory(server.manuals, *options.manual_dir);
  return serve(server);
}

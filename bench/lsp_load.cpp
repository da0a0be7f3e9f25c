// lsp_load: starts varek-lsp on a pipe as an editor does, times how soon it answers
// initialize, then opens a C file that calls the given names and asks for hover, completion
// and signature help on them in turn, one request at a time, and reports the latencies and
// the server's peak memory.
//
//   lsp_load [-n REQUESTS] -f NAMES -C DIR -- VAREK_LSP [ARG...]
//
// The server runs in DIR with its arguments. NAMES is a file of names, one a line; the C file
// holds for each a call "NAME(h, 1);" and a line with the name's first letters, and each round
// asks, for the next name, a hover on it, the completion of its first letters and the signature
// help after its first comma. Initialize time: from the server's start to its answer of
// initialize. Ready time: from then to the answer of the first hover, which waits for the
// manuals to be read. The result is one line on standard output:
//   initialize=SECONDS ready=SECONDS hover_p95=SECONDS completion_p95=SECONDS
//   signature_p95=SECONDS requests=N errors=N signatures=N maxrss_kb=KB
// where errors counts the answers without a hover or a completion item, signatures the
// answers with a signature (an entry without a synopsis has none), and
// maxrss_kb is the server's peak resident set after shutdown and exit. A development tool on
// POSIX; it calls the host directly.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The most the tool waits for one answer, so that a fault ends it.
constexpr int kTimeoutMs = 30000;
// Letters of a name that its completion is asked for.
constexpr size_t kPrefixLetters = 5;

struct Server {
  pid_t pid = -1;
  int to = -1;    // its standard input
  int from = -1;  // its standard output
  std::string buffer;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "lsp_load: %s\n", what.c_str());
  std::exit(1);
}

// |text| as a JSON string.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

void send(Server& s, const std::string& body) {
  const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  size_t at = 0;
  while (at < frame.size()) {
    const ssize_t n = write(s.to, frame.data() + at, frame.size() - at);
    if (n <= 0) die("the server does not read its input");
    at += static_cast<size_t>(n);
  }
}

// The next message body from the server.
std::string receive(Server& s) {
  for (;;) {
    const size_t end = s.buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      const size_t field = s.buffer.find("Content-Length:");
      if (field == std::string::npos || field > end) die("an answer without Content-Length");
      const size_t length = std::strtoul(s.buffer.c_str() + field + 15, nullptr, 10);
      if (s.buffer.size() >= end + 4 + length) {
        std::string body = s.buffer.substr(end + 4, length);
        s.buffer.erase(0, end + 4 + length);
        return body;
      }
    }
    pollfd p{s.from, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) die("no answer in time");
    char chunk[65536];
    const ssize_t n = read(s.from, chunk, sizeof chunk);
    if (n <= 0) die("the server ended its output");
    s.buffer.append(chunk, static_cast<size_t>(n));
  }
}

// The answer to request |id|: the next body that names it.
std::string answer(Server& s, int id) {
  const std::string tag = "\"id\":" + std::to_string(id) + ",";
  for (;;) {
    std::string body = receive(s);
    if (body.find(tag) != std::string::npos) return body;
  }
}

std::string position_request(int id, const char* method, size_t line, size_t character) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
         "\",\"params\":{\"textDocument\":{\"uri\":\"file:///bench.c\"},\"position\":{\"line\":" +
         std::to_string(line) + ",\"character\":" + std::to_string(character) + "}}}";
}

double p95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * 0.95))];
}

}  // namespace

int main(int argc, char** argv) {
  int requests = 100;
  const char* names_file = nullptr;
  const char* dir = nullptr;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!std::strcmp(argv[i], "-n") && i + 1 < argc) requests = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-f") && i + 1 < argc) names_file = argv[++i];
    else if (!std::strcmp(argv[i], "-C") && i + 1 < argc) dir = argv[++i];
    else die("usage: lsp_load [-n REQUESTS] -f NAMES -C DIR -- VAREK_LSP [ARG...]");
  }
  if (!names_file || !dir || i + 1 >= argc) die("usage: lsp_load [-n REQUESTS] -f NAMES -C DIR -- VAREK_LSP [ARG...]");
  std::vector<std::string> names;
  std::ifstream in(names_file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  if (names.empty()) die("no names in " + std::string(names_file));

  int to_server[2], from_server[2];
  if (pipe(to_server) != 0 || pipe(from_server) != 0) die("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_server[1]);
  posix_spawn_file_actions_addclose(&actions, from_server[0]);
  if (chdir(dir) != 0) die(std::string("can't enter ") + dir);
  signal(SIGPIPE, SIG_IGN);
  Server s;
  const Clock::time_point start = Clock::now();
  if (posix_spawn(&s.pid, argv[i + 1], &actions, nullptr, argv + i + 1, environ) != 0)
    die(std::string("can't start ") + argv[i + 1]);
  close(to_server[0]);
  close(from_server[1]);
  s.to = to_server[1];
  s.from = from_server[0];

  // Markdown accepted, no completionItem/resolve: as Neovim 0.7 asks, so that each completion
  // item carries its synopsis, read from the manual.
  send(s, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"textDocument":)"
          R"({"hover":{"contentFormat":["markdown","plaintext"]},)"
          R"("completion":{"completionItem":{"documentationFormat":["markdown","plaintext"]}}}}}})");
  answer(s, 1);
  const double initialize = seconds_since(start);
  send(s, R"({"jsonrpc":"2.0","method":"initialized","params":{}})");

  // Line 2k: "    NAME(h, 1);", line 2k + 1: "    NAMEP" (its first letters).
  std::string text;
  for (const std::string& n : names) text += "    " + n + "(h, 1);\n    " + n.substr(0, kPrefixLetters) + "\n";
  send(s, R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///bench.c",)"
          R"("languageId":"c","version":1,"text":)" + quoted(text) + "}}}");

  int id = 2;
  const Clock::time_point ready_start = Clock::now();
  send(s, position_request(id, "textDocument/hover", 0, 5));
  answer(s, id++);
  const double ready = seconds_since(ready_start);

  std::vector<double> hover, completion, signature;
  int errors = 0;
  int signatures = 0;
  for (int r = 0; r < requests; ++r) {
    const size_t k = static_cast<size_t>(r) % names.size();
    const std::string& n = names[k];
    Clock::time_point t = Clock::now();
    send(s, position_request(id, "textDocument/hover", 2 * k, 5));
    std::string body = answer(s, id++);
    hover.push_back(seconds_since(t));
    errors += body.find("\"contents\"") == std::string::npos;

    t = Clock::now();
    send(s, position_request(id, "textDocument/completion", 2 * k + 1, 4 + std::min(n.size(), kPrefixLetters)));
    body = answer(s, id++);
    completion.push_back(seconds_since(t));
    errors += body.find("\"label\"") == std::string::npos;

    t = Clock::now();
    send(s, position_request(id, "textDocument/signatureHelp", 2 * k, 4 + n.size() + 4));
    body = answer(s, id++);
    signature.push_back(seconds_since(t));
    signatures += body.find("\"signatures\"") != std::string::npos;
  }
  send(s, "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"shutdown\"}");
  answer(s, id);
  send(s, R"({"jsonrpc":"2.0","method":"exit"})");
  int status = 0;
  rusage usage{};
  if (wait4(s.pid, &status, 0, &usage) != s.pid) die("lost the server");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the server did not end with status 0");
  std::printf("initialize=%.6f ready=%.6f hover_p95=%.6f completion_p95=%.6f signature_p95=%.6f requests=%d errors=%d "
              "signatures=%d maxrss_kb=%ld\n",
              initialize, ready, p95(hover), p95(completion), p95(signature), requests * 3, errors, signatures,
              usage.ru_maxrss);
  return 0;
}

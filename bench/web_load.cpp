// web_load: starts varek-web, times how soon it answers, then sends requests from several
// clients at once over the loopback and reports the latencies and the server's peak memory.
//
//   web_load [-c CLIENTS] [-n REQUESTS] [-w WARMUPS] -C DIR -- VAREK_WEB [ARG...] ::: PATH...
//
// The server runs in DIR with its arguments and --listen 127.0.0.1:0. Ready time: from its start
// to the first answer of GET / (its ready line read on the way). Then each of CLIENTS clients
// sends WARMUPS untimed and REQUESTS timed requests on a keep-alive connection of its own,
// taking the PATHs in turn (client k starting at the k-th), and each answer is read whole (by
// its Content-Length). The result is one line on standard output:
//   ready=SECONDS median=SECONDS p95=SECONDS max=SECONDS requests=N errors=N maxrss_kb=KB
// where errors counts the answers that were not 200, and maxrss_kb is the server's peak
// resident set (VmHWM) before it is ended with SIGTERM. Only 127.0.0.1 is ever contacted. A
// development tool on POSIX; it calls the host directly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The most the tool waits for the server to start or to answer, so that a fault ends it.
constexpr int kTimeoutMs = 30000;

struct Settings {
  int clients = 8;
  int requests = 50;
  int warmups = 2;
  const char* dir = nullptr;
  std::vector<std::string> server;  // the server's command line
  std::vector<std::string> paths;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int connect_loopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Sends one GET of |path| on |fd| and reads its answer whole. Returns the status, or 0 when
// the connection failed.
int request(int fd, int port, const std::string& path, std::string& buffer) {
  const std::string text = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return 0;
  buffer.clear();
  size_t head_end = std::string::npos;
  size_t length = 0;
  char chunk[65536];
  for (;;) {
    if (head_end != std::string::npos && buffer.size() >= head_end + 4 + length) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) return 0;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return 0;
    buffer.append(chunk, static_cast<size_t>(n));
    if (head_end == std::string::npos && (head_end = buffer.find("\r\n\r\n")) != std::string::npos) {
      const size_t at = buffer.find("Content-Length: ");
      if (at == std::string::npos || at > head_end) return 0;
      length = std::strtoull(buffer.c_str() + at + 16, nullptr, 10);
    }
  }
  const int status = std::atoi(buffer.c_str() + 9);
  buffer.erase(0, head_end + 4 + length);
  return status;
}

// The server's peak resident set in kilobytes, from /proc.
long peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: web_load [-c CLIENTS] [-n REQUESTS] [-w WARMUPS] -C DIR -- VAREK_WEB [ARG...] ::: PATH...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (i + 1 >= argc) return usage();
    if (!std::strcmp(argv[i], "-c")) s.clients = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-n")) s.requests = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-w")) s.warmups = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-C")) s.dir = argv[++i];
    else return usage();
  }
  bool in_paths = false;
  for (++i; i < argc; ++i) {
    if (!std::strcmp(argv[i], ":::")) in_paths = true;
    else (in_paths ? s.paths : s.server).push_back(argv[i]);
  }
  if (!s.dir || s.server.empty() || s.paths.empty() || s.clients < 1 || s.requests < 1) return usage();
  s.server.push_back("--listen");
  s.server.push_back("127.0.0.1:0");

  int out[2];
  if (pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (std::string& a : s.server) args.push_back(a.data());
  args.push_back(nullptr);
  if (chdir(s.dir) != 0) {
    std::perror(s.dir);
    return 1;
  }
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::perror(args[0]);
    return 1;
  }
  close(out[1]);
  std::string line;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (poll(&p, 1, kTimeoutMs) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const size_t colon = line.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  std::string buffer;
  int fd = port > 0 ? connect_loopback(port) : -1;
  const int first = fd >= 0 ? request(fd, port, "/", buffer) : 0;
  const double ready = seconds_since(start);
  if (fd >= 0) close(fd);
  if (first != 200) {
    std::fprintf(stderr, "web_load: the server did not answer (%s)\n", line.c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }

  std::vector<std::vector<double>> times(static_cast<size_t>(s.clients));
  std::atomic<int> errors{0};
  std::vector<std::thread> clients;
  for (int k = 0; k < s.clients; ++k)
    clients.emplace_back([&, k] {
      std::string data;
      int conn = connect_loopback(port);
      for (int r = 0; r < s.warmups + s.requests; ++r) {
        const std::string& path = s.paths[static_cast<size_t>(k + r) % s.paths.size()];
        const auto begin = Clock::now();
        const int status = conn >= 0 ? request(conn, port, path, data) : 0;
        const double took = seconds_since(begin);
        if (status == 0) {  // the connection went: a new one for the next request
          if (conn >= 0) close(conn);
          conn = connect_loopback(port);
        }
        if (r < s.warmups) continue;
        if (status != 200) ++errors;
        times[static_cast<size_t>(k)].push_back(took);
      }
      if (conn >= 0) close(conn);
    });
  for (auto& t : clients) t.join();
  const long rss = peak_kb(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);

  std::vector<double> all;
  for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
  std::sort(all.begin(), all.end());
  auto at = [&all](double q) { return all[std::min(all.size() - 1, static_cast<size_t>(q * static_cast<double>(all.size())))]; };
  std::printf("ready=%.6f median=%.6f p95=%.6f max=%.6f requests=%zu errors=%d maxrss_kb=%ld\n", ready, at(0.5),
              at(0.95), all.back(), all.size(), errors.load(), rss);
  return 0;
}

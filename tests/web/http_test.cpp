// varek-web over the loopback: the program started as a user starts it, requests sent as bytes
// on a socket to 127.0.0.1 alone, every status, header and limit checked on the wire, many
// clients at once, slow clients, a rebuild of an index while serving, and the end on a signal.
//
// Usage: web_http_tests VAREK_WEB MKMDF SAMPLE_SCRIPT (CTest passes them).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/test_util.h"

extern char** environ;

namespace {

std::string g_varek_web;
std::string g_mkmdf;
std::string g_make_sample;

using Clock = std::chrono::steady_clock;

// The most a test waits for one answer, so that a fault ends it instead of hanging it.
constexpr int kReplyTimeoutMs = 5000;

// Runs |argv| with standard output and error to pipes; returns the pid.
pid_t spawn(const std::vector<std::string>& args, int& out_fd, int& err_fd) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  out_fd = out[0];
  err_fd = err[0];
  return pid;
}

// Reads |fd| up to its end or |timeout_ms|.
std::string read_all(int fd, int timeout_ms = kReplyTimeoutMs) {
  std::string data;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[65536];
  for (;;) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

// Reads one line from |fd| (without its '\n').
std::string read_line(int fd) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, kReplyTimeoutMs) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// The exit status of |pid| once it ends, -1 when it does not within |timeout_ms|.
int wait_exit(pid_t pid, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// A run of a program to its end: status and output.
struct Ran {
  int status = -1;
  std::string out, err;
};

Ran run(const std::vector<std::string>& args) {
  int out = -1, err = -1;
  pid_t pid = spawn(args, out, err);
  Ran r;
  r.out = read_all(out);
  r.err = read_all(err, 100);
  close(out);
  close(err);
  r.status = wait_exit(pid, kReplyTimeoutMs);
  if (r.status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return r;
}

// A connection to 127.0.0.1:|port|, or -1.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// An answer taken apart.
struct Reply {
  int status = 0;
  std::string head;  // the status line and header fields
  std::string body;
  bool has(std::string_view field) const { return head.find(std::string("\r\n") + std::string(field)) != std::string::npos; }
};

Reply parse(const std::string& raw) {
  Reply r;
  const size_t end = raw.find("\r\n\r\n");
  r.head = raw.substr(0, end);
  if (end != std::string::npos) r.body = raw.substr(end + 4);
  if (raw.rfind("HTTP/1.", 0) == 0 && raw.size() > 12) r.status = std::atoi(raw.c_str() + 9);
  return r;
}

// Sends |bytes| as they are and reads the answer up to the server's close.
Reply send_request(int port, const std::string& bytes) {
  int fd = connect_to(port);
  if (fd < 0) return {};
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  Reply r = parse(read_all(fd));
  close(fd);
  return r;
}

// Sends |bytes| and returns all that comes back up to the server's close.
std::string read_all_of(int port, const std::string& bytes) {
  int fd = connect_to(port);
  if (fd < 0) return "";
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string data = read_all(fd);
  close(fd);
  return data;
}

Reply get(int port, const std::string& target, const std::string& extra = "", const std::string& method = "GET") {
  return send_request(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nConnection: close\r\n" + extra + "\r\n");
}

// varek-web serving the sample manuals of a directory of its own.
struct Served {
  ScopedTempDir dir;
  pid_t pid = -1;
  int port = 0;
  int out = -1, err = -1;
  std::string first_line;
  Served() {
    EXPECT_EQ(run({"/bin/sh", g_make_sample, dir.path, g_mkmdf}).status, 0);
    pid = spawn({g_varek_web, "-l" + dir.path, "--listen", "127.0.0.1:0"}, out, err);
    first_line = read_line(out);
    const size_t colon = first_line.rfind(':');
    if (colon != std::string::npos) port = std::atoi(first_line.c_str() + colon + 1);
  }
  ~Served() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(out);
    close(err);
  }
  // Sends |sig| and returns the exit status and how long the end took.
  int stop(int sig, double& seconds) {
    const auto start = Clock::now();
    kill(pid, sig);
    const int status = wait_exit(pid, 3000);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status >= 0) pid = -1;
    return status;
  }
};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Whether the server has ended the connection |fd|: its end of the stream, or a reset, is there
// to read. Whatever else came is read and dropped.
bool ended_by_server(int fd) {
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// Sends a request without "Connection: close" on the open connection |fd| and reads the head of
// its answer. Returns the status, 0 when none came.
int ask_on(int fd, const std::string& target) {
  const std::string request = "HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
  std::string head;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (!head.ends_with("\r\n\r\n") && poll(&p, 1, kReplyTimeoutMs) > 0 && recv(fd, &c, 1, 0) == 1) head += c;
  return parse(head).status;
}

// Lets this process hold |wanted| descriptors. Returns false when the host does not allow it.
bool allow_descriptors(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// The |q|-quantile of |values| (sorted on the way).
double quantile(std::vector<double>& values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())))];
}

}  // namespace

TEST(Http, StartsAndPrintsItsAddress) {
  Served s;
  ASSERT_GT(s.port, 0) << s.first_line;
  EXPECT_EQ(s.first_line, "varek-web: serving http://127.0.0.1:" + std::to_string(s.port) + "/");
  const Reply home = get(s.port, "/");
  EXPECT_EQ(home.status, 200);
  EXPECT_TRUE(contains(home.body, "<td class=\"name\"><a href=\"/m/TARVIC/\">TARVIC</a></td>"));
  double seconds = 0;
  EXPECT_EQ(s.stop(SIGTERM, seconds), 0);
  EXPECT_LT(seconds, 1.0);
}

TEST(Http, CommandLine) {
  const Ran help = run({g_varek_web, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: varek-web [-l DIR] [--listen ADDR:PORT]\n"));
  const Ran version = run({g_varek_web, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("varek-web "));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--listen"}, {"--listen", "127.0.0.1"}, {"--listen", "127.0.0.1:99999"}, {"-l"}, {"word"}}) {
    std::vector<std::string> argv{g_varek_web};
    argv.insert(argv.end(), args.begin(), args.end());
    const Ran r = run(argv);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("varek-web: ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
  }
  const Ran bad_address = run({g_varek_web, "--listen", "no.such.host:0"});
  EXPECT_EQ(bad_address.status, 1);
  EXPECT_EQ(bad_address.err, "varek-web: can't listen on no.such.host:0: not a numeric IP address\n");
}

// --listen [::1]:0 serves the IPv6 loopback, named in brackets (skipped where the host has none).
TEST(Http, ListensOnTheIpv6Loopback) {
  ScopedTempDir dir;
  ASSERT_EQ(run({"/bin/sh", g_make_sample, dir.path, g_mkmdf}).status, 0);
  int out = -1, err = -1;
  const pid_t pid = spawn({g_varek_web, "-l" + dir.path, "--listen", "[::1]:0"}, out, err);
  const std::string line = read_line(out);
  const size_t colon = line.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  std::string reply;
  if (line.starts_with("varek-web: serving http://[::1]:")) {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    a.sin6_addr = in6addr_loopback;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string request = "GET /n/strcpy HTTP/1.1\r\nHost: [::1]:" + std::to_string(port) +
                                  "\r\nConnection: close\r\n\r\n";
      send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      reply = read_all(fd);
    }
    close(fd);
  }
  kill(pid, SIGTERM);
  const int status = wait_exit(pid, 3000);
  close(out);
  close(err);
  if (!line.starts_with("varek-web: serving")) GTEST_SKIP() << "no IPv6 loopback here: " << line;
  EXPECT_EQ(line, "varek-web: serving http://[::1]:" + std::to_string(port) + "/");
  EXPECT_EQ(parse(reply).status, 200);
  EXPECT_TRUE(contains(reply, "<h1 class=\"names\">strcpy strncpy</h1>"));
  EXPECT_EQ(status, 0);
}

TEST(Http, PortInUse) {
  Served s;
  ASSERT_GT(s.port, 0);
  const Ran second = run({g_varek_web, "--listen", "127.0.0.1:" + std::to_string(s.port)});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "varek-web: can't listen on 127.0.0.1:" + std::to_string(s.port) + ": Address already in use\n");
  EXPECT_EQ(get(s.port, "/").status, 200);
}

TEST(Http, StatusesHeadersAndLimits) {
  Served s;
  ASSERT_GT(s.port, 0);
  const int p = s.port;
  // Each request closes its connection, so that its answer ends where the connection does.
  const std::string host = "Host: 127.0.0.1\r\nConnection: close\r\n";
  // The answers that libmicrohttpd makes itself, without our header fields (docs/security.md
  // lists them): a head too large for its buffer, a protocol version it does not speak.
  const std::vector<std::string> library_answers{"X-Big: " + std::string(1024 * 1024, 'b'), "HTTP/2.0"};
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET /search?q=str HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET /api/search?q=str&in=text HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET /m/TARVIC/strcpy HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET /n/strcpy HTTP/1.1\r\nHost: localhost:" + std::to_string(p) + "\r\nConnection: close\r\n\r\n", 200},
      {"GET /n/strcpy HTTP/1.1\r\nHost: [::1]\r\nConnection: close\r\n\r\n", 200},
      {"GET /static/app.js HTTP/1.1\r\n" + host + "\r\n", 200},
      {"HEAD / HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 403},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1.nip.example\r\nConnection: close\r\n\r\n", 403},
      // Host names this server alone: its port or none, one Host field, no NUL cutting it short.
      {"GET /n/strcpy HTTP/1.1\r\nHost: localhost:" + std::to_string(p == 1 ? 2 : 1) + "\r\nConnection: close\r\n\r\n", 403},
      {"GET / HTTP/1.1\r\nHost: localhost:80@evil.example\r\nConnection: close\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:1:evil.example\r\nConnection: close\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nHost: localhost\r\nConnection: close\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: localhost" + std::string(1, '\0') + ".evil.example\r\nConnection: close\r\n\r\n", 400},
      {"GET /m/TARVIC/strcpy" + std::string(1, '\0') + "/../x HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET /n/strcpy" + std::string(1, '\0') + "?q=a HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET / HTTP/1.0\r\n\r\n", 403},
      {"POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", 405},
      {"PUT /x HTTP/1.1\r\n" + host + "\r\n", 405},
      {"OPTIONS * HTTP/1.1\r\n" + host + "\r\n", 405},
      {"GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 413},
      {"GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 413},
      {"GET /search?q=" + std::string(300, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414},
      {"GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(33 * 1024, 'b') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(1024 * 1024, 'b') + "\r\n\r\n", 431},
      {"GET / HTTP/2.0\r\n" + host + "\r\n", 505},
      {"GET /n/%FF HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET /n/\xE6\x96\x87 HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET /m/TARVIC/..%2F..%2Fetc%2Fpasswd HTTP/1.1\r\n" + host + "\r\n", 404},
      {"GET /m/../TARVIC.MAN HTTP/1.1\r\n" + host + "\r\n", 404},
      {"GET /TARVIC.MAN HTTP/1.1\r\n" + host + "\r\n", 404},
      {"GET /n/a%00b HTTP/1.1\r\n" + host + "\r\n", 404},
      {"GET /m/NOPE/strcpy HTTP/1.1\r\n" + host + "\r\n", 404},
  };
  for (const auto& c : cases) {
    const Reply r = send_request(p, c.request);
    const std::string shown = c.request.substr(0, 60);
    EXPECT_EQ(r.status, c.status) << shown;
    if (r.status == 0) continue;
    if (std::any_of(library_answers.begin(), library_answers.end(),
                    [&c](const std::string& part) { return contains(c.request, part); }))
      continue;
    // Every answer, errors included, carries the policy and no CORS header.
    EXPECT_TRUE(r.has("Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
                      "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'self'; "
                      "frame-ancestors 'none'\r\n"))
        << shown << "\n" << r.head;
    EXPECT_TRUE(r.has("X-Content-Type-Options: nosniff")) << shown;
    EXPECT_TRUE(r.has("Referrer-Policy: no-referrer")) << shown;
    EXPECT_FALSE(contains(r.head, "Access-Control-Allow")) << shown;
  }
  const Reply head = send_request(p, "HEAD /n/strcpy HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  const Reply post = send_request(p, "DELETE / HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_TRUE(post.has("Allow: GET, HEAD"));
  // The server still answers after all of that.
  EXPECT_EQ(get(p, "/n/strcpy").status, 200);
}

// Two requests on one connection: the first answer keeps it open for the second.
TEST(Http, KeepsTheConnectionOpen) {
  Served s;
  ASSERT_GT(s.port, 0);
  const std::string one = "GET /static/style.css HTTP/1.1\r\nHost: localhost\r\n\r\n";
  const std::string two = "GET /n/strcpy HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  const std::string both = read_all_of(s.port, one + two);
  EXPECT_EQ(both.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(both.find("HTTP/1.1 200", 12), std::string::npos);
  EXPECT_TRUE(contains(both, "<h1 class=\"names\">strcpy strncpy</h1>"));
}

TEST(Http, SlowClientsDoNotStarveOthers) {
  Served s;
  ASSERT_GT(s.port, 0);
  std::vector<int> slow;
  for (int i = 0; i < 40; ++i) {
    int fd = connect_to(s.port);
    ASSERT_GE(fd, 0);
    const std::string part = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  for (int round = 0; round < 5; ++round) {
    for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL);
    const auto start = Clock::now();
    EXPECT_EQ(get(s.port, "/api/search?q=str").status, 200);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
  }
  for (int fd : slow) close(fd);
}

// 300 clients trickle their request heads, a byte each second (each byte would renew an idle
// timeout), and 64 keep-alive clients ask now and then: a normal client is answered within a
// second all along, and each trickled head is cut at its deadline, 10 s after its connection
// opened, neither much sooner nor later.
TEST(Http, TrickledHeadsEndAtTheirDeadline) {
  constexpr int kTricklers = 300;
  constexpr int kKeepAlive = 64;
  ASSERT_TRUE(allow_descriptors(1024)) << "too few descriptors for the clients";
  Served s;
  ASSERT_GT(s.port, 0);
  struct Trickler {
    int fd;
    Clock::time_point opened;
    double ended_after = -1;  // seconds from its opening to the server's end of it
  };
  std::vector<Trickler> tricklers;
  const std::string part = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  for (int i = 0; i < kTricklers; ++i) {
    const int fd = connect_to(s.port);
    ASSERT_GE(fd, 0);
    send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    tricklers.push_back({fd, Clock::now()});
  }
  std::vector<int> keep;
  for (int i = 0; i < kKeepAlive; ++i) {
    keep.push_back(connect_to(s.port));
    EXPECT_EQ(ask_on(keep.back(), "/static/style.css"), 200);
  }
  const auto start = Clock::now();
  double worst = 0;
  int asked = 0, answered = 0, kept = 0;
  for (int tick = 0; seconds_since(start) < 12.5; ++tick) {
    for (Trickler& t : tricklers)
      if (t.ended_after < 0) {
        if (ended_by_server(t.fd)) t.ended_after = seconds_since(t.opened);
        else send(t.fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    if (tick % 8 == 0)
      for (int fd : keep) kept += ask_on(fd, "/n/strcpy") == 200;
    const auto asked_at = Clock::now();
    ++asked;
    answered += get(s.port, "/api/search?q=str").status == 200;
    worst = std::max(worst, seconds_since(asked_at));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(answered, asked);
  EXPECT_LT(worst, 1.0);
  EXPECT_EQ(kept, kKeepAlive * ((asked + 7) / 8));
  double first = 1e9, last = 0;
  for (const Trickler& t : tricklers) {
    EXPECT_GE(t.ended_after, 0) << "a trickled head was never cut";
    first = std::min(first, t.ended_after);
    last = std::max(last, t.ended_after);
    close(t.fd);
  }
  EXPECT_GE(first, 9.5);
  EXPECT_LE(last, 11.5);
  for (int fd : keep) close(fd);
  std::printf("trickled heads cut after %.2f-%.2f s; slowest other answer %.3f s\n", first, last, worst);
}

// More keep-alive connections than the server holds, each idle after one answer: every new one
// is answered, the ones idle longest giving way to them.
TEST(Http, IdleConnectionsGiveWay) {
  constexpr int kClients = 2200;  // beyond the 2048 connections the server holds at most
  if (!allow_descriptors(kClients + 64)) GTEST_SKIP() << "too few descriptors for the clients";
  Served s;
  ASSERT_GT(s.port, 0);
  std::vector<int> idle;
  int answered = 0;
  for (int i = 0; i < kClients; ++i) {
    idle.push_back(connect_to(s.port));
    answered += idle.back() >= 0 && ask_on(idle.back(), "/static/style.css") == 200;
  }
  EXPECT_EQ(answered, kClients);
  const auto asked_at = Clock::now();
  EXPECT_EQ(get(s.port, "/api/search?q=str").status, 200);
  EXPECT_LT(seconds_since(asked_at), 1.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int ended = 0;
  for (int fd : idle) ended += ended_by_server(fd);
  EXPECT_TRUE(ended_by_server(idle.front()));
  EXPECT_FALSE(ended_by_server(idle.back()));
  EXPECT_GE(ended, kClients - 2048);
  for (int fd : idle) close(fd);
  std::printf("%d of %d idle connections gave way\n", ended, kClients);
}

// The 95th percentile of a thousand names searches at once stays far from the second of a
// connection attempt sent again when the listen queue is full. The test asserts half a second,
// which a full queue cannot give and a loaded two-core machine or the sanitizers still keep;
// the figure on a quiet machine (under 100 ms) is measured in docs/security.md.
constexpr double kThousandClientsP95 = 0.5;

// A thousand clients connect at once, each asking for a names search: none waits for a
// connection attempt to be sent again (a second).
TEST(Http, ThousandClientsAtOnce) {
  constexpr int kClients = 1000;
  ASSERT_TRUE(allow_descriptors(kClients + 64)) << "too few descriptors for the clients";
  Served s;
  ASSERT_GT(s.port, 0);
  EXPECT_EQ(get(s.port, "/api/search?q=str").status, 200);
  // One thread per client, all let go at once; each times its own connection, request and
  // answer.
  struct Client {
    std::string reply;
    double seconds = 1e9;
  };
  std::vector<Client> clients(kClients);
  std::atomic<bool> started{false};
  std::vector<std::thread> threads;
  for (Client& c : clients)
    threads.emplace_back([&, port = s.port] {
      started.wait(false);
      const auto began = Clock::now();
      c.reply = read_all_of(port, "GET /api/search?q=str HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
      c.seconds = seconds_since(began);
    });
  started = true;
  started.notify_all();
  for (auto& t : threads) t.join();
  std::vector<double> seconds;
  int good = 0;
  for (const Client& c : clients) {
    good += parse(c.reply).status == 200 && contains(c.reply, "\"results\":[{");
    seconds.push_back(c.seconds);
  }
  EXPECT_EQ(good, kClients);
  const double p95 = quantile(seconds, 0.95);
  const double slowest = seconds.back();
  EXPECT_LE(p95, kThousandClientsP95);
  EXPECT_LT(slowest, 1.0);
  std::printf("%d clients at once: p95 %.3f s, slowest %.3f s\n", kClients, p95, slowest);
}

TEST(Http, ConcurrentClients) {
  Served s;
  ASSERT_GT(s.port, 0);
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&s, &good, c] {
      for (int i = 0; i < 40; ++i) {
        const Reply r = (i + c) % 3 == 0   ? get(s.port, "/n/strcpy")
                        : (i + c) % 3 == 1 ? get(s.port, "/api/search?q=mem")
                                           : get(s.port, "/api/search?q=%E6%96%87%E5%AD%97&in=text");
        if (r.status == 200 && (contains(r.body, "strcpy") || contains(r.body, "memcpy") || contains(r.body, "\"results\":[{")))
          ++good;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(good, 8 * 40);
}

// mkmdf rebuilds the index (writing a new file and renaming it over the old) while clients ask:
// every answer is whole, and the first request after the rebuild finds the new entry.
TEST(Http, RebuildWhileServing) {
  Served s;
  ASSERT_GT(s.port, 0);
  EXPECT_EQ(get(s.port, "/n/zzznew").status, 404);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < 2000 && !done; ++i) {
        const Reply r = get(s.port, "/n/strcpy");
        ++answered;
        if (r.status != 200 || !contains(r.body, "</html>\n") || !contains(r.body, "strcpy, strncpy")) ++bad;
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string manual = read_file(s.dir.path + "TARVIC.MAN");
  // A new entry at the end, in the manual's own bytes: 【名前】, its name line, 【解説】, its text.
  // Written beside and renamed, so that the clients never read a manual cut short.
  write_file(s.dir.path + "TARVIC.MAN.new",
             manual + "\x81\x79\x96\xBC\x91\x4F\x81\x7A\r\n  zzznew - new entry\r\n"
                        "\x81\x79\x89\xF0\x90\xE0\x81\x7A\r\n  text of it.\r\n\r\n");
  ASSERT_EQ(rename((s.dir.path + "TARVIC.MAN.new").c_str(), (s.dir.path + "TARVIC.MAN").c_str()), 0);
  const Ran rebuilt = run({"/bin/sh", "-c", "cd \"$1\" && \"$2\" >/dev/null", "sh", s.dir.path, g_mkmdf});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  const Reply fresh = get(s.port, "/n/zzznew");
  EXPECT_EQ(fresh.status, 200);
  EXPECT_TRUE(contains(fresh.body, "text of it."));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  done = true;
  for (auto& t : clients) t.join();
  EXPECT_EQ(bad, 0);
  EXPECT_GT(answered, 0);
}

// SIGINT and SIGTERM end the requests in flight within a second, with status 0.
TEST(Http, EndsOnSignalWithRequestsInFlight) {
  for (int sig : {SIGINT, SIGTERM}) {
    Served s;
    ASSERT_GT(s.port, 0);
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
      clients.emplace_back([&] {
        for (int i = 0; i < 500 && !done; ++i) get(s.port, "/api/search?q=a&in=text");
      });
    std::vector<int> idle;
    for (int i = 0; i < 5; ++i) idle.push_back(connect_to(s.port));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double seconds = 0;
    EXPECT_EQ(s.stop(sig, seconds), 0) << sig;
    EXPECT_LT(seconds, 1.0) << sig;
    done = true;
    for (auto& t : clients) t.join();
    for (int fd : idle) close(fd);
  }
}

// The end on a signal whatever the connections do: idle ones that never sent a byte, heads
// being trickled, keep-alive ones between requests, searches in flight.
TEST(Http, EndsOnSignalWhateverTheConnectionsDo) {
  for (int sig : {SIGINT, SIGTERM}) {
    Served s;
    ASSERT_GT(s.port, 0);
    std::vector<int> open;
    for (int i = 0; i < 8; ++i) open.push_back(connect_to(s.port));
    for (int i = 0; i < 8; ++i) {
      open.push_back(connect_to(s.port));
      send(open.back(), "GET / HTTP/1.1\r\nHo", 18, MSG_NOSIGNAL);
    }
    for (int i = 0; i < 8; ++i) {
      open.push_back(connect_to(s.port));
      EXPECT_EQ(ask_on(open.back(), "/"), 200);
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
      clients.emplace_back([&] {
        while (!done) get(s.port, "/api/search?q=e&in=text");
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double seconds = 0;
    EXPECT_EQ(s.stop(sig, seconds), 0) << sig;
    EXPECT_LT(seconds, 1.0) << sig;
    done = true;
    for (auto& t : clients) t.join();
    for (int fd : open) close(fd);
    std::printf("signal %d: ended after %.3f s\n", sig, seconds);
  }
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    fprintf(stderr, "usage: web_http_tests VAREK_WEB MKMDF MAKE_SAMPLE\n");
    return 2;
  }
  auto absolute = [](const char* path) {
    char* full = realpath(path, nullptr);
    std::string result = full ? full : path;
    free(full);
    return result;
  };
  g_varek_web = absolute(argv[1]);
  g_mkmdf = absolute(argv[2]);
  g_make_sample = absolute(argv[3]);
  // The manuals come from -l alone; the environment of the run has no say.
  unsetenv("VAREK");
  unsetenv("MAN");
  unsetenv("VALIAS");
  signal(SIGPIPE, SIG_IGN);
  return RUN_ALL_TESTS();
}

// The server's host services on POSIX: sockets, signals, file stamps.
#include "platform/serve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace {

// Blocking and waiting both use this one set: a signal waited for but left unblocked could take
// its default action and end the process.
sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The backlog of a listening socket: connections the host queues before they are accepted. A
// full backlog drops a client's SYN, which it sends again only after a second, so the backlog
// holds a thousand clients connecting at once (the host caps it at net.core.somaxconn).
constexpr int kListenBacklog = 4096;

}  // namespace

void host_block_termination() {
  sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int host_wait_termination() {
  sigset_t set = termination_set();
  for (;;) {
    int sig = 0;
    // A signal that arrived before this call is still pending and is returned at once; sigwait
    // reports failure by its return value, and the loop then tries again.
    if (sigwait(&set, &sig) == 0) return sig;
  }
}

ListenSocket host_listen(const std::string& address, int port, std::string& error) {
  ListenSocket result;
  sockaddr_storage storage{};
  socklen_t length = 0;
  const std::string host = address == "localhost" ? "127.0.0.1" : address;
  // Both pointers view the same zeroed storage; whichever parse succeeds sets the family that
  // socket() and the IPv6 option read below.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v6;
  } else {
    error = "not a numeric IP address";
    return result;
  }
  int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = strerror(errno);
    return result;
  }
  int on = 1;
  // Lets a restarted server bind while old connections on the port linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Keeps a socket on "::" from taking IPv4 connections as well.
  if (storage.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, kListenBacklog) != 0) {
    // The reason is read before close(), which may overwrite errno.
    error = strerror(errno);
    close(fd);
    return result;
  }
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  // With port 0 the host picks the number during bind, so it is read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length);
  result.port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  result.fd = fd;
  return result;
}

unsigned host_raise_descriptor_limit(unsigned wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted ? wanted : static_cast<unsigned>(limit.rlim_cur);
}

void host_close_socket(int fd) {
  if (fd >= 0) close(fd);
}

std::optional<FileStamp> host_file_stamp(const std::string& path) {
  int fd = host_open_read(path);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Asking the descriptor, not the name, keeps all fields from one file even if the name is
  // replaced meanwhile.
  const bool ok = fstat(fd, &st) == 0;
  host_close(fd);
  if (!ok) return std::nullopt;
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<int64_t>(st.st_size);
  // Seconds and nanoseconds become one count: 5 s and 7 ns give 5000000007.
  stamp.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

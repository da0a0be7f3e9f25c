// What a long-running server needs of the host: a listening socket, the termination signals
// waited for in one thread, and the identity of a file, so that a file replaced under the same
// name can be told from the one read before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// Blocks SIGINT and SIGTERM in the calling thread and in every thread it starts later, so
/// that only host_wait_termination sees them, and ignores SIGPIPE, so that a client that went
/// away fails a write instead of ending the program. Call it before any thread is started.
void host_block_termination();

/// Waits until SIGINT or SIGTERM arrives (blocked by host_block_termination). Returns the
/// signal's number.
int host_wait_termination();

/// A listening TCP socket: the descriptor and the port it is bound to.
struct ListenSocket {
  int fd = -1;   // -1 when none was made
  int port = 0;  // the bound port (the one the host chose for port 0)
};

/// Opens a TCP socket on the numeric IPv4 or IPv6 address |address| ("127.0.0.1", "::1";
/// "localhost" stands for 127.0.0.1) and |port| (0: any free port) and listens on it. Returns
/// a socket with fd -1 and the reason in |error| ("Address already in use") when it cannot.
ListenSocket host_listen(const std::string& address, int port, std::string& error);

/// Raises the number of descriptors the program may hold open towards |wanted| (as far as the
/// host's hard limit allows). Returns the number it may hold now.
unsigned host_raise_descriptor_limit(unsigned wanted);

/// Closes a descriptor of host_listen.
void host_close_socket(int fd);

/// What tells one version of a file from another: its device, inode, size and modification
/// time. Equal stamps name the same file, unchanged as far as the host can tell.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file that host_open_read would open for |path|, or nothing when it cannot
/// be opened.
std::optional<FileStamp> host_file_stamp(const std::string& path);

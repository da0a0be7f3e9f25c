// Files and directories: opening, reading and writing, listing a directory, names found in any
// ASCII letter case, the program's own path and the current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The descriptor of standard input.
inline constexpr int kStdinDescriptor = 0;
/// The descriptor of standard output.
inline constexpr int kStdoutDescriptor = 1;
/// The descriptor of standard error.
inline constexpr int kStderrDescriptor = 2;

/// Opens a regular file (or a link to one) for reading; a name that differs from one on disk only
/// in the ASCII letter case of its last component finds that file. Anything else is refused
/// before it is opened. Returns the descriptor, or -1.
int host_open_read(const std::string& path);

/// Opens a file for writing, creating it or emptying an existing one (found as host_open_read
/// finds it). Returns the descriptor, or -1, also for a dangling symbolic link and for a FIFO
/// without a reader.
int host_open_write(const std::string& path);

/// Whether |path| (found as host_open_read finds it) is the file open as |fd|.
bool host_is_same_file(int fd, const std::string& path);

/// The size in bytes of the file open as |fd|, or nothing when the host cannot tell.
std::optional<int64_t> host_file_size(int fd);

/// When the file open as |fd| was last modified, in nanoseconds since 1970, or nothing when the
/// host cannot tell.
std::optional<int64_t> host_modified_time(int fd);

/// Creates a new file exclusively, readable and writable by its owner only, following no link;
/// fails when the file or a variant of its name in another letter case exists. Returns the
/// descriptor, or -1 with errno set (EEXIST when the name is taken).
int host_create_exclusive(const std::string& path);

/// Reads up to |size| bytes. Returns the number read, 0 at the end of the file, -1 on error.
long host_read(int fd, char* data, size_t size);

/// Reads up to |size| bytes from the file position |offset| (>= 0), leaving the descriptor's own
/// position alone, so that threads may share the descriptor. Returns the number read, 0 at the
/// end of the file or at a position the host cannot reach (past any file's largest size), -1 on
/// error.
long host_read_at(int fd, char* data, size_t size, int64_t offset);

/// Writes all |size| bytes. Returns false when any of them could not be written.
bool host_write_all(int fd, const char* data, size_t size);

/// Moves to |offset| from the start of the file. Returns false when the host refuses it.
bool host_seek(int fd, int64_t offset);

/// Closes the descriptor. Returns false when the close reports an error.
bool host_close(int fd);

/// The names of the entries of |dir| ("" for the current directory), "." and ".." included, in
/// the order the host lists them. Empty when the directory cannot be read.
std::vector<std::string> host_list_dir(const std::string& dir);

/// Whether |path| is a regular file or a symbolic link to one.
bool host_is_regular_file(const std::string& path);

/// The path of the running executable, or |argv0| when the host cannot tell it.
std::string host_program_path(const char* argv0);

/// The current directory, or nothing when it cannot be determined.
std::optional<std::string> host_current_dir();

/// Whether anything exists under |path| or under a letter-case variant of its last component.
bool host_file_exists(const std::string& path);

/// Removes the file. Returns false when it could not be removed.
bool host_remove(const std::string& path);

/// Removes the file |path| without allocating memory, so that a signal handler may call it.
/// Returns false when it could not be removed.
bool host_remove_in_handler(const char* path);

// The host services both programs use: files, directories, environment, terminal, /bin/sh.
// Nothing outside this folder calls the operating system for these things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The descriptor of standard output.
inline constexpr int kStdoutDescriptor = 1;
/// The descriptor of standard error.
inline constexpr int kStderrDescriptor = 2;

/// Ends the program at once with |status|: no exit handlers, no destructors, no flush of any
/// buffer, so that it is safe where the program's own state may be broken (memory exhausted).
[[noreturn]] void host_exit_now(int status);

/// Prepares the standard descriptors and signals at start-up: each of descriptors 0, 1 and 2
/// that is closed is opened on /dev/null, so that no file opened later takes its number, and
/// SIGXFSZ is ignored, so that a file size limit fails a write instead of ending the program.
/// Returns whether standard output was closed.
bool host_start_up();

/// Lets a write to a pipe without a reader end the program (|ends_program|, the default for a
/// filter) or merely fail.
void host_end_on_broken_pipe(bool ends_program);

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

/// When the file open as |fd| was last modified, in nanoseconds since 1970, or nothing when the
/// host cannot tell.
std::optional<int64_t> host_modified_time(int fd);

/// Creates a new file exclusively, readable and writable by its owner only, following no link;
/// fails when the file or a variant of its name in another letter case exists. Returns the
/// descriptor, or -1 with errno set (EEXIST when the name is taken).
int host_create_exclusive(const std::string& path);

/// A file being written anew as a whole: the content goes to a temporary file beside it that
/// replaces it in one rename once complete, so that a reader sees the old file or the new one.
struct FileReplacement {
  int fd = -1;            // where the new content is written
  std::string target;     // the file replaced: the existing name variant, or the name as given
  std::string temp;       // the temporary file's name while it has one
  bool in_place = false;  // the target itself is being written, emptied at the start
  unsigned mode = 0;      // the permission bits the finished file gets
};

/// Whether host_replace_begin may make its temporary file without a name. Set only by tests, to
/// check the named one on any host.
extern bool host_replace_unnamed;

/// Starts writing |path| anew. A file that does not exist yet, or a regular file with no other
/// hard link whose owner and group the new file can keep, gets a temporary file in the same
/// directory (without a name while the host allows it, else a hidden one; exclusively, mode
/// 0600); anything else (a symbolic link, a file with other hard links, not a regular file) is
/// opened as host_open_write opens it. Returns false when it cannot be written (also an
/// existing file that could not be opened for writing, and a temporary file that cannot be
/// created), with nothing left behind.
bool host_replace_begin(const std::string& path, FileReplacement& file);

/// Ends a successful write: gives the temporary file its permission bits (those of the file it
/// replaces, else 0666 less the umask), has its data reach the disk, and renames it over the
/// target; a target written in place is closed. Returns false when any step fails, the
/// temporary file then removed and the target as it was.
bool host_replace_commit(FileReplacement& file);

/// Ends a failed write: closes it and removes the temporary file; the target stays as it was
/// (but for one written in place).
void host_replace_abandon(FileReplacement& file);

/// Reads up to |size| bytes. Returns the number read, 0 at the end of the file, -1 on error.
long host_read(int fd, char* data, size_t size);

/// Writes all |size| bytes. Returns false when any of them could not be written.
bool host_write_all(int fd, const char* data, size_t size);

/// Moves to |offset| from the start of the file. Returns false when the host refuses it.
bool host_seek(int fd, int64_t offset);

/// Closes the descriptor. Returns false when the close reports an error.
bool host_close(int fd);

/// The last byte equal to |byte| in data[0, size), or nullptr when there is none (the C
/// library's memrchr where it has one).
const char* host_find_last(const char* data, char byte, size_t size);

/// The names of the regular files in |dir| ("" for the current directory, else ending in '/')
/// that match |pattern| ('*', '?', ASCII letters in either case; hidden names only for a pattern
/// that begins with '.'), in ascending byte order. Empty when the directory cannot be read.
std::vector<std::string> host_find_files(const std::string& dir, std::string_view pattern);

/// Whether |name| matches the wildcard |pattern| ('*' any run, '?' one byte, ASCII case folded).
bool wildcard_match(std::string_view pattern, std::string_view name);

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

/// The value of the environment variable, or nothing when it is not set.
std::optional<std::string> host_getenv(const char* name);

/// Whether standard output is a terminal.
bool host_stdout_is_terminal();

/// Runs |command| through /bin/sh and waits for it, ignoring SIGINT and SIGQUIT meanwhile. A
/// SIGTERM or SIGHUP caught by host_catch_termination meanwhile is passed on to the command,
/// which is waited for before the cleanup runs. Returns the command's exit status (128 + signal
/// when a signal ended it), or -1 when /bin/sh could not be started.
int host_run_shell(const std::string& command);

/// From now on SIGINT, SIGTERM and SIGHUP remove the temporary file of a FileReplacement, run
/// |cleanup| (which must be async-signal-safe; may be null) and then end the program by that
/// signal.
void host_catch_termination(void (*cleanup)());

/// Holds back (true) or lets through again (false) the signals of host_catch_termination.
void host_hold_termination(bool hold);

/// |text| quoted for /bin/sh so that it stands for exactly these bytes as one word.
std::string shell_quote(std::string_view text);

/// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG, in that order) as the host
/// names it, such as "UTF-8" or "ANSI_X3.4-1968". For a locale that the host does not have, the
/// codeset that its name spells ("UTF-8" of "ja_JP.UTF-8"), or nothing when the name has none.
/// Leaves the program's own locale at "C".
std::optional<std::string> host_locale_codeset();

/// Whether the locale's character set (LC_ALL, LC_CTYPE, LANG) is a Shift-JIS one. Leaves the
/// program's own locale at "C".
bool host_locale_is_sjis();

/// Whether |codeset|, a character set name as the locale reports it, names Shift-JIS (SHIFT_JIS,
/// SJIS, CP932, WINDOWS-31J, in any ASCII letter case).
bool codeset_is_sjis(std::string_view codeset);

/// The temporary directory of the host: TMPDIR when set and not empty, else "/tmp".
std::string host_temp_dir();

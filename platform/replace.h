// Writing a file anew as a whole, so that a reader sees the old file or the new one, never a part.
#pragma once

#include <string>

/// A file being written anew as a whole: the content goes to a temporary file beside it that
/// replaces it in one rename once complete, so that a reader sees the old file or the new one.
struct FileReplacement {
  int fd = -1;            // where the new content is written
  std::string target;     // the file replaced: the existing name variant, or the name as given
  std::string temp;       // the temporary file's name while it has one
  bool in_place = false;  // the target itself is being written, emptied at the start
  unsigned mode = 0;      // the permission bits the finished file gets
};

/// Starts writing |path| anew. A file that does not exist yet, or a regular file with no other
/// hard link whose owner and group the new file can keep, gets a temporary file in the same
/// directory (without a name while the host allows it, else a hidden one; exclusively, mode
/// 0600); anything else (a symbolic link, a file with other hard links, not a regular file) is
/// opened as host_open_write opens it. Returns false when it cannot be written (also an
/// existing file that could not be opened for writing, and a temporary file that cannot be
/// created), with nothing left behind. |unnamed_allowed| false makes the temporary file a named
/// one on any host (the tests check that way too).
bool host_replace_begin(const std::string& path, FileReplacement& file, bool unnamed_allowed = true);

/// Ends a successful write: gives the temporary file its permission bits (those of the file it
/// replaces, else 0666 less the umask), has its data reach the disk, and renames it over the
/// target; a target written in place is closed. Returns false when any step fails, the
/// temporary file then removed and the target as it was.
bool host_replace_commit(FileReplacement& file);

/// Ends a failed write: closes it and removes the temporary file; the target stays as it was
/// (but for one written in place).
void host_replace_abandon(FileReplacement& file);

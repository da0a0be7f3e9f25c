// Helpers for tests: temporary directories, files, the environment, captured messages and
// repeatable random numbers.
#pragma once

#include <cstdint>
#include <string>

#include "common/text_writer.h"

/// A fresh directory under the host's temporary directory, removed with its contents at the end.
struct ScopedTempDir {
  ScopedTempDir();
  ~ScopedTempDir();
  std::string path;  // ends in '/'
};

/// Writes |bytes| to |path|, replacing the file.
void write_file(const std::string& path, const std::string& bytes);

/// The whole content of |path|, or "" when it cannot be read.
std::string read_file(const std::string& path);

/// Opens |path| for writing as an index file is written (DOS text form, '\n' stored as CR LF),
/// creating or emptying it; writer_close closes it. Returns false when it cannot be opened.
bool open_text_writer(TextWriter& writer, const std::string& path);

/// Sets the environment variable |name| to |value|, or removes it when |value| is null.
void set_env(const char* name, const char* value);

/// Standard error led into a file of its own, so that a test sees the messages of the code it
/// runs instead of printing them: from construction, or start(), to take(); restored at the end
/// at the latest. Keep the window narrow: a sanitizer's report in it would be lost.
struct StderrCapture {
  StderrCapture();
  ~StderrCapture();
  /// Leads standard error into the file again, emptied.
  void start();
  /// Restores standard error and returns what was written to it since the capture started.
  std::string take();
  ScopedTempDir dir;  // holds the file
  int file_fd = -1;   // the file, open for writing
  int saved_fd = -1;  // the original standard error while captured, else -1
};

/// A small generator for randomised tests that gives the same numbers on every host.
struct TestRandom {
  uint32_t seed;  // the generator's state
  /// The next number, from 0 to |n| - 1.
  uint32_t operator()(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  }
};

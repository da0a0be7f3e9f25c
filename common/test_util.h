// Helpers for tests that touch the disk or the environment.
#pragma once

#include <string>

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

/// Sets the environment variable |name| to |value|, or removes it when |value| is null.
void set_env(const char* name, const char* value);

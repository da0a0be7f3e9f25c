// Temporary directories, whole-file reads and writes, environment settings and captured standard
// error for the unit tests.
#include "common/test_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/platform.h"

ScopedTempDir::ScopedTempDir() {
  std::string tmpl = host_temp_dir() + "/mdftest.XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl then holds the real directory name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl + "/";
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // A test may have taken away its own rights to the directory, and removing entries needs them.
  // Errors go to ec because a destructor must not throw.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void set_env(const char* name, const char* value) {
  // A null value removes the variable, which differs from setting it to an empty string.
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

bool open_text_writer(TextWriter& writer, const std::string& path) {
  int fd = host_open_write(path);
  if (fd < 0) return false;
  writer_attach_text(writer, fd);
  writer.owns_fd = true;
  return true;
}

StderrCapture::StderrCapture() {
  const std::string path = dir.path + "stderr";
  file_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file_fd < 0) throw std::runtime_error("cannot create " + path);
  start();
}

StderrCapture::~StderrCapture() {
  // Standard error is put back before the file closes; after an earlier take this does nothing.
  take();
  close(file_fd);
}

void StderrCapture::start() {
  // The offset is shared with the duplicated descriptor, so without the seek later output would
  // land beyond a gap of NUL bytes.
  if (ftruncate(file_fd, 0) != 0 || lseek(file_fd, 0, SEEK_SET) != 0) throw std::runtime_error("cannot empty the capture");
  // During a running capture only the text so far is discarded; saving again would replace the
  // real standard error with the capture file.
  if (saved_fd >= 0) return;
  saved_fd = dup(STDERR_FILENO);
  dup2(file_fd, STDERR_FILENO);
}

std::string StderrCapture::take() {
  if (saved_fd < 0) return "";
  dup2(saved_fd, STDERR_FILENO);
  close(saved_fd);
  saved_fd = -1;
  return read_file(dir.path + "stderr");
}

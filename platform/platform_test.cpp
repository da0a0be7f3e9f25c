#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "common/test_util.h"

TEST(Platform, FilesByNameInAnyCase) {
  ScopedTempDir dir;
  write_file(dir.path + "Printf.1", "x");
  EXPECT_TRUE(host_file_exists(dir.path + "Printf.1"));
  EXPECT_TRUE(host_file_exists(dir.path + "PRINTF.1"));
  EXPECT_FALSE(host_file_exists(dir.path + "printf.2"));
  int fd = host_open_read(dir.path + "printf.1");
  EXPECT_GE(fd, 0);
  host_close(fd);
  EXPECT_LT(host_open_read(dir.path + "printf.2"), 0);
  ASSERT_EQ(mkfifo((dir.path + "fifo").c_str(), 0600), 0);
  EXPECT_LT(host_open_read(dir.path + "fifo"), 0);  // refused at once, never blocks
  EXPECT_TRUE(host_remove(dir.path + "Printf.1"));
  EXPECT_FALSE(host_remove(dir.path + "Printf.1"));
  write_file(dir.path + "a-name-too-long-for-a-short-string.1", "x");
  EXPECT_TRUE(host_remove_in_handler((dir.path + "a-name-too-long-for-a-short-string.1").c_str()));
  EXPECT_FALSE(host_file_exists(dir.path + "a-name-too-long-for-a-short-string.1"));
  EXPECT_FALSE(host_remove_in_handler((dir.path + "a-name-too-long-for-a-short-string.1").c_str()));
}

namespace {

// The names in |dir|, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

bool write_new(FileReplacement& file, const std::string& bytes) {
  return host_write_all(file.fd, bytes.data(), bytes.size());
}

}  // namespace

// Modification times keep their fractions of a second, so that a manual changed in the same
// second as its index was built still counts as newer.
TEST(Platform, ModifiedTimeOfAnOpenFile) {
  ScopedTempDir dir;
  const std::string path = dir.path + "TIMED.MAN";
  write_file(path, "x");
  const int fd = host_open_read(path);
  ASSERT_GE(fd, 0);
  const timespec times[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(host_modified_time(fd), std::optional<int64_t>(1700000000LL * 1000000000 + 250000000));
  EXPECT_TRUE(host_close(fd));
  EXPECT_EQ(host_modified_time(fd), std::nullopt);
}

TEST(Platform, OpenForReadingChecksTheTypeFirst) {
  // A writer that waits for a reader of a FIFO is released when anyone opens it for reading.
  ScopedTempDir dir;
  const std::string fifo = dir.path + "FIFO.MAN";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> released{false};
  std::thread writer([&] {
    int fd = open(fifo.c_str(), O_WRONLY);
    released = true;
    if (fd >= 0) close(fd);
  });
  for (const std::string& name : {fifo, dir.path + "fifo.man", std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    EXPECT_LT(host_open_read(name), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(released);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
  writer.join();
  close(reader);
}

TEST(Platform, StartUpOpensClosedStandardDescriptors) {
  struct Case {
    int closed;             // the descriptor closed before the start-up
    bool stdout_closed;     // what host_start_up reports
  };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.closed);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(c.closed);
      bool reported = host_start_up();
      struct stat st, null;
      bool on_null = fstat(c.closed, &st) == 0 && stat("/dev/null", &null) == 0 &&
                     st.st_rdev == null.st_rdev && S_ISCHR(st.st_mode);
      struct sigaction xfsz {};
      sigaction(SIGXFSZ, nullptr, &xfsz);
      _exit(on_null && reported == c.stdout_closed && xfsz.sa_handler == SIG_IGN ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(Platform, ReplacementKeepsTheOldFileUntilItIsComplete) {
  struct Case {
    const char* existing;  // the file on disk before, or "" for none
    unsigned old_mode;     // its permission bits
    unsigned umask_bits;   // the umask of the run
    unsigned new_mode;     // the finished file's bits
    const char* why;
  };
  const std::vector<Case> cases = {
      {"", 0, 022, 0644, "a new file: 0666 less the umask"},
      {"", 0, 0, 0666, "a new file with umask 0"},
      {"X.MDF", 0640, 022, 0640, "the old file's bits are kept"},
      {"X.MDF", 0604, 077, 0604, "whatever the umask"},
      {"x.mdf", 0644, 022, 0644, "the old name variant is kept"},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + (unnamed ? "" : ", named temporary file"));
      ScopedTempDir dir;
      std::string target = dir.path + (*c.existing ? c.existing : "X.MDF");
      if (*c.existing) {
        write_file(target, "old");
        chmod(target.c_str(), c.old_mode);
      }
      mode_t saved = umask(c.umask_bits);
      FileReplacement file;
      ASSERT_TRUE(host_replace_begin(dir.path + "X.MDF", file, unnamed));
      EXPECT_FALSE(file.in_place);
      EXPECT_EQ(file.target, target);
      EXPECT_TRUE(write_new(file, "new"));
      // While it is written the old file is whole, and no search for index files finds the new.
      if (*c.existing) {
        EXPECT_EQ(read_file(target), "old");
      }
      // A temporary name is hidden and ends in no ".MDF", which a search for "*.MDF" or
      // ".*.MDF" would find.
      for (const std::string& name : names_in(dir.path)) {
        if (name[0] == '.') {
          EXPECT_EQ(mode_of(dir.path + name), 0600u) << name;
          EXPECT_FALSE(name.size() >= 4 && equal_ignoring_ascii_case(name.substr(name.size() - 4), ".MDF")) << name;
        } else {
          EXPECT_EQ(name, target.substr(dir.path.size()));
        }
      }
      EXPECT_TRUE(host_replace_commit(file));
      umask(saved);
      EXPECT_EQ(read_file(target), "new");
      EXPECT_EQ(mode_of(target), c.new_mode);
      EXPECT_EQ(names_in(dir.path), std::vector<std::string>{target.substr(dir.path.size())});
    }
  }
}

TEST(Platform, AbandonedReplacementLeavesNothing) {
  ScopedTempDir dir;
  write_file(dir.path + "X.MDF", "old");
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    FileReplacement file;
    ASSERT_TRUE(host_replace_begin(dir.path + "X.MDF", file, unnamed));
    EXPECT_TRUE(write_new(file, "half"));
    host_replace_abandon(file);
    EXPECT_EQ(read_file(dir.path + "X.MDF"), "old");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"X.MDF"});
  }
  // A file that cannot be written is refused as before, and left as it is.
  chmod((dir.path + "X.MDF").c_str(), 0444);
  FileReplacement file;
  if (geteuid() != 0) {  // root may write any file
    EXPECT_FALSE(host_replace_begin(dir.path + "X.MDF", file));
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"X.MDF"});
  }
}

TEST(Platform, TerminationRemovesTheNamedTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    ScopedTempDir dir;
    write_file(dir.path + "X.MDF", "old");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      host_catch_termination(nullptr);
      FileReplacement file;
      if (!host_replace_begin(dir.path + "X.MDF", file, false) || !write_new(file, "half") ||
          names_in(dir.path).size() != 2)
        _exit(1);
      raise(sig);
      _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_EQ(read_file(dir.path + "X.MDF"), "old");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"X.MDF"});
  }
}

TEST(Platform, LinkedFilesAreWrittenInPlace) {
  ScopedTempDir dir;
  write_file(dir.path + "target", "old");
  ASSERT_EQ(symlink("target", (dir.path + "SOFT.MDF").c_str()), 0);
  ASSERT_EQ(link((dir.path + "target").c_str(), (dir.path + "HARD.MDF").c_str()), 0);
  for (const char* name : {"SOFT.MDF", "HARD.MDF"}) {
    SCOPED_TRACE(name);
    FileReplacement file;
    ASSERT_TRUE(host_replace_begin(dir.path + name, file));
    EXPECT_TRUE(file.in_place);
    EXPECT_TRUE(write_new(file, name));
    EXPECT_TRUE(host_replace_commit(file));
    // Every name still leads to the one file, which holds the new bytes.
    for (const char* other : {"target", "SOFT.MDF", "HARD.MDF"}) EXPECT_EQ(read_file(dir.path + other), name);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"HARD.MDF", "SOFT.MDF", "target"}));
  }
}

TEST(Platform, OpenForWritingNeitherBlocksNorLeavesTheDirectory) {
  ScopedTempDir dir, elsewhere;
  // A dangling link: nothing is created where it points.
  ASSERT_EQ(symlink((elsewhere.path + "target").c_str(), (dir.path + "link").c_str()), 0);
  EXPECT_LT(host_open_write(dir.path + "link"), 0);
  EXPECT_FALSE(host_file_exists(elsewhere.path + "target"));
  // A FIFO that no one reads: refused at once instead of waiting for a reader.
  ASSERT_EQ(mkfifo((dir.path + "fifo").c_str(), 0600), 0);
  EXPECT_LT(host_open_write(dir.path + "fifo"), 0);
  // A link to an existing file is written through, and a new name is created.
  write_file(elsewhere.path + "kept", "old");
  ASSERT_EQ(symlink((elsewhere.path + "kept").c_str(), (dir.path + "live").c_str()), 0);
  for (const char* name : {"live", "new"}) {
    SCOPED_TRACE(name);
    int fd = host_open_write(dir.path + name);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(host_write_all(fd, "new", 3));
    EXPECT_TRUE(host_close(fd));
    EXPECT_EQ(read_file(dir.path + name), "new");
  }
}

TEST(Platform, ShellRunsAndQuotes) {
  EXPECT_EQ(host_run_shell("exit 3"), 3);
  EXPECT_EQ(host_run_shell("true"), 0);
  EXPECT_EQ(host_run_shell("kill -TERM $$"), 128 + 15);
  ScopedTempDir dir;
  const std::string weird = dir.path + "a'b $(touch x) `y`;\"z\"";
  write_file(weird, "content");
  EXPECT_EQ(host_run_shell("test -f " + shell_quote(weird) + " && ! test -e x"), 0);
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(host_run_shell(std::string(4 * 1024 * 1024, ' ') + "true"), -1);  // too long to start
}

namespace {

// The marker a cleanup removes; the pager of a test reports whether it was still there.
std::string cleanup_marker;
void remove_cleanup_marker() { host_remove_in_handler(cleanup_marker.c_str()); }

}  // namespace

TEST(Platform, TerminationReachesTheShellCommandFirst) {
  // A program that runs a pager is sent SIGTERM or SIGHUP: the pager gets the signal, and the
  // program's cleanup runs once the pager has ended; the program then dies of the signal.
  struct Case {
    int sig;
    bool group_leader;  // the program leads its process group, as a job of an interactive shell
  };
  for (const Case& c : {Case{SIGTERM, true}, Case{SIGHUP, true}, Case{SIGTERM, false}}) {
    SCOPED_TRACE(std::to_string(c.sig) + (c.group_leader ? " as group leader" : ""));
    ScopedTempDir dir;
    cleanup_marker = dir.path + "marker";
    write_file(cleanup_marker, "");
    const std::string log = dir.path + "log", ready = dir.path + "ready";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.group_leader) setpgid(0, 0);
      host_catch_termination(remove_cleanup_marker);
      host_run_shell("trap 'test -e " + cleanup_marker + " && echo marker there >" + log +
                     "; kill $! 2>/dev/null; exit 0' TERM HUP; sleep 30 & : >" + ready + "; wait");
      _exit(0);
    }
    for (int i = 0; i < 500 && access(ready.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig);
    EXPECT_EQ(read_file(log), "marker there\n");
    EXPECT_NE(access(cleanup_marker.c_str(), F_OK), 0);
  }
}

TEST(Platform, ProgramPathAndCurrentDirectory) {
  std::string self = host_program_path("ignored");
  EXPECT_EQ(self.front(), '/');
  EXPECT_NE(self.find("unit_tests"), std::string::npos);
  auto cwd = host_current_dir();
  ASSERT_TRUE(cwd.has_value());
  EXPECT_EQ(cwd->front(), '/');
  EXPECT_FALSE(host_getenv("MDF_SURELY_NOT_SET_1234").has_value());
}

TEST(Platform, LocaleCodeset) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    std::optional<std::string> codeset;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, "C.UTF-8", "UTF-8"},
      {nullptr, nullptr, "C", "ANSI_X3.4-1968"},
      {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},  // no locale set: the C locale
      {"C", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},    // LC_ALL first
      {nullptr, "C.UTF-8", "C", "UTF-8"},              // then LC_CTYPE
      {"", "C.UTF-8", "C", "UTF-8"},                   // an empty LC_ALL does not count
      // Locales the host does not have: the codeset that the name spells, from the variable
      // that setlocale tried.
      {nullptr, nullptr, "xx_YY.UTF-8", "UTF-8"},
      {"xx_YY.SJIS", "C.UTF-8", nullptr, "SJIS"},
      {"", "xx_YY.utf8@euro", "C", "utf8"},
      {nullptr, nullptr, "xx_YY", std::nullopt},      // a name without a codeset
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = host_getenv(names[i]);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    set_env("LC_ALL", c.lc_all);
    set_env("LC_CTYPE", c.lc_ctype);
    set_env("LANG", c.lang);
    EXPECT_EQ(host_locale_codeset(), c.codeset);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");  // byte comparisons stay those of "C"
  }
  for (int i = 0; i < 3; ++i) set_env(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

TEST(Platform, ReadAtNamesItsPosition) {
  // Reads at a position leave the descriptor's own position alone, so threads may share it; a
  // position past the end, or past any file's largest size, reads as the end.
  ScopedTempDir dir;
  write_file(dir.path + "f", "0123456789");
  const int fd = host_open_read(dir.path + "f");
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  EXPECT_EQ(host_read_at(fd, buf, 4, 3), 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(host_read(fd, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "01");
  EXPECT_EQ(host_read_at(fd, buf, 16, 8), 2);
  EXPECT_EQ(host_read_at(fd, buf, 16, 10), 0);
  EXPECT_EQ(host_read_at(fd, buf, 16, std::numeric_limits<int64_t>::max() - 4), 0);
  host_close(fd);
  EXPECT_EQ(host_read_at(fd, buf, 4, 0), -1);
}

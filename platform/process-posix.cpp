// The process on Linux and other POSIX hosts: start-up, signals and their cleanup, /bin/sh.
#include "platform/process.h"

#include <fcntl.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <signal.h>
#include <spawn.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_internal.h"

extern char** environ;

namespace posix {

const char* volatile replacement_temp = nullptr;

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace posix

using posix::replacement_temp;
using posix::termination_signals;

namespace {

void (*termination_cleanup)() = nullptr;
// The /bin/sh that host_run_shell waits for, 0 when none runs.
volatile sig_atomic_t shell_pid = 0;

// Sends |sig| on to the command that host_run_shell runs and waits for it to end. It shares our
// process group: when we lead that group (a job of an interactive shell) the whole group gets
// the signal, and /bin/sh and every process still in the group that it left behind (we adopt
// them) are waited for, but never one that left the group, such as a daemon started with setsid,
// which may run for as long as it likes; otherwise the group also holds whoever started us, and
// only /bin/sh gets it.
void pass_on_to_shell(int sig) {
  pid_t pid = shell_pid;
  const bool leader = getpgrp() == getpid();
  kill(leader ? 0 : pid, sig);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!leader) return;
  // 0: any child in our process group, the pager's.
  while (waitpid(0, &status, 0) >= 0 || errno == EINTR) {
  }
}

void on_termination(int sig) {
  // SIGINT is ignored while the command runs; it reaches the command from the terminal alone.
  if (shell_pid > 0 && sig != SIGINT) pass_on_to_shell(sig);
  if (const char* temp = replacement_temp) unlink(temp);
  if (termination_cleanup) termination_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once the handler returns
}

}  // namespace

void host_catch_termination(void (*cleanup)()) {
  termination_cleanup = cleanup;
  struct sigaction act {};
  act.sa_handler = on_termination;
  act.sa_mask = termination_signals();  // one handler at a time: it may wait for the pager
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller's parent chose to ignore (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &act, nullptr);
  }
}

void host_hold_termination(bool hold) {
  sigset_t set = termination_signals();
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool host_start_up() {
  bool stdout_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    // The lower ones are open, so the new descriptor is |fd| itself. It stays open across exec,
    // as a standard descriptor of the pager.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  signal(SIGXFSZ, SIG_IGN);
  return stdout_closed;
}

void host_end_on_broken_pipe(bool ends_program) { signal(SIGPIPE, ends_program ? SIG_DFL : SIG_IGN); }

int host_run_shell(const std::string& command) {
  // As system(3) does: the waiting program ignores SIGINT and SIGQUIT, the child gets them back.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

#ifdef PR_SET_CHILD_SUBREAPER
  // The pager that /bin/sh starts becomes our child when /bin/sh ends first, so that a signal
  // passed on can wait for it.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  // The termination signals wait until shell_pid names the child, which starts with the mask
  // of before.
  sigset_t termination = termination_signals(), before;
  sigprocmask(SIG_BLOCK, &termination, &before);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &before);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char sh[] = "/bin/sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) shell_pid = pid;
  sigprocmask(SIG_SETMASK, &before, nullptr);

  int result = -1;
  if (rc == 0) {
    // Waits without reaping, so that the handler never signals a process number that another
    // process has been given meanwhile; reaps with the signals held.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &termination, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    shell_pid = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (WIFEXITED(status))
      result = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result = 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

void host_exit_now(int status) { _exit(status); }

int host_processor_count() {
#ifdef __linux__
  // Those of the affinity mask: `taskset -c 0` or a container's limit leaves one.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

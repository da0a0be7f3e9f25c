// measure: runs commands several times and reports, for each, the median wall time and the
// largest resident set that any of its runs reached.
//
//   measure [-n RUNS] [-w WARMUPS] [-C DIR] [-o FILE] [-e FILE] -- SEQUENCE [':::' SEQUENCE]...
//   SEQUENCE: CMD [ARG...] [';;' CMD [ARG...]]...
//
// One sample of a sequence runs its commands in order and takes their total time. Several
// sequences are measured interleaved (one sample of each in turn, RUNS times), so that a
// change in the machine's load touches all of them alike. Standard input is /dev/null.
// Standard output goes to FILE, or else to an unlinked temporary regular file: never to
// /dev/null, since grep stops at its first match when it sees its output going there.
// Standard error goes to FILE of -e, or else to /dev/null.
// The result is one line on standard output per sequence, in order:
//   median=SECONDS min=SECONDS max=SECONDS cpu=SECONDS maxrss_kb=KB status=N runs=N
// where cpu is the median user and system time and status the largest exit status of any
// command in any run. A child's maximum resident set counts from that of the process it was
// started from (Linux carries it across exec), so this tool is linked statically: its own few
// hundred kilobytes are the floor of every figure. This is a development tool on POSIX; it
// calls the host directly.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// Timed runs when -n is not given.
constexpr int kDefaultRuns = 5;
// Untimed runs first, so that files sit in the page cache and the programs are loaded.
constexpr int kDefaultWarmups = 1;
// The argument that separates the commands of a sequence.
constexpr std::string_view kSeparator = ";;";
// The argument that separates the sequences measured side by side.
constexpr std::string_view kAlternative = ":::";

struct Settings {
  int runs = kDefaultRuns;
  int warmups = kDefaultWarmups;
  const char* dir = nullptr;       // working directory of the commands, or the current one
  const char* out_path = nullptr;  // where standard output goes, or a temporary file
  const char* err_path = nullptr;  // where standard error goes, or /dev/null
  std::vector<std::vector<std::vector<char*>>> sequences;  // commands null-terminated for exec
};

struct RunResult {
  double seconds = 0;      // wall time
  double cpu_seconds = 0;  // user and system time of the commands
  long maxrss_kb = 0;
  int status = 0;
};

[[noreturn]] void fail(const std::string& message) {
  fprintf(stderr, "measure: %s\n", message.c_str());
  exit(2);
}

int usage() {
  fprintf(stderr,
          "usage: measure [-n RUNS] [-w WARMUPS] [-C DIR] [-o FILE] [-e FILE] -- SEQUENCE "
          "[':::' SEQUENCE]...\n"
          "       SEQUENCE: CMD [ARG...] [';;' CMD [ARG...]]...\n");
  return 2;
}

int count_argument(const char* text, int least) {
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < least || value > 100000) fail("bad count '" + std::string(text) + "'");
  return static_cast<int>(value);
}

bool parse(int argc, char** argv, Settings& s) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return false;
    if (arg == "-n")
      s.runs = count_argument(argv[++i], 1);
    else if (arg == "-w")
      s.warmups = count_argument(argv[++i], 0);
    else if (arg == "-C")
      s.dir = argv[++i];
    else if (arg == "-o")
      s.out_path = argv[++i];
    else if (arg == "-e")
      s.err_path = argv[++i];
    else
      return false;
  }
  std::vector<std::vector<char*>> sequence;
  std::vector<char*> command;
  for (; i <= argc; ++i) {
    bool at_end = i == argc;
    if (at_end || argv[i] == kSeparator || argv[i] == kAlternative) {
      if (command.empty()) return false;
      command.push_back(nullptr);
      sequence.push_back(command);
      command.clear();
      if (at_end || argv[i] == kAlternative) {
        s.sequences.push_back(sequence);
        sequence.clear();
      }
    } else {
      command.push_back(argv[i]);
    }
  }
  return true;
}

// Where the commands' standard output goes: a fresh, empty regular file for every command.
int open_output(const Settings& s, int scratch) {
  if (s.out_path) {
    int fd = open(s.out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(std::string("cannot open '") + s.out_path + "': " + strerror(errno));
    return fd;
  }
  if (ftruncate(scratch, 0) != 0 || lseek(scratch, 0, SEEK_SET) != 0) fail("cannot empty the output file");
  return dup(scratch);
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Runs a sequence once.
RunResult run_once(const Settings& s, const std::vector<std::vector<char*>>& sequence, int scratch,
                   int null_in, int err_fd) {
  RunResult result;
  double start = now();
  for (const std::vector<char*>& command : sequence) {
    int out_fd = open_output(s, scratch);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null_in, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (s.dir) posix_spawn_file_actions_addchdir_np(&actions, s.dir);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, command[0], &actions, nullptr, command.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_fd);
    if (error != 0) fail(std::string("cannot run '") + command[0] + "': " + strerror(error));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
      if (errno != EINTR) fail(std::string("wait4: ") + strerror(errno));
    if (WIFSIGNALED(status)) fail(std::string("'") + command[0] + "' ended by signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) == 127) fail(std::string("'") + command[0] + "' could not be executed");
    result.status = std::max(result.status, WEXITSTATUS(status));
    result.maxrss_kb = std::max(result.maxrss_kb, usage.ru_maxrss);
    result.cpu_seconds += seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  }
  result.seconds = now() - start;
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!parse(argc, argv, s)) return usage();

  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int err_fd = s.err_path ? open(s.err_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                          : open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_in < 0 || err_fd < 0) fail("cannot open /dev/null or the error file");
  int scratch = -1;
  if (!s.out_path) {
    const char* tmp = getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/measure.XXXXXX";
    scratch = mkostemp(name.data(), O_CLOEXEC);
    if (scratch < 0) fail("cannot create a temporary file");
    unlink(name.c_str());
  }

  for (int i = 0; i < s.warmups; ++i)
    for (const auto& sequence : s.sequences) run_once(s, sequence, scratch, null_in, err_fd);
  size_t count = s.sequences.size();
  std::vector<std::vector<double>> times(count), cpu(count);
  std::vector<long> maxrss_kb(count, 0);
  std::vector<int> status(count, 0);
  for (int i = 0; i < s.runs; ++i) {
    for (size_t k = 0; k < count; ++k) {
      RunResult r = run_once(s, s.sequences[k], scratch, null_in, err_fd);
      times[k].push_back(r.seconds);
      cpu[k].push_back(r.cpu_seconds);
      maxrss_kb[k] = std::max(maxrss_kb[k], r.maxrss_kb);
      status[k] = std::max(status[k], r.status);
    }
  }
  for (size_t k = 0; k < count; ++k)
    printf("median=%.6f min=%.6f max=%.6f cpu=%.6f maxrss_kb=%ld status=%d runs=%d\n", median(times[k]),
           *std::min_element(times[k].begin(), times[k].end()),
           *std::max_element(times[k].begin(), times[k].end()), median(cpu[k]), maxrss_kb[k], status[k],
           s.runs);
  return 0;
}

// alternate.cc - the benchmark runner: runs two or more commands in turn,
// one run of each per round, and reports for each its median wall time
// and its peak resident memory.
//
//   bench_alternate RUNS WARMUP cmd1 args... :: cmd2 args... [:: ...]
//
// Rounds alternate the order (1 2, 2 1, 1 2, ...) so that neither command
// always runs on a cache the other just warmed.  Each command's standard
// output and error go to /dev/null; any run that does not end with status
// 0 stops the whole measurement with status 1, so a broken command never
// passes for a fast one.  The output is one line per command:
//
//   <index> <median ms> <p10 ms> <p90 ms> <peak RSS KiB> <median RSS KiB> <ratio>
//
// where <ratio> is the median over the rounds of the first command's time
// divided by this command's time in the same round (1 for the first
// command): a ratio of pairs run side by side, which a load that comes and
// goes disturbs less than a ratio of two medians.
//
// The peak memory is the child's ru_maxrss from wait4, as /usr/bin/time
// reports it.  This runner touches little memory of its own (it is linked
// statically where the system allows), so the copy of it that every child
// starts as before exec adds next to nothing to the child's figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kMaxCommands = 8;

struct Command {
  std::vector<char*> argv;  // null-terminated
  std::vector<double> millis;
  std::vector<long> rssKib;
};

double nowMillis() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs cmd once with its output discarded.  Returns false (after saying
// why on standard error) when it cannot be started or does not end with
// status 0; otherwise records its wall time and peak RSS when `keep`.
bool runOnce(Command& cmd, bool keep) {
  double start = nowMillis();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_alternate: fork");
    return false;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
    execvp(cmd.argv[0], cmd.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("bench_alternate: wait4");
    return false;
  }
  double elapsed = nowMillis() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_alternate: '%s' ended with status %d\n", cmd.argv[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return false;
  }
  if (keep) {
    cmd.millis.push_back(elapsed);
    cmd.rssKib.push_back(usage.ru_maxrss);
  }
  return true;
}

// The value at fraction q (0..1) of the sorted sample, by the nearest rank.
template <typename T>
T quantile(std::vector<T> v, double q) {
  std::sort(v.begin(), v.end());
  size_t i = size_t(q * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

// Status 0 with the figures printed; 1 when a command failed; 2 for a bad
// command line.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_alternate RUNS WARMUP cmd args... [:: cmd args...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  int warmup = std::atoi(argv[2]);
  if (runs < 1 || warmup < 0) {
    std::fprintf(stderr, "bench_alternate: RUNS must be at least 1, WARMUP at least 0\n");
    return 2;
  }
  std::vector<Command> cmds(1);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "::") == 0) {
      if (cmds.size() == size_t(kMaxCommands)) {
        std::fprintf(stderr, "bench_alternate: at most %d commands\n", kMaxCommands);
        return 2;
      }
      cmds.emplace_back();
      continue;
    }
    cmds.back().argv.push_back(argv[i]);
  }
  for (Command& c : cmds) {
    if (c.argv.empty()) {
      std::fprintf(stderr, "bench_alternate: an empty command\n");
      return 2;
    }
    c.argv.push_back(nullptr);
    c.millis.reserve(size_t(runs));
    c.rssKib.reserve(size_t(runs));
  }
  const size_t n = cmds.size();
  for (int round = 0; round < warmup + runs; ++round) {
    for (size_t k = 0; k < n; ++k) {
      size_t which = round % 2 == 0 ? k : n - 1 - k;
      if (!runOnce(cmds[which], round >= warmup)) return 1;
    }
  }
  for (size_t k = 0; k < n; ++k) {
    const Command& c = cmds[k];
    std::vector<double> ratios;
    ratios.reserve(c.millis.size());
    for (size_t r = 0; r < c.millis.size(); ++r)
      ratios.push_back(c.millis[r] > 0 ? cmds[0].millis[r] / c.millis[r] : 0.0);
    std::printf("%zu %.3f %.3f %.3f %ld %ld %.4f\n", k + 1, quantile(c.millis, 0.5),
                quantile(c.millis, 0.1), quantile(c.millis, 0.9),
                *std::max_element(c.rssKib.begin(), c.rssKib.end()), quantile(c.rssKib, 0.5),
                quantile(ratios, 0.5));
  }
  return 0;
}

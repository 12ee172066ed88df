// Runs the application's start-up program and the bare Qt program side by
// side, several times each in alternating order, and prints the medians of
// the time from launch to the loaded screen and of the peak memory, with
// their ratios. "Launch" is the CLOCK_REALTIME instant the child takes just
// before exec; the programs report the instants of their steps on descriptor 3.
//
//   startup_runner RUNS APP_PROGRAM BARE_PROGRAM

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_report.h"

namespace {

struct Run {
  bool ok = false;
  std::vector<std::pair<std::string, double>> steps;  // ms since launch, in report order
  double loadedMs = -1;
  double peakMb = -1;
};

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Run launch(const char* program) {
  Run run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  auto* launched = static_cast<long long*>(
      mmap(nullptr, sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 3);
    if (fds[1] != 3) close(fds[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    setenv("BENCH_REPORT_FD", "3", 1);
    *launched = bench::realtimeNs();
    execl(program, program, static_cast<char*>(nullptr));
    std::perror(program);
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const long long start = *launched;
  munmap(launched, sizeof(long long));

  std::istringstream lines(output);
  std::string name;
  long long value = 0;
  while (lines >> name >> value) {
    if (name == "peak_kb") {
      run.peakMb = value / 1024.0;
    } else {
      const double ms = (value - start) / 1e6;
      run.steps.emplace_back(name, ms);
      if (name == "loaded") run.loadedMs = ms;
    }
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.loadedMs >= 0 && run.peakMb > 0;
  if (!run.ok) std::fprintf(stderr, "%s: no complete report (status %d)\n", program, status);
  return run;
}

struct Series {
  std::vector<Run> runs;
  int failures = 0;
  void add(Run run) {
    if (run.ok) {
      runs.push_back(std::move(run));
    } else {
      ++failures;
    }
  }
  double loaded() const {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.loadedMs);
    return median(v);
  }
  double peak() const {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.peakMb);
    return median(v);
  }
  // Median time since launch of each step, in the order of the first run.
  void printSteps(const char* title) const {
    if (runs.empty()) return;
    std::printf("%s, median ms since launch (and since the step before):\n", title);
    double before = 0;
    for (const auto& [name, unused] : runs.front().steps) {
      std::vector<double> v;
      for (const Run& r : runs) {
        for (const auto& [n, ms] : r.steps)
          if (n == name) v.push_back(ms);
      }
      const double at = median(v);
      std::printf("  %-16s %8.1f  (+%.1f)\n", name.c_str(), at, at - before);
      before = at;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: startup_runner RUNS APP_PROGRAM BARE_PROGRAM\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  Series app;
  Series bare;
  // One untimed start of each first, so neither pays for a cold page cache alone.
  launch(argv[2]);
  launch(argv[3]);
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) {
      app.add(launch(argv[2]));
      bare.add(launch(argv[3]));
    } else {
      bare.add(launch(argv[3]));
      app.add(launch(argv[2]));
    }
  }
  if (app.runs.empty() || bare.runs.empty()) {
    std::fprintf(stderr, "startup_runner: a program never reported its loaded screen\n");
    return 1;
  }

  app.printSteps("application");
  bare.printSteps("bare Qt window");
  std::printf("runs: %zu application, %zu bare (%d and %d failed)\n", app.runs.size(), bare.runs.size(),
              app.failures, bare.failures);
  std::printf("%-34s %10s %10s %8s\n", "median", "app", "bare Qt", "ratio");
  std::printf("%-34s %10.1f %10.1f %7.2fx  (aim <= 1.10x)\n", "launch to loaded screen (ms)", app.loaded(),
              bare.loaded(), app.loaded() / bare.loaded());
  std::printf("%-34s %10.1f %10.1f %7.2fx  (aim <= 1.05x)\n", "peak memory VmHWM (MB)", app.peak(), bare.peak(),
              app.peak() / bare.peak());
  return app.failures + bare.failures == 0 ? 0 : 1;
}

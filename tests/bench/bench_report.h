#pragma once
// What the start-up benchmark programs report to tools/bench-startup's runner:
// "<name> <CLOCK_REALTIME ns>" per step and "peak_kb <VmHWM>" at the end. The
// lines go to file descriptor 3 when the runner opened it (stdout carries the
// application's own log), else to stderr.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

inline long long realtimeNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The process's peak resident set so far (VmHWM), in kB; -1 when unreadable.
inline long peakResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kb = std::strtol(line + 6, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kb;
}

inline void report(const std::string& line) {
  static const int fd = [] {
    const char* named = std::getenv("BENCH_REPORT_FD");
    return named != nullptr ? std::atoi(named) : 2;
  }();
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) std::perror("bench report");
}

inline void step(const char* name, long long atNs) { report(std::string(name) + " " + std::to_string(atNs)); }
inline void step(const char* name) { step(name, realtimeNs()); }

}  // namespace bench

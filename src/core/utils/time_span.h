#pragma once
#include <chrono>
#include <cstdint>

// Whole milliseconds from start to end: microseconds / 1000, truncated toward zero.
template <class Clock, class Duration>
std::int64_t Time_GetPassed(std::chrono::time_point<Clock, Duration> start,
                            std::chrono::time_point<Clock, Duration> end) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
  return micros / 1000;
}

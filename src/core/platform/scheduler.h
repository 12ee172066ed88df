#pragma once
#include <chrono>
#include <functional>

// Work that comes back to the user-interface thread: now, or after a delay.
// Work may be posted from any thread (a worker hands its result back this way).
// The app implements it with Qt timers; tests use a manual scheduler whose
// clock they advance, so a "3 second wait" costs no real time.
class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;
  using Task = std::function<void()>;
  virtual ~Scheduler() = default;
  virtual void post(Task task) = 0;
  virtual void postDelayed(std::chrono::milliseconds delay, Task task) = 0;
  virtual Clock::time_point now() const = 0;
};

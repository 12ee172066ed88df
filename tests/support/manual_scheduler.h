#pragma once
#include <map>
#include <mutex>
#include <utility>

#include "platform/scheduler.h"

// A scheduler whose clock only moves when the test says so. Work may be
// posted from any thread (as the platform's worker threads do); it runs on
// the thread that advances the clock.
class ManualScheduler : public Scheduler {
 public:
  void post(Task task) override { postDelayed(std::chrono::milliseconds(0), std::move(task)); }
  void postDelayed(std::chrono::milliseconds delay, Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.emplace(now_ + delay, std::move(task));
  }
  Clock::time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // Runs everything due within `span`, in due order, moving the clock along.
  void advance(std::chrono::milliseconds span) {
    std::unique_lock lock(mutex_);
    const Clock::time_point end = now_ + span;
    while (!tasks_.empty() && tasks_.begin()->first <= end) {
      auto next = tasks_.begin();
      now_ = next->first;
      Task task = std::move(next->second);
      tasks_.erase(next);
      lock.unlock();
      task();
      lock.lock();
    }
    now_ = end;
  }
  void runDue() { advance(std::chrono::milliseconds(0)); }
  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  mutable std::mutex mutex_;
  Clock::time_point now_{};
  std::multimap<Clock::time_point, Task> tasks_;
};

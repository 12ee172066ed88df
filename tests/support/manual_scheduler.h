#pragma once
#include <map>
#include <utility>

#include "platform/scheduler.h"

// A scheduler whose clock only moves when the test says so.
class ManualScheduler : public Scheduler {
 public:
  void post(Task task) override { postDelayed(std::chrono::milliseconds(0), std::move(task)); }
  void postDelayed(std::chrono::milliseconds delay, Task task) override {
    tasks_.emplace(now_ + delay, std::move(task));
  }
  Clock::time_point now() const override { return now_; }

  // Runs everything due within `span`, in due order, moving the clock along.
  void advance(std::chrono::milliseconds span) {
    const Clock::time_point end = now_ + span;
    while (!tasks_.empty() && tasks_.begin()->first <= end) {
      auto next = tasks_.begin();
      now_ = next->first;
      Task task = std::move(next->second);
      tasks_.erase(next);
      task();
    }
    now_ = end;
  }
  void runDue() { advance(std::chrono::milliseconds(0)); }
  std::size_t pending() const { return tasks_.size(); }

 private:
  Clock::time_point now_{};
  std::multimap<Clock::time_point, Task> tasks_;
};

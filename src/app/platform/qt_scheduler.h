#pragma once
#include "platform/scheduler.h"

// Runs posted work on the Qt event loop of the user-interface thread.
class QtScheduler : public Scheduler {
 public:
  void post(Task task) override;
  void postDelayed(std::chrono::milliseconds delay, Task task) override;
  Clock::time_point now() const override;
};

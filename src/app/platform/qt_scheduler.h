#pragma once
#include "platform/scheduler.h"

// Runs posted work on the Qt event loop of the user-interface thread. Work
// posted from another thread (the USB worker) crosses through one locked
// queue, so what it carries is handed over under a lock the thread checker
// sees (Qt's own event queue locking is invisible to it).
class QtScheduler : public Scheduler {
 public:
  void post(Task task) override;
  void postDelayed(std::chrono::milliseconds delay, Task task) override;
  Clock::time_point now() const override;
};

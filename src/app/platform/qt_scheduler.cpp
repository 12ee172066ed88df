#include "platform/qt_scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <deque>
#include <mutex>
#include <utility>

namespace {

// The work waiting for the UI thread, whichever scheduler posted it.
class UiQueue {
 public:
  // True when the queue was empty: the caller asks for a drain.
  bool push(std::chrono::milliseconds delay, Scheduler::Task task) {
    std::lock_guard lock(mutex_);
    const bool first = tasks_.empty();
    tasks_.emplace_back(delay, std::move(task));
    return first;
  }

  // On the UI thread: runs what is due now, starts timers for the rest.
  void drain() {
    std::deque<std::pair<std::chrono::milliseconds, Scheduler::Task>> due;
    {
      std::lock_guard lock(mutex_);
      due.swap(tasks_);
    }
    for (auto& [delay, task] : due) {
      if (delay.count() <= 0) {
        task();
      } else {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
      }
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::pair<std::chrono::milliseconds, Scheduler::Task>> tasks_;
};

UiQueue& uiQueue() {
  static UiQueue queue;
  return queue;
}

}  // namespace

void QtScheduler::post(Task task) { postDelayed(std::chrono::milliseconds(0), std::move(task)); }

void QtScheduler::postDelayed(std::chrono::milliseconds delay, Task task) {
  if (!uiQueue().push(delay, std::move(task))) return;  // a drain is already asked for
  // The application object as context: the drain runs on its (the UI)
  // thread. The call carries nothing: all it needs is in the locked queue.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { uiQueue().drain(); }, Qt::QueuedConnection);
}

Scheduler::Clock::time_point QtScheduler::now() const { return Clock::now(); }

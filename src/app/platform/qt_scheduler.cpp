#include "platform/qt_scheduler.h"

#include <QCoreApplication>
#include <QTimer>

void QtScheduler::post(Task task) { postDelayed(std::chrono::milliseconds(0), std::move(task)); }

void QtScheduler::postDelayed(std::chrono::milliseconds delay, Task task) {
  // The application object as context: the task runs on its (the UI) thread
  // even when posted from a worker.
  QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
}

Scheduler::Clock::time_point QtScheduler::now() const { return Clock::now(); }

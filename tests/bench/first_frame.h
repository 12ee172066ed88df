#pragma once
// The end of a start-up program's first frame that shows its content: the
// event in which the content was painted (the window's expose or update) has
// been handled to its end, so the whole frame is painted and handed to the
// display. Reports when that event began ("frame_began") and ended
// ("loaded") and the peak memory so far, then quits. Work a program posts for after its first frame (the application's
// window icon) is not counted.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

#include "bench_report.h"

namespace bench {

class FirstFrameApplication : public QApplication {
 public:
  // `isContent` tells whether a painted widget is the content waited for.
  template <class IsContent>
  FirstFrameApplication(int& argc, char** argv, IsContent isContent)
      : QApplication(argc, argv), isContent_(std::move(isContent)) {}

  bool notify(QObject* receiver, QEvent* event) override {
    if (!done_ && !contentPainted_ && event->type() == QEvent::Paint) {
      if (auto* widget = qobject_cast<QWidget*>(receiver)) contentPainted_ = isContent_(widget);
    }
    if (depth_ == 0) outermostBegan_ = realtimeNs();
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    if (!done_ && contentPainted_ && depth_ == 0) {
      done_ = true;
      step("frame_began", outermostBegan_);
      step("loaded");
      report("peak_kb " + std::to_string(peakResidentKb()));
      QTimer::singleShot(0, this, &QCoreApplication::quit);
    }
    return result;
  }

 private:
  std::function<bool(QWidget*)> isContent_;
  int depth_ = 0;  // events being handled, one inside another
  long long outermostBegan_ = 0;
  bool contentPainted_ = false;
  bool done_ = false;
};

}  // namespace bench

// The yardstick for the application's start-up: a bare Qt Widgets program
// that shows one window of the application's size and quits after its first
// paint, reporting the time of that paint and its peak memory.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include "bench_report.h"

namespace {

// Reports the first paint of the watched widget, then quits.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!done_ && object == watched_ && event->type() == QEvent::Paint) {
      done_ = true;
      // Once the whole first frame is painted and shown: its time and the
      // peak memory (what follows at once, such as the window icon, counts).
      QTimer::singleShot(0, qApp, [] {
        bench::step("loaded");
        bench::report("peak_kb " + std::to_string(bench::peakResidentKb()));
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  QWidget* watched_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bench::step("main");
  QApplication application(argc, argv);
  bench::step("qapplication");
  QMainWindow window;
  window.setWindowTitle("bare");
  window.setCentralWidget(new QLabel("Hello", &window));
  window.resize(1024, 720);
  FirstPaint watcher(window.centralWidget());
  window.show();
  bench::step("shown");
  return application.exec();
}

// The yardstick for the application's start-up: a bare Qt Widgets program
// that shows one window of the application's size and quits after its first
// frame, reporting the time of that frame and its peak memory.

#include <QLabel>
#include <QMainWindow>

#include "bench_report.h"
#include "first_frame.h"

int main(int argc, char** argv) {
  bench::step("main");
  QLabel* label = nullptr;
  bench::FirstFrameApplication application(argc, argv, [&label](QWidget* painted) { return painted == label; });
  bench::step("qapplication");
  QMainWindow window;
  window.setWindowTitle("bare");
  label = new QLabel("Hello", &window);
  window.setCentralWidget(label);
  window.resize(1024, 720);
  window.show();
  bench::step("shown");
  return application.exec();
}

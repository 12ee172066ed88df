// The USB worker: jobs in order, off the caller's thread, and an exit that
// waits for the exchange under way instead of cutting it short.

#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/usb_worker.h"

// Posts jobs that record what they did and calls finish() before reading the results. That call
// has to wait for the worker, because the jobs write to locals of the test by reference. A job
// that throws must not keep the next one from running, and a post after finish() must be refused.
class UsbWorkerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void jobsRunInOrderOffTheCallersThread() {
    UsbWorker worker;
    std::vector<int> order;
    std::atomic<bool> elsewhere{true};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i) {
      QVERIFY(worker.post([&, i] {
        if (std::this_thread::get_id() == caller) elsewhere = false;
        order.push_back(i);
      }));
    }
    worker.finish();
    QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4}));
    QVERIFY(elsewhere);
  }

  void finishWaitsForTheJobUnderWayAndRefusesNewOnes() {
    UsbWorker worker;
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    QVERIFY(worker.post([&] {
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ended = true;
    }));
    // The job has to be running before finish() is called; otherwise this would show only that a
    // waiting job still gets its turn.
    QTRY_VERIFY(started);
    worker.finish();
    QVERIFY(ended);
    QVERIFY(!worker.post([] {}));
  }

  void aThrowingJobDoesNotStopTheWorker() {
    UsbWorker worker;
    bool ran = false;
    QVERIFY(worker.post([] { throw std::runtime_error("device gone"); }));
    QVERIFY(worker.post([&] { ran = true; }));
    worker.finish();
    QVERIFY(ran);
  }
};

QTEST_MAIN(UsbWorkerTest)
#include "usb_worker_test.moc"

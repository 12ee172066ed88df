// The USB worker: jobs in order, off the caller's thread, and an exit that
// waits for the exchange under way instead of cutting it short.

#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/link_worker.h"

class LinkWorkerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void jobsRunInOrderOffTheCallersThread() {
    LinkWorker worker;
    std::vector<int> order;
    // Atomic because the jobs write it on the worker's thread while this one owns it; order needs
    // no lock, since it is read after finish() has returned.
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
    LinkWorker worker;
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    QVERIFY(worker.post([&] {
      started = true;
      // Long enough for finish() to be called while the job still runs; a finish that did not wait
      // would return with ended still false.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ended = true;
    }));
    // Without this wait finish() might meet a job that is still queued, not one under way.
    QTRY_VERIFY(started);
    worker.finish();
    QVERIFY(ended);
    QVERIFY(!worker.post([] {}));
  }

  void aThrowingJobDoesNotStopTheWorker() {
    LinkWorker worker;
    bool ran = false;
    QVERIFY(worker.post([] { throw std::runtime_error("device gone"); }));
    // Queued behind the throwing job, so it runs if the thread outlived the exception.
    QVERIFY(worker.post([&] { ran = true; }));
    worker.finish();
    QVERIFY(ran);
  }
};

QTEST_MAIN(LinkWorkerTest)
#include "link_worker_test.moc"

// A link's worker: jobs in order, off the caller's thread, and an exit that
// waits for the exchange under way instead of cutting it short.

#include "utils/link_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(LinkWorker, RunsJobsInOrderOffTheCallersThread) {
  LinkWorker worker;
  std::vector<int> order;
  std::atomic<bool> elsewhere{true};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(worker.post([&, i] {
      if (std::this_thread::get_id() == caller) elsewhere = false;
      order.push_back(i);
    }));
  }
  worker.finish();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(elsewhere);
}

TEST(LinkWorker, FinishWaitsForTheJobUnderWayAndRefusesNewOnes) {
  LinkWorker worker;
  std::promise<void> started;
  std::atomic<bool> ended{false};
  ASSERT_TRUE(worker.post([&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ended = true;
  }));
  started.get_future().wait();
  worker.finish();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(worker.post([] {}));
}

TEST(LinkWorker, AThrowingJobDoesNotStopTheWorker) {
  LinkWorker worker;
  bool ran = false;
  ASSERT_TRUE(worker.post([] { throw std::runtime_error("device gone"); }));
  ASSERT_TRUE(worker.post([&] { ran = true; }));
  worker.finish();
  EXPECT_TRUE(ran);
}

}  // namespace

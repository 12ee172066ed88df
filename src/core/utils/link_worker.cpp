/*
 * Runs posted jobs one at a time on a thread of its own. post() appends to a queue under the mutex
 * and loop() takes from its front, sleeping on the condition variable while it is empty. finish()
 * sets its flag under the same mutex, so a job is either queued before it and still run, or
 * refused.
 */
#include "utils/link_worker.h"

#include <exception>
#include <string>

#include "utils/debug_console.h"

namespace {
constexpr const char* kTag = "link_worker";
}

// thread_ is the last member declared, so the mutex, queue and flags exist before loop() touches
// them.
LinkWorker::LinkWorker() : thread_([this] { loop(); }) {}

LinkWorker::~LinkWorker() { finish(); }

bool LinkWorker::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) {
      logWarning("exchange refused: the application is closing", kTag);
      return false;
    }
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void LinkWorker::finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    if (busy_ || !jobs_.empty()) logInfo("waiting for the exchange under way to end", kTag);
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void LinkWorker::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // finishing, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
    }
    // Runs without the mutex, so post() does not wait for a long job. An exception leaving the
    // thread function would end the process.
    try {
      job();
    } catch (const std::exception& error) {
      logError(std::string("link job failed: ") + error.what(), kTag);
    }
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
}

LinkWorker& usbWorker() {
  static LinkWorker worker;
  return worker;
}

LinkWorker& nfcWorker() {
  static LinkWorker worker;
  return worker;
}

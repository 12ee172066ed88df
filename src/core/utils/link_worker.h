#pragma once
// A thread that runs one link's exchanges for the whole application, one after
// the other: one for USB, one for NFC. An exchange can hold its thread for
// seconds (1 s per unanswered USB transfer, 2 s per unanswered tag command),
// so it never runs on the user-interface thread; and the application's exit
// waits for the exchange under way, so that quitting never cuts a write to a
// device short.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class LinkWorker {
 public:
  using Job = std::function<void()>;

  LinkWorker();
  ~LinkWorker();  // finish()
  LinkWorker(const LinkWorker&) = delete;
  LinkWorker& operator=(const LinkWorker&) = delete;

  // Runs the job on the worker thread after the jobs posted before it.
  // Once finish() has begun, jobs are refused (false).
  bool post(Job job);
  // Runs every job already posted, then ends the thread. Called once the
  // event loop has ended (and by the destructor).
  void finish();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool finishing_ = false;
  bool busy_ = false;
  std::thread thread_;
};

// The application's workers, created on first use.
LinkWorker& usbWorker();
LinkWorker& nfcWorker();

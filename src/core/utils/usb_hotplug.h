#pragma once
// Arrivals and removals of the amplifiers (vendor 0x04D8) from libusb's
// hot-plug callbacks, handled on a libusb event thread of the service's own
// and delivered to the subscribers through the Scheduler (the app's runs them
// on the user-interface thread). Where libusb offers no hot-plug support the
// device list is polled instead, with the same notifications.
//
// The device number of a notification is bus number × 256 + device address.
// A notification identical (number and kind) to the previous one is dropped.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/hotplug_service.h"
#include "platform/scheduler.h"

struct libusb_context;

class UsbHotplugService : public HotplugService {
 public:
  struct Options {
    bool forcePolling = false;  // poll even when libusb has hot-plug support
    std::chrono::milliseconds pollInterval{2000};
  };

  explicit UsbHotplugService(Scheduler& scheduler);
  UsbHotplugService(Scheduler& scheduler, Options options);
  // Stops the event thread; nothing is delivered afterwards.
  ~UsbHotplugService() override;
  UsbHotplugService(const UsbHotplugService&) = delete;
  UsbHotplugService& operator=(const UsbHotplugService&) = delete;

  int subscribe(Handler handler) override;
  void unsubscribe(int id) override;

  // True when the service watches by polling the device list.
  bool polling() const { return polling_; }
  // False when libusb could not be started: no notification will come.
  bool running() const { return thread_.joinable(); }

  // Where detected arrivals and removals enter (any thread): drops a repeat
  // of the previous notification, posts the others to the subscribers.
  void notify(const HotplugNotification& notification);

 private:
  struct Shared;  // outlives the service in tasks still queued on the scheduler

  void runEvents();
  void runPolling(std::set<int> known);

  Scheduler& scheduler_;
  Options options_;
  std::shared_ptr<Shared> shared_;
  libusb_context* context_ = nullptr;
  int callbackHandle_ = 0;
  bool callbackRegistered_ = false;
  bool polling_ = false;
  std::atomic<bool> stopping_{false};
  std::mutex pollMutex_;
  std::condition_variable pollWake_;
  std::thread thread_;
};

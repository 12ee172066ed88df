/*
 * Watches USB for devices of one vendor and tells subscribers when one comes or goes. The
 * constructor picks libusb callbacks or polling and starts one thread for it; both ways end in
 * notify(), which drops a repeat and posts a task to the scheduler. That task calls the handlers,
 * so they run wherever the scheduler runs its tasks. Subscribers and the last notification sit in
 * a shared block that queued tasks reach through a weak pointer, which lets the service be
 * destroyed while tasks are still waiting.
 */
#include "utils/usb_hotplug.h"

#include <libusb.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "utils/debug_console.h"
#include "utils/usb_utils.h"

namespace {

constexpr const char* kTag = "usb_hotplug";

// Bus 1, address 5 gives 261. Both parts fit in a byte, so two different pairs cannot give the
// same number.
int deviceNumber(libusb_device* device) {
  return libusb_get_bus_number(device) * 256 + libusb_get_device_address(device);
}

// Device numbers of the family's devices attached now.
std::set<int> vendorDeviceNumbers(libusb_context* context) {
  std::set<int> numbers;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  if (count < 0) return numbers;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS && descriptor.idVendor == kOrvUsbVendorId)
      numbers.insert(deviceNumber(list[i]));
  }
  // The 1 also drops the list's reference on each device; only the numbers are kept.
  libusb_free_device_list(list, 1);
  return numbers;
}

}  // namespace

struct UsbHotplugService::Shared {
  std::mutex mutex;
  bool alive = true;
  int nextId = 1;
  std::map<int, Handler> handlers;
  std::optional<HotplugNotification> last;
};

UsbHotplugService::UsbHotplugService(Scheduler& scheduler) : UsbHotplugService(scheduler, Options{}) {}

UsbHotplugService::UsbHotplugService(Scheduler& scheduler, Options options)
    : scheduler_(scheduler), options_(options), shared_(std::make_shared<Shared>()) {
  const int result = libusb_init(&context_);
  if (result != LIBUSB_SUCCESS) {
    logError(std::string("hot-plug: libusb_init: ") + libusb_error_name(result), kTag);
    // With no context and no thread, running() is false and the destructor has nothing to join or
    // close.
    context_ = nullptr;
    return;
  }
  polling_ = options_.forcePolling || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG);
  if (polling_) {
    logWarning("hot-plug: no hot-plug support, polling the device list every " +
                   std::to_string(options_.pollInterval.count()) + " ms",
               kTag);
    // The first list is taken before the constructor returns, so a device
    // unplugged right after start is still reported.
    thread_ = std::thread([this, known = vendorDeviceNumbers(context_)]() mutable { runPolling(std::move(known)); });
    return;
  }
  libusb_hotplug_callback_handle handle = 0;
  // No flag asks for devices already attached, so only changes from now on are reported.
  const int registered = libusb_hotplug_register_callback(
      context_,
      static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
      static_cast<libusb_hotplug_flag>(0), kOrvUsbVendorId, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
      [](libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) -> int {
        static_cast<UsbHotplugService*>(self)->notify(
            {deviceNumber(device),
             event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? HotplugKind::arrived : HotplugKind::left});
        return 0;  // stay registered
      },
      this, &handle);
  if (registered != LIBUSB_SUCCESS) {
    logError(std::string("hot-plug: cannot register the callback: ") + libusb_error_name(registered), kTag);
    libusb_exit(context_);
    context_ = nullptr;
    return;
  }
  callbackHandle_ = handle;
  callbackRegistered_ = true;
  thread_ = std::thread([this] { runEvents(); });
}

UsbHotplugService::~UsbHotplugService() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->alive = false;
    shared_->handlers.clear();
  }
  {
    // stopping_ is atomic, yet it is set under the mutex: otherwise the polling thread could test
    // it, miss the wake-up and sleep a whole interval more.
    std::lock_guard<std::mutex> lock(pollMutex_);
    stopping_ = true;
  }
  pollWake_.notify_all();
  // Deregistering wakes the event thread out of libusb_handle_events.
  if (callbackRegistered_) libusb_hotplug_deregister_callback(context_, callbackHandle_);
  // The thread uses the context, so it must have ended before libusb_exit.
  if (thread_.joinable()) thread_.join();
  if (context_) libusb_exit(context_);
}

int UsbHotplugService::subscribe(Handler handler) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  const int id = shared_->nextId++;
  shared_->handlers.emplace(id, std::move(handler));
  return id;
}

void UsbHotplugService::unsubscribe(int id) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->handlers.erase(id);
}

void UsbHotplugService::notify(const HotplugNotification& notification) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // After "261 arrived" a second "261 arrived" is dropped, while "261 left" passes and becomes
    // the new reference.
    if (!shared_->alive || shared_->last == notification) return;
    shared_->last = notification;
  }
  std::weak_ptr<Shared> weak = shared_;
  scheduler_.post([weak, notification] {
    std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    std::vector<Handler> handlers;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!shared->alive) return;
      // The handlers are copied and called without the mutex, so a handler may itself subscribe or
      // unsubscribe without a deadlock. Such a change counts from the next task on.
      for (const auto& [id, handler] : shared->handlers) handlers.push_back(handler);
    }
    for (const Handler& handler : handlers) handler(notification);
  });
}

void UsbHotplugService::runEvents() {
  while (!stopping_) {
    // Waits at most 200 ms, so stopping_ is read again even when no event comes.
    timeval timeout{0, 200000};
    libusb_handle_events_timeout_completed(context_, &timeout, nullptr);
  }
}

void UsbHotplugService::runPolling(std::set<int> known) {
  std::unique_lock<std::mutex> lock(pollMutex_);
  while (!stopping_) {
    pollWake_.wait_for(lock, options_.pollInterval, [this] { return stopping_.load(); });
    if (stopping_) break;
    // Listing the devices can take a while; without the lock the destructor can set stopping_
    // meanwhile.
    lock.unlock();
    const std::set<int> now = vendorDeviceNumbers(context_);
    // With known {261, 262} and now {262, 263}, 261 is reported as left first, then 263 as
    // arrived.
    for (int number : known)
      if (!now.count(number)) notify({number, HotplugKind::left});
    for (int number : now)
      if (!known.count(number)) notify({number, HotplugKind::arrived});
    known = now;
    lock.lock();
  }
}


/*
 * Holds the process-wide scheduler and hotplug service, each built on first use unless one was set
 * before. Setting null makes the next call build the default again. The default hotplug service
 * receives the scheduler current at its creation, so a replacement scheduler has to be set first.
 */
#include "platform/app_services.h"

#include "platform/qt_scheduler.h"
#include "utils/usb_hotplug.h"

namespace {

std::shared_ptr<Scheduler>& schedulerInstance() {
  static std::shared_ptr<Scheduler> scheduler;
  return scheduler;
}

std::shared_ptr<HotplugService>& hotplugInstance() {
  static std::shared_ptr<HotplugService> service;
  return service;
}

}  // namespace

Scheduler& uiScheduler() {
  auto& scheduler = schedulerInstance();
  if (!scheduler) scheduler = std::make_shared<QtScheduler>();
  return *scheduler;
}

void setUiScheduler(std::shared_ptr<Scheduler> scheduler) { schedulerInstance() = std::move(scheduler); }

HotplugService& hotplugService() {
  auto& service = hotplugInstance();
  if (!service) service = std::make_shared<UsbHotplugService>(uiScheduler());
  return *service;
}

void setHotplugService(std::shared_ptr<HotplugService> service) { hotplugInstance() = std::move(service); }

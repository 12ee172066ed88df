#pragma once
// The process-wide platform services the screens use, created on first use;
// tests install their own.

#include <memory>

#include "platform/hotplug_service.h"
#include "platform/scheduler.h"

// Runs work on the user-interface thread (a QtScheduler).
Scheduler& uiScheduler();
void setUiScheduler(std::shared_ptr<Scheduler> scheduler);

// USB arrivals and removals (a UsbHotplugService on uiScheduler()).
HotplugService& hotplugService();
// nullptr goes back to the USB service.
void setHotplugService(std::shared_ptr<HotplugService> service);

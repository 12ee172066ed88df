#include "history/kept_configurations.h"

#include <cstdio>
#include <exception>

#include "screen/device_manager/bloc_device_manager.h"
#include "utils/bounded_file.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace {
constexpr std::string_view kTag = "kept_configurations";
}  // namespace

std::vector<KeptConfiguration> readKeptConfigurations(const UnitHistory& history, std::int64_t productId,
                                                      std::int64_t serial, const OrvDeviceDsp& description,
                                                      const cfg_version& layout, const Channel_Plans& plans) {
  std::vector<KeptConfiguration> kept;
  const std::size_t size = layout.imageSize();
  for (const HistoryEntry& entry : history.entries(productId, serial)) {
    const BoundedFile file = readBoundedFile(entry.path.string(), size);
    if (!file.ok() || file.tooLong || file.bytes.size() < size) {
      logWarning("kept configuration not readable: " + entry.path.string(), kTag);
      continue;
    }
    try {
      OrvDeviceDsp configuration = description;
      configuration.fromBufferToDevice(file.bytes, layout,
                                       DeviceManagerBloc::planForImage(configuration, layout, plans, file.bytes));
      kept.push_back({entry, std::move(configuration)});
    } catch (const std::exception& error) {
      logWarning("kept configuration not decoded: " + entry.path.string() + ": " + error.what(), kTag);
    }
  }
  return kept;
}

std::string keptTimeText(const HistoryEntry& entry) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", (entry.when.tm_year + 1900) % 10000,
                (entry.when.tm_mon + 1) % 100, entry.when.tm_mday % 100, entry.when.tm_hour % 100,
                entry.when.tm_min % 100, entry.when.tm_sec % 100);
  return text;
}

/*
 * Pairs each kept image with the configuration decoded from it, or with the reason there is none.
 * An entry passes three stages: the history's own reading, the frame check and the decoding; the
 * first to fail fills `entry.unreadable` and the later ones are skipped. Failed entries stay in
 * the result, in the listing's order.
 */
#include "operations/kept_configurations.h"

#include <cstdio>

#include "models/configuration_check.h"
#include "models/orv_device_list.h"
#include "operations/device_operations.h"
#include "utils/debug_console.h"

namespace {
constexpr std::string_view kTag = "kept_configurations";
}  // namespace

KeptConfigurations readKeptConfigurations(const UnitHistory& history, const UnitModel& model, std::int64_t serial) {
  HistoryListing listing = history.entries(model.productId, serial, model.layout.imageSize());
  KeptConfigurations result{{}, std::move(listing.skipped), std::move(listing.failure)};
  for (HistoryEntry& entry : listing.entries) {
    std::optional<OrvDeviceDsp> configuration;
    if (entry.unreadable.empty()) {
      // Another model's image, or bytes no configuration holds, say which.
      const std::vector<ConfigProblem> problems =
          checkImageFrame(entry.bytes, *model.description, model.layout, installedModelName);
      if (!problems.empty()) entry.unreadable = problemText(problems.front());
    }
    if (entry.unreadable.empty()) {
      configuration = decodeUnitImage(model, entry.bytes);
      if (!configuration) entry.unreadable = "not a configuration of " + model.description->name;
    }
    // Logged before the next line moves the entry, with its path and reason, away.
    if (!configuration) logWarning("kept configuration not readable: " + entry.path.string() + ": " + entry.unreadable, kTag);
    result.kept.push_back({std::move(entry), std::move(configuration)});
  }
  return result;
}

std::string keptTimeText(const HistoryEntry& entry) {
  char text[32];
  // The remainders bound each number's width so the text fits the buffer; tm_year 126 and tm_mon
  // 11 print as 2026-12.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", (entry.when.tm_year + 1900) % 10000,
                (entry.when.tm_mon + 1) % 100, entry.when.tm_mday % 100, entry.when.tm_hour % 100,
                entry.when.tm_min % 100, entry.when.tm_sec % 100);
  return text;
}

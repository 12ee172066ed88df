/*
 * Decodes kept images with the model's layout and pairs each result with the entry it came from. A
 * file that fails is logged and skipped, so one bad file does not hide the rest.
 */
#include "history/kept_configurations.h"

#include <cstdio>

#include "operations/device_operations.h"
#include "utils/bounded_file.h"
#include "utils/debug_console.h"

namespace {
constexpr std::string_view kTag = "kept_configurations";
}  // namespace

std::vector<KeptConfiguration> readKeptConfigurations(const UnitHistory& history, const UnitModel& model,
                                                      std::int64_t serial) {
  std::vector<KeptConfiguration> kept;
  const std::size_t size = model.layout.imageSize();
  for (const HistoryEntry& entry : history.entries(model.productId, serial)) {
    const BoundedFile file = readBoundedFile(entry.path.string(), size);
    std::optional<OrvDeviceDsp> configuration;
    // A file longer than one image is not decoded from its first bytes; it is left out like an
    // unreadable one.
    if (file.ok() && !file.tooLong) configuration = decodeUnitImage(model, file.bytes);
    if (!configuration) {
      logWarning("kept configuration not readable: " + entry.path.string(), kTag);
      continue;
    }
    kept.push_back({entry, std::move(*configuration)});
  }
  return kept;
}

std::string keptTimeText(const HistoryEntry& entry) {
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12. The remainders
  // bound each field's width so the text fits the buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", (entry.when.tm_year + 1900) % 10000,
                (entry.when.tm_mon + 1) % 100, entry.when.tm_mday % 100, entry.when.tm_hour % 100,
                entry.when.tm_min % 100, entry.when.tm_sec % 100);
  return text;
}

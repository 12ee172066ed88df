#pragma once
// A unit's kept images read back as configurations, for HISTORY: each with
// its time and kind, decoded in the channel plan it names. A file that can no
// longer be read or decoded stays in the list with the reason.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/unit_history.h"
#include "models/orv_device_dsp.h"

struct UnitModel;

struct KeptConfiguration {
  HistoryEntry entry;
  std::optional<OrvDeviceDsp> configuration;  // none: entry.unreadable says why
};

struct KeptConfigurations {
  std::vector<KeptConfiguration> kept;  // newest first
  std::vector<std::string> skipped;     // what is not a kept file (a link, a folder)
  std::string failure;                  // the unit's folder could not be read: why
};

KeptConfigurations readKeptConfigurations(const UnitHistory& history, const UnitModel& model, std::int64_t serial);

// "2026-12-17 10:15:00".
std::string keptTimeText(const HistoryEntry& entry);

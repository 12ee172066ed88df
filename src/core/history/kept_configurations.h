#pragma once
// A unit's kept images read back as configurations, for HISTORY: each with
// its time and kind, decoded in the channel plan it names. A file that can no
// longer be read or decoded is left out (and logged).

#include <cstdint>
#include <string>
#include <vector>

#include "history/unit_history.h"
#include "models/orv_device_dsp.h"

struct UnitModel;

struct KeptConfiguration {
  HistoryEntry entry;
  OrvDeviceDsp configuration;
};

std::vector<KeptConfiguration> readKeptConfigurations(const UnitHistory& history, const UnitModel& model,
                                                      std::int64_t serial);

// "2026-12-17 10:15:00".
std::string keptTimeText(const HistoryEntry& entry);

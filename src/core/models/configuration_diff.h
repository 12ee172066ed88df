#pragma once
// What differs between two configurations, setting by setting, in the
// settings list's words: the WRITE confirmation, the history, the report's
// visit and `orvusb-cli diff` all say changes through here.

#include <cstddef>
#include <string>
#include <vector>

class Channel_Plans;
class OrvDeviceDsp;

struct SettingChange {
  std::string setting;  // "Filter 4 input", "UHF ATTEN", "LTE"
  std::string before;
  std::string after;
  bool operator==(const SettingChange&) const = default;
};

// The settings whose value differs, inputs first, then output, extras and
// filters in order. Each side's channels are named by its own plan.
std::vector<SettingChange> compareConfigurations(const OrvDeviceDsp& before, const OrvDeviceDsp& after,
                                                 const Channel_Plans& plans);

// "Filter 4 input UHF E39 → UHF E40".
std::string changeText(const SettingChange& change);

// "3 changes: Filter 4 input UHF E39 → UHF E40; UHF ATTEN -3dB → -5dB; LTE OFF → 5G",
// the first `most` named; "No change" when there is none.
std::string changesSummary(const std::vector<SettingChange>& changes, std::size_t most = 5);

#pragma once
// The user's settings of a configuration in the settings list's words, one
// label and value each ("ATTEN", "-10dB"): what the report prints and what
// a comparison of two configurations names.

#include <string>
#include <vector>

class OrvDeviceDsp;
struct LookUpTableElement;
struct Input;
struct Slot;

struct SettingText {
  std::string label;
  std::string value;
};

// An input's settings the user can change: DC, attenuation, DAB, threshold, LTE.
std::vector<SettingText> inputSettingsText(const OrvDeviceDsp& configuration, const Input& input);
std::vector<SettingText> outputSettingsText(const OrvDeviceDsp& configuration);
std::vector<SettingText> extrasSettingsText(const OrvDeviceDsp& configuration);
// A filter: its input and channels (named by the plan's lookup table),
// output channels and shifts, or "OFF".
std::vector<SettingText> filterSettingsText(const OrvDeviceDsp& configuration,
                                            const std::vector<LookUpTableElement>& table, const Slot& slot);

/*
 * Flattens each configuration into an ordered list of labelled texts, pairs the two lists by label
 * and reports the pairs whose texts differ. The comparison works on display text, so a stored
 * difference that does not alter the text goes unreported. The resulting changes can then be
 * worded singly or joined into one summary sentence.
 */
#include "models/configuration_diff.h"

#include <algorithm>

#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "models/settings_text.h"
#include "utils/channel_plans.h"

namespace {

// Every setting of the configuration as a label and its value; input
// settings carry their input's name, the output's the word "Output".
std::vector<SettingText> allSettings(const OrvDeviceDsp& configuration, const Channel_Plans& plans) {
  // The name put before each input and output label keeps equal labels apart; the comparison looks
  // settings up by label alone and takes the first match.
  std::vector<SettingText> settings;
  for (const Input& input : configuration.inputs) {
    if (!input.support) continue;
    for (SettingText setting : inputSettingsText(configuration, input)) {
      settings.push_back({input.name + " " + setting.label, std::move(setting.value)});
    }
  }
  for (SettingText setting : outputSettingsText(configuration)) {
    settings.push_back({t().output + " " + setting.label, std::move(setting.value)});
  }
  // The extras' LTE is the input's it takes from: said once, by that input.
  const std::int64_t from = configuration.extras.lte.takefrom;
  // The range test must come first: takefrom may point outside the inputs, and then the extras'
  // own LTE line stays in the list.
  const bool lteOnInput = from >= 0 && from < static_cast<std::int64_t>(configuration.inputs.size()) &&
                          configuration.inputs[static_cast<std::size_t>(from)].lte.support &&
                          configuration.inputs[static_cast<std::size_t>(from)].lte.userChange;
  for (SettingText& setting : extrasSettingsText(configuration)) {
    // Matches the literal label, so it must stay equal to the one extrasSettingsText gives, or LTE
    // would be listed twice.
    if (setting.label == "LTE" && lteOnInput) continue;
    settings.push_back(std::move(setting));
  }
  // With no plans loaded the table stays empty and getPlan is not called.
  const std::vector<LookUpTableElement> table =
      plans.plans.empty() ? std::vector<LookUpTableElement>() : plans.getPlan(configuration.extras.plans.value).buildLookUpTable();
  for (const Slot& slot : configuration.slots) {
    for (SettingText& setting : filterSettingsText(configuration, table, slot)) settings.push_back(std::move(setting));
  }
  return settings;
}

}  // namespace

std::vector<SettingChange> compareConfigurations(const OrvDeviceDsp& before, const OrvDeviceDsp& after,
                                                 const Channel_Plans& plans) {
  const std::vector<SettingText> was = allSettings(before, plans);
  const std::vector<SettingText> is = allSettings(after, plans);
  const auto find = [](const std::vector<SettingText>& list, const std::string& label) {
    return std::find_if(list.begin(), list.end(), [&](const SettingText& s) { return s.label == label; });
  };
  std::vector<SettingChange> changes;
  for (const SettingText& setting : is) {
    const auto old = find(was, setting.label);
    // A label missing from the earlier list reads as "-", so a newly present setting shows as "-"
    // → its value.
    const std::string previous = old == was.end() ? "-" : old->value;
    if (previous != setting.value) changes.push_back({setting.label, previous, setting.value});
  }
  // Settings only the earlier configuration has (another model's file).
  for (const SettingText& setting : was) {
    // Appended last, whatever group the setting belongs to.
    if (find(is, setting.label) == is.end()) changes.push_back({setting.label, setting.value, "-"});
  }
  return changes;
}

std::string changeText(const SettingChange& change) {
  return change.setting + " " + change.before + " \u2192 " + change.after;
}

std::string changesSummary(const std::vector<SettingChange>& changes, std::size_t most) {
  if (changes.empty()) return t().changes_none;
  std::string list;
  for (std::size_t i = 0; i < changes.size() && i < most; ++i) list += (i == 0 ? "" : "; ") + changeText(changes[i]);
  // With 7 changes and most = 5, the list names five and and_more receives "2"; the leading count
  // below still says 7.
  if (changes.size() > most) list = fill(t().and_more, {list, std::to_string(changes.size() - most)});
  return fill(changes.size() == 1 ? t().changes_one : t().changes_many, {std::to_string(changes.size()), list});
}

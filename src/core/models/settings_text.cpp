/*
 * Turns a configuration into label and value pairs, in separate lists for an input, the outputs,
 * the extras and one filter. The input, output and extras lists apply the same test to nearly
 * every setting: it must be supported and open to change by the user. Values that cannot be
 * resolved generally become "?", so that one bad value does not cost the rest of the list. Nothing
 * here changes the configuration.
 */
#include "models/settings_text.h"

#include <exception>

#include "i18n/strings.h"
#include "models/band_map.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

namespace {

// Looks up a choice by its stored index; a negative index or one past the end gives "?". With
// three choices, 2 gives the last and 3 gives "?".
template <class List>
std::string entry(const List& list, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return "?";
  return list[static_cast<std::size_t>(index)];
}

// A value text that may refuse a value outside its description; "?" then, as on screen.
template <class Setting>
std::string visual(const Setting& setting) {
  try {
    return setting.GetVisualValue();
  } catch (const std::exception&) {
    return "?";
  }
}

// Everything other than ATTEN and LEVEL, the ONOFF type included, is labelled "AMPLI".
std::string inputAttenuationLabel(InputAttenuationType type) {
  if (type == InputAttenuationType::ATTEN) return "ATTEN";
  if (type == InputAttenuationType::LEVEL) return "LEVEL";
  return "AMPLI";
}

}  // namespace

std::vector<SettingText> inputSettingsText(const OrvDeviceDsp& configuration, const Input& in) {
  std::vector<SettingText> settings;
  if (in.dc.support && in.dc.userChange) settings.push_back({"DC", onOffText(in.dc.value)});
  if (in.att.support && in.att.userChange) {
    // An ONOFF attenuator stores a number, not a flag: it reads as on unless the value equals max.
    // Other types show their own text.
    settings.push_back({inputAttenuationLabel(in.att.type),
                        in.att.type == InputAttenuationType::ONOFF ? onOffText(in.att.value != in.att.max) : visual(in.att)});
  }
  // The DAB switch is optional, and its presence alone decides whether it is listed.
  if (in.switchdab) settings.push_back({"DAB", onOffText(in.switchdab->value)});
  if (in.thres.support && in.thres.userChange) settings.push_back({t().thres, in.thres.GetVisualValue()});
  if (in.lte.support && in.lte.userChange) settings.push_back({"LTE", entry(configuration.extras.lte.availables, in.lte.value)});
  return settings;
}

// Outputs follow one another in a single flat list, so with several outputs the same label can
// occur more than once.
std::vector<SettingText> outputSettingsText(const OrvDeviceDsp& configuration) {
  std::vector<SettingText> settings;
  for (const Output& out : configuration.outputs) {
    if (out.att.support && out.att.userChange) {
      // The list's heading, "ATTEN: ", without its colon.
      std::string header = out.att.GetHeader();
      while (!header.empty() && (header.back() == ' ' || header.back() == ':')) header.pop_back();
      settings.push_back(
          {header, out.att.type == OutputAttenuationType::ONOFF ? onOffText(out.att.value != out.att.max) : visual(out.att)});
    }
    if (out.slope.support && out.slope.userChange) settings.push_back({t().slope, out.slope.GetVisualValue()});
    if (out.attvhf.support && out.attvhf.userChange) {
      // The value is stored as a positive amount and the minus sign is added here: 10 becomes
      // "-10dB".
      settings.push_back({t().vhfatt, "-" + std::to_string(out.attvhf.value) + "dB"});
    }
  }
  return settings;
}

std::vector<SettingText> extrasSettingsText(const OrvDeviceDsp& configuration) {
  const Extras& ex = configuration.extras;
  std::vector<SettingText> settings;
  if (ex.plans.support && ex.plans.userChange) settings.push_back({t().plan, entry(ex.plans.availables, ex.plans.value)});
  if (ex.remoteDC.support && ex.remoteDC.userChange) settings.push_back({t().remotesupp, visual(ex.remoteDC)});
  if (ex.lte.support && ex.lte.userChange) {
    // The shared LTE choice is kept in the input that takefrom names, not in the extras. If
    // takefrom is outside the inputs, -1 makes entry() answer "?".
    const std::int64_t from = ex.lte.takefrom;
    const std::int64_t choice = from >= 0 && from < static_cast<std::int64_t>(configuration.inputs.size())
                                    ? configuration.inputs[static_cast<std::size_t>(from)].lte.value
                                    : -1;
    settings.push_back({"LTE", entry(ex.lte.availables, choice)});
  }
  if (ex.threshold.support && ex.threshold.userChange) {
    settings.push_back({t().thres, std::to_string(ex.threshold.value) + "dBuV"});
  }
  if (ex.fastagc.support && ex.fastagc.userChange) settings.push_back({t().fastagc, onOffText(ex.fastagc.value)});
  if (ex.monitor.support && ex.monitor.userChange) settings.push_back({t().monitor, onOffText(ex.monitor.value)});
  if (ex.fir.support && ex.fir.userChange) settings.push_back({t().filtershape, entry(ex.fir.availables, ex.fir.value)});
  return settings;
}

// The slot's id counts from 0 and its label from 1, so id 0 appears as 1. The table must belong to
// the plan in use, since it gives the channel indexes their names.
std::vector<SettingText> filterSettingsText(const OrvDeviceDsp& configuration,
                                            const std::vector<LookUpTableElement>& table, const Slot& slot) {
  const std::string filter = t().slot + " " + std::to_string(slot.id + 1);
  const std::string input = fill(t().change_filter_input, {filter});
  const std::string output = fill(t().change_filter_output, {filter});
  // A disabled filter still gives its input and output rows, both off, and leaves out the width,
  // level and shift rows.
  if (!slot.enable) return {{input, t().off}, {output, t().off}};
  // inNum is a position in the inputs; outside that range the source name is "?" while the
  // channels are still shown.
  const std::string source = slot.inNum >= 0 && slot.inNum < static_cast<std::int64_t>(configuration.inputs.size())
                                 ? configuration.inputs[static_cast<std::size_t>(slot.inNum)].name
                                 : "?";
  std::vector<SettingText> settings{{input, source + " " + channelsText(table, slot.inIndex, slot.bandIndex)},
                                    {output, channelsText(table, slot.outIndex, slot.bandIndex)}};
  // Slots without flags end after the two channel rows.
  if (slot.flags) {
    const Slot::Flags& flags = *slot.flags;
    // A width text that throws is replaced by "?", so the level and shift rows below still follow.
    try {
      settings.push_back({fill(t().change_filter_width, {filter}),
                          Slot::getShiftValueString(flags.bwshift.min, flags.bwshift.max, flags.bwshift.value)});
    } catch (const std::exception&) {
      settings.push_back({fill(t().change_filter_width, {filter}), "?"});
    }
    settings.push_back({fill(t().change_filter_level, {filter}),
                        Slot::getShiftValue(flags.levshift.min, flags.levshift.max, flags.levshift.zero,
                                            flags.levshift.value, 1, "dB")});
    settings.push_back({fill(t().change_filter_shift, {filter}),
                        Slot::getShiftValue(flags.fshift.min, flags.fshift.max, flags.fshift.zero, flags.fshift.value,
                                            125, "KHz")});
  }
  return settings;
}

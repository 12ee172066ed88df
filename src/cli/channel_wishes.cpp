/*
 * Turns INPUT=CHANNELS operands into input ids with their channels. For each operand
 * parseChannelWishes finds the input by name among the configuration's available inputs, then has
 * parseChannelList read the channels against the plan's table. The first operand that fails ends
 * the work with a UsageError, so the caller gets the whole list or none of it.
 */
#include "channel_wishes.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "cli_args.h"
#include "models/channel_list.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

namespace {

// toupper is undefined for negative values, so each char is passed as unsigned char.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Counts bytes: 40 are kept whole, and 41 become the first 40 and an ellipsis.
std::string shortened(const std::string& text) { return text.size() <= 40 ? text : text.substr(0, 40) + "…"; }

}  // namespace

std::vector<WantedChannels> parseChannelWishes(const std::vector<std::string>& operands,
                                               const OrvDeviceDsp& configuration, const Plan& plan) {
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  const std::vector<const Input*> inputs = configuration.getAvailableInputs();
  std::string inputNames;
  for (const Input* input : inputs) inputNames += (inputNames.empty() ? "" : ", ") + input->name;
  std::vector<WantedChannels> wishes;
  for (const std::string& operand : operands) {
    // Splits at the first '='; a further one would belong to the channel text.
    const auto equals = operand.find('=');
    if (equals == std::string::npos) {
      throw UsageError("'" + operand + "' is not INPUT=CHANNELS (for example UHF=21,24-26)");
    }
    // Blanks and case do not matter, so " uhf =21" finds the input UHF.
    const std::string name = upper(trimmed(operand.substr(0, equals)));
    const Input* input = nullptr;
    for (const Input* candidate : inputs) {
      if (upper(candidate->name) == name) input = candidate;
    }
    if (input == nullptr) {
      throw UsageError("'" + operand.substr(0, equals) + "' is no input of this model that holds filters; its inputs: " +
                       inputNames);
    }
    ChannelList list = parseChannelList(operand.substr(equals + 1), table);
    if (!list.ok()) {
      // A long operand is not echoed whole: its wrong item says enough.
      const std::string where = operand.size() <= 60 ? " in '" + operand + "'" : " in " + name + "=";
      throw UsageError("'" + shortened(list.wrong) + "'" + where + " is no channel or range of the plan " + plan.name +
                       " ('orvusb-cli plans' lists its channels)");
    }
    // An empty list (an empty shell variable) would switch off every filter of the input.
    if (list.channels.empty()) throw UsageError(name + "= lists no channel; give at least one, such as " + name + "=21");
    // An input named twice gives two entries here; they are not merged.
    WantedChannels wish{input->id, std::move(list.channels)};
    wishes.push_back(std::move(wish));
  }
  return wishes;
}

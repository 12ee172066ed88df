#include "channel_wishes.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "cli_args.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A channel's name split into its letters and its number ("E05" → "E", 5).
std::pair<std::string, long> lettersAndNumber(const std::string& name) {
  const auto digits = name.find_first_of("0123456789");
  if (digits == std::string::npos) return {name, -1};
  const std::string number = name.substr(digits);
  const bool whole = std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
  return {name.substr(0, digits), whole && number.size() < 6 ? std::stol(number) : -1};
}

// The lookup index of a channel by its name ("E21", "e5", case and leading
// zeros ignored) or its number ("21").
std::optional<std::int64_t> channelIndex(const std::string& text, const std::vector<LookUpTableElement>& table) {
  const std::string wanted = upper(trimmed(text));
  if (wanted.empty()) return std::nullopt;
  const auto [letters, number] = lettersAndNumber(wanted);
  for (const LookUpTableElement& element : table) {
    const std::string name = upper(element.name);
    if (name == wanted) return element.index;
    const auto [nameLetters, nameNumber] = lettersAndNumber(name);
    if (number >= 0 && number == nameNumber && (letters.empty() || letters == nameLetters)) return element.index;
  }
  return std::nullopt;
}

}  // namespace

std::vector<WantedChannels> parseChannelWishes(const std::vector<std::string>& operands,
                                               const OrvDeviceDsp& configuration, const Plan& plan) {
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  std::string inputNames;
  for (const Input& input : configuration.inputs) {
    if (!input.support || input.type == InputType::BAND) continue;
    inputNames += (inputNames.empty() ? "" : ", ") + input.name;
  }
  std::vector<WantedChannels> wishes;
  for (const std::string& operand : operands) {
    const auto equals = operand.find('=');
    if (equals == std::string::npos) {
      throw UsageError("'" + operand + "' is not INPUT=CHANNELS (for example UHF=21,24-26)");
    }
    const std::string name = upper(trimmed(operand.substr(0, equals)));
    const Input* input = nullptr;
    for (const Input& candidate : configuration.inputs) {
      if (candidate.support && candidate.type != InputType::BAND && upper(candidate.name) == name) input = &candidate;
    }
    if (input == nullptr) {
      throw UsageError("'" + operand.substr(0, equals) + "' is no input of this model that holds filters; its inputs: " +
                       inputNames);
    }
    WantedChannels wish{input->id, {}};
    std::string list = operand.substr(equals + 1);
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t comma = std::min(list.find(',', start), list.size());
      const std::string item = list.substr(start, comma - start);
      start = comma + 1;
      // A range a-b; a lone channel otherwise.
      const auto dash = item.find('-', 1);
      const std::optional<std::int64_t> first = channelIndex(item.substr(0, dash), table);
      const std::optional<std::int64_t> last =
          dash == std::string::npos ? first : channelIndex(item.substr(dash + 1), table);
      if (!first || !last || *last < *first) {
        throw UsageError("'" + trimmed(item) + "' in '" + operand + "' is no channel or range of the plan " +
                         plan.name + " ('orvusb-cli plans' lists its channels)");
      }
      for (std::int64_t channel = *first; channel <= *last; ++channel) wish.channels.push_back(channel);
    }
    wishes.push_back(std::move(wish));
  }
  return wishes;
}

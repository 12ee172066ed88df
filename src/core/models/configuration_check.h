#pragma once
// What may be loaded, saved or written: a configuration file must be an image
// of the chosen model, and every value must lie within the model's description
// (its ranges and choices) and the configuration's channel plan. A refused
// configuration is never encoded or written.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class Channel_Plans;
class OrvDeviceDsp;
class cfg_version;

enum class ConfigProblemKind {
  wrongSize,          // value: bytes found, allowed: bytes expected
  wrongModel,         // value: the model the file was made for, allowed: the chosen model
  outOfRange,         // setting, value, allowed range or choices
  planLacksChannel,   // setting: the filter, value: its channel, allowed: the plan
  layoutCannotHold,   // setting: the filter, value: what it carries
};

struct ConfigProblem {
  ConfigProblemKind kind = ConfigProblemKind::outOfRange;
  std::string setting;
  std::string value;
  std::string allowed;
  bool operator==(const ConfigProblem&) const = default;
};

// The name of a model by its ID, for "made for …" messages.
using ModelNamer = std::function<std::string(std::int64_t id)>;

// A configuration file must be end + 1 bytes long and carry the model's ID and
// the layout's number in their bytes.
std::vector<ConfigProblem> checkImageFrame(std::span<const std::uint8_t> image, const OrvDeviceDsp& description,
                                           const cfg_version& layout, const ModelNamer& modelName);

// Every value of `config` against `description`'s ranges and choices, the
// passwords against what a person can type (0 to 999), and the channels of
// every enabled filter against the configuration's own plan and what the
// layout can store.
std::vector<ConfigProblem> checkValues(const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                                       const cfg_version& layout, const Channel_Plans& plans);

// One line in the current language: "UHF attenuation: 300 (allowed 0 to 20)".
std::string problemText(const ConfigProblem& problem);
// Up to `most` problems, one per line, and how many more there are.
std::string problemsText(const std::vector<ConfigProblem>& problems, std::size_t most = 5);

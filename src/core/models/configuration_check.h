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
  wrongModel,         // value: the model the file was made for, allowed: the chosen model;
                      // setting: the file's model ID, when the file says it
  wrongLayout,        // value: the file's layout number, allowed: the model's layout
  wrongCount,         // setting: what (filters, inputs), value: how many, allowed: the model's
  outOfRange,         // setting, value, allowed range or choices
  planLacksChannel,   // setting: the filter, value: its channel, allowed: the plan
  inputLacksChannel,  // setting: the filter, value: its channel, allowed: the input and its channels
  crossesDab,         // setting: the filter, value: its band
  layoutCannotHold,   // setting: the filter, value: what it carries
  unknownByte,        // setting: what the byte would hold and its offset, value: the byte, allowed: the values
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

// Every value the encoder writes against `description`'s ranges and choices,
// whether or not the model lets the user change it; the passwords against
// what a person can type (0 to 999); serial number and bar code against what
// the layout can hold; the channels of every enabled filter against the
// configuration's own plan, its input's band and what the layout can store.
std::vector<ConfigProblem> checkValues(const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                                       const cfg_version& layout, const Channel_Plans& plans);

// The bytes of an image the decoder cannot map to a setting (an input type
// or a filter's input number the model does not know, a global threshold
// outside its range): decoding would put the description's value in their place.
std::vector<ConfigProblem> checkImageBytes(std::span<const std::uint8_t> image, const OrvDeviceDsp& description,
                                           const cfg_version& layout);

// One line in the current language: "UHF attenuation: 300 (allowed 0 to 20)".
std::string problemText(const ConfigProblem& problem);
// Up to `most` problems, one per line, and how many more there are.
std::string problemsText(const std::vector<ConfigProblem>& problems, std::size_t most = 5);

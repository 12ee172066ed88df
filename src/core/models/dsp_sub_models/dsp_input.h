#pragma once
// One RF input of a DSP device and its settings.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "models/dsp_sub_models/dsp_setting.h"
#include "utils/json_fields.h"

// Band of an input; the index is what the image stores.
enum class InputType { UNDEFINED, VHF, UHF, VHFUHF, BAND, SAT };
inline constexpr std::array<std::string_view, 6> kInputTypeNames = {"UNDEFINED", "VHF",  "UHF",
                                                                    "VHFUHF",    "BAND", "SAT"};

enum class InputAttenuationType { ONOFF, ATTEN, AMPLIF, LEVEL, VALUES4 };
inline constexpr std::array<std::string_view, 5> kInputAttenuationTypeNames = {"ONOFF", "ATTEN", "AMPLIF",
                                                                               "LEVEL", "VALUES4"};

// The name written in the JSON form ("UHF") and the text form of logs ("InputType.UHF").
std::string_view jsonName(InputType type);
std::string toString(InputType type);
std::string_view jsonName(InputAttenuationType type);
std::string toString(InputAttenuationType type);
constexpr std::span<const std::string_view> enumNames(InputType) { return kInputTypeNames; }
constexpr std::span<const std::string_view> enumNames(InputAttenuationType) { return kInputAttenuationTypeNames; }

struct Input {
  using Lte = Setting<std::int64_t>;  // value: position in extras.lte.availables

  struct Threshold {
    bool support = false;
    bool userChange = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t value = 0;  // dBuV

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Threshold::support), field("userChange", &Threshold::userChange),
                        field("min", &Threshold::min), field("max", &Threshold::max),
                        field("value", &Threshold::value)};
    }
    // Display text (dsp_visual_values.cpp): "60dBuV".
    std::string GetVisualValue() const;
    bool operator==(const Threshold&) const = default;
  };

  struct Attenuation : AttenuationSetting<InputAttenuationType> {
    // Display text (dsp_visual_values.cpp): "-10dB", "+5dB", "ON", "HIGH"…;
    // throws DataError when a VALUES4 value names no entry.
    std::string GetVisualValue() const;
    bool operator==(const Attenuation&) const = default;
  };

  using Dc = Setting<bool>;  // value: remote supply on

  // The DAB pass switch; the user always may change it when supported.
  struct SwitchDab {
    bool support = false;
    bool value = false;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &SwitchDab::support), field("value", &SwitchDab::value)};
    }
    bool operator==(const SwitchDab&) const = default;
  };

  std::int64_t id = 0;
  // "FM", "DAB" and "AUX" inside the name select the fixed-block inputs of the codec.
  std::string name;
  InputType type = InputType::UNDEFINED;
  bool support = false;
  Lte lte;
  Threshold thres;
  Attenuation att;
  Dc dc;
  std::optional<SwitchDab> switchdab;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("id", &Input::id), field("name", &Input::name), field("type", &Input::type),
                      field("support", &Input::support), field("lte", &Input::lte), field("thres", &Input::thres),
                      field("att", &Input::att), field("dc", &Input::dc), field("switchdab", &Input::switchdab)};
  }

  // Sets the type from its index; an index outside the enumeration changes nothing.
  void setInputTypeIndex(std::int64_t index);
  // The number the encoder writes: UNDEFINED and SAT give 0.
  std::int64_t getInputTypeIndex() const;

  bool operator==(const Input&) const = default;
};

#pragma once
// The output of a DSP device: its attenuation (or gain, or level), slope and VHF attenuation.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "models/dsp_sub_models/dsp_setting.h"
#include "utils/json_fields.h"

enum class OutputAttenuationType { ONOFF, ATTEN, AMPLIF, LEVEL };
inline constexpr std::array<std::string_view, 4> kOutputAttenuationTypeNames = {"ONOFF", "ATTEN", "AMPLIF",
                                                                                "LEVEL"};

std::string_view jsonName(OutputAttenuationType type);
std::string toString(OutputAttenuationType type);  // "OutputAttenuationType.ATTEN"
constexpr std::span<const std::string_view> enumNames(OutputAttenuationType) { return kOutputAttenuationTypeNames; }

struct Output {
  struct Attenuation : AttenuationSetting<OutputAttenuationType> {
    // Display text and translated heading (dsp_visual_values.cpp).
    std::string GetVisualValue() const;
    std::string GetHeader() const;
    bool operator==(const Attenuation&) const = default;
  };


  // Output tilt, dB.
  struct Slope : RangeSetting {
    // Display text (dsp_visual_values.cpp): "-3dB".
    std::string GetVisualValue() const;
    bool operator==(const Slope&) const = default;
  };

  using AttenuationVhf = RangeSetting;

  std::int64_t id = 0;
  std::string name;
  Attenuation att;
  Slope slope;
  AttenuationVhf attvhf;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("id", &Output::id), field("name", &Output::name), field("att", &Output::att),
                      field("slope", &Output::slope), field("attvhf", &Output::attvhf)};
  }

  // The copy an editor works on until the user confirms.
  static Output from(const Output& source);

  bool operator==(const Output&) const = default;
};

#pragma once
// The output of a DSP device: its attenuation (or gain, or level), slope and VHF attenuation.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "utils/json_fields.h"

enum class OutputAttenuationType { ONOFF, ATTEN, AMPLIF, LEVEL };
inline constexpr std::array<std::string_view, 4> kOutputAttenuationTypeNames = {"ONOFF", "ATTEN", "AMPLIF",
                                                                                "LEVEL"};

std::string_view jsonName(OutputAttenuationType type);
std::string toString(OutputAttenuationType type);  // "OutputAttenuationType.ATTEN"
constexpr std::span<const std::string_view> enumNames(OutputAttenuationType) { return kOutputAttenuationTypeNames; }

struct Output {
  struct Attenuation {
    bool support = false;
    bool userChange = false;
    OutputAttenuationType type = OutputAttenuationType::ONOFF;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 0;
    std::int64_t floor = 0;
    std::int64_t value = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Attenuation::support), field("userChange", &Attenuation::userChange),
                        field("type", &Attenuation::type), field("min", &Attenuation::min),
                        field("max", &Attenuation::max), field("step", &Attenuation::step),
                        field("floor", &Attenuation::floor), field("value", &Attenuation::value)};
    }
    // Display text and translated heading (dsp_visual_values.cpp).
    std::string GetVisualValue() const;
    std::string GetHeader() const;
    bool operator==(const Attenuation&) const = default;
  };

  // A setting within min … max in steps; the slope and the VHF attenuation share this form.
  struct Range {
    bool support = false;
    bool userChange = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 0;
    std::int64_t value = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Range::support), field("userChange", &Range::userChange),
                        field("min", &Range::min), field("max", &Range::max), field("step", &Range::step),
                        field("value", &Range::value)};
    }
    bool operator==(const Range&) const = default;
  };

  // Output tilt, dB.
  struct Slope : Range {
    // Display text (dsp_visual_values.cpp): "-3dB".
    std::string GetVisualValue() const;
    bool operator==(const Slope&) const = default;
  };

  struct AttenuationVhf : Range {
    bool operator==(const AttenuationVhf&) const = default;
  };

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

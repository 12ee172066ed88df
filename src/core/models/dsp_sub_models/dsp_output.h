#pragma once
// The output of a DSP device: its attenuation (or gain, or level), slope and VHF attenuation.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "utils/json_field.h"

enum class OutputAttenuationType { ONOFF, ATTEN, AMPLIF, LEVEL };
inline constexpr std::array<std::string_view, 4> kOutputAttenuationTypeNames = {"ONOFF", "ATTEN", "AMPLIF",
                                                                                "LEVEL"};

std::string_view jsonName(OutputAttenuationType type);
std::string toString(OutputAttenuationType type);  // "OutputAttenuationType.ATTEN"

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

    static Attenuation fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    // Display text and translated heading (dsp_visual_values.cpp).
    std::string GetVisualValue() const;
    std::string GetHeader() const;
    bool operator==(const Attenuation&) const = default;
  };

  // Output tilt, dB.
  struct Slope {
    bool support = false;
    bool userChange = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 0;
    std::int64_t value = 0;

    static Slope fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    // Display text (dsp_visual_values.cpp): "-3dB".
    std::string GetVisualValue() const;
    bool operator==(const Slope&) const = default;
  };

  struct AttenuationVhf {
    bool support = false;
    bool userChange = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 0;
    std::int64_t value = 0;

    static AttenuationVhf fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const AttenuationVhf&) const = default;
  };

  std::int64_t id = 0;
  std::string name;
  Attenuation att;
  Slope slope;
  AttenuationVhf attvhf;

  static Output fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;

  // The copy an editor works on until the user confirms.
  static Output from(const Output& source);

  bool operator==(const Output&) const = default;
};

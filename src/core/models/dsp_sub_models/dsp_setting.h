#pragma once
// The forms most device settings share: whether the device has the setting
// (`support`), whether the user may change it (`userChange`) and its value.
// Each form lists its JSON keys once, for every setting of that form.

#include <cstdint>
#include <tuple>
#include <vector>

#include "utils/json_fields.h"

// A switch (bool) or a plain number.
template <class Value>
struct Setting {
  bool support = false;
  bool userChange = false;
  Value value{};

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("support", &Setting::support), field("userChange", &Setting::userChange),
                      field("value", &Setting::value)};
  }
  bool operator==(const Setting&) const = default;
};

// One of a list of entries: `value` is a position in `availables`.
template <class Entry>
struct Choice {
  bool support = false;
  bool userChange = false;
  std::vector<Entry> availables;
  std::int64_t value = 0;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("support", &Choice::support), field("userChange", &Choice::userChange),
                      field("availables", &Choice::availables), field("value", &Choice::value)};
  }
  bool operator==(const Choice&) const = default;
};

// A number within min … max in steps.
struct RangeSetting {
  bool support = false;
  bool userChange = false;
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::int64_t step = 0;
  std::int64_t value = 0;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("support", &RangeSetting::support), field("userChange", &RangeSetting::userChange),
                      field("min", &RangeSetting::min), field("max", &RangeSetting::max),
                      field("step", &RangeSetting::step), field("value", &RangeSetting::value)};
  }
  bool operator==(const RangeSetting&) const = default;
};

// An attenuation, gain or level of an input or the output; `Kind` says which.
// `floor` offsets the value shown (dsp_visual_values.cpp).
template <class Kind>
struct AttenuationSetting {
  bool support = false;
  bool userChange = false;
  Kind type{};
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::int64_t step = 0;
  std::int64_t floor = 0;
  std::int64_t value = 0;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("support", &AttenuationSetting::support),
                      field("userChange", &AttenuationSetting::userChange), field("type", &AttenuationSetting::type),
                      field("min", &AttenuationSetting::min), field("max", &AttenuationSetting::max),
                      field("step", &AttenuationSetting::step), field("floor", &AttenuationSetting::floor),
                      field("value", &AttenuationSetting::value)};
  }
  bool operator==(const AttenuationSetting&) const = default;
};

#pragma once
// The device-wide settings: remote supply, AGC speed, monitor, tuning mode,
// LTE choices, channel plan, filter shape and global threshold.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "models/dsp_sub_models/dsp_setting.h"
#include "utils/json_fields.h"

struct Extras {
  // Remote supply voltage: `availables` in volts.
  struct RemoteDC : Choice<std::int64_t> {
    // Display text (dsp_visual_values.cpp): "12V"; throws DataError when
    // `value` is not a position in `availables`.
    std::string GetVisualValue() const;
    bool operator==(const RemoteDC&) const = default;
  };

  using FastAGC = Setting<bool>;

  using Monitor = Setting<bool>;

  using Autotuning = Setting<std::int64_t>;  // value: tuning mode

  // Input::lte.value is a position in `availables`; with `singleSet` one
  // setting, taken from the input at position `takefrom`, applies to all inputs.
  struct Lte {
    bool support = false;
    bool userChange = false;
    bool singleSet = false;
    std::vector<std::string> availables;
    std::int64_t takefrom = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Lte::support), field("userChange", &Lte::userChange),
                        field("singleSet", &Lte::singleSet), field("availables", &Lte::availables),
                        field("takefrom", &Lte::takefrom)};
    }
    bool operator==(const Lte&) const = default;
  };

  // `value` is the position of the plan in the channel plan list and of its text here.
  using Plans = Choice<std::string>;

  using Fir = Choice<std::string>;  // filter shape

  struct Threshold {
    bool support = false;
    bool userChange = false;
    bool singleSet = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t value = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Threshold::support), field("userChange", &Threshold::userChange),
                        field("singleSet", &Threshold::singleSet), field("min", &Threshold::min),
                        field("max", &Threshold::max), field("value", &Threshold::value)};
    }
    bool operator==(const Threshold&) const = default;
  };

  std::string name;  // label of the group
  RemoteDC remoteDC;
  FastAGC fastagc;
  Monitor monitor;
  Autotuning autotuning;
  Lte lte;
  Plans plans;
  Fir fir;
  Threshold threshold;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("name", &Extras::name), field("remoteDC", &Extras::remoteDC),
                      field("fastagc", &Extras::fastagc), field("monitor", &Extras::monitor),
                      field("autotuning", &Extras::autotuning), field("lte", &Extras::lte),
                      field("plans", &Extras::plans), field("fir", &Extras::fir),
                      field("threshold", &Extras::threshold)};
  }

  // The copy the extras editor works on until the user confirms.
  static Extras from(const Extras& source);

  bool operator==(const Extras&) const = default;
};

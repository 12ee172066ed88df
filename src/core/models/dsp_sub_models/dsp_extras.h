#pragma once
// The device-wide settings: remote supply, AGC speed, monitor, tuning mode,
// LTE choices, channel plan, filter shape and global threshold.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "utils/json_fields.h"

struct Extras {
  struct RemoteDC {
    bool support = false;
    bool userChange = false;
    std::vector<std::int64_t> availables;  // volts
    std::int64_t value = 0;                // position in availables

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &RemoteDC::support), field("userChange", &RemoteDC::userChange),
                        field("availables", &RemoteDC::availables), field("value", &RemoteDC::value)};
    }
    // Display text (dsp_visual_values.cpp): "12V"; throws DataError when
    // `value` is not a position in `availables`.
    std::string GetVisualValue() const;
    bool operator==(const RemoteDC&) const = default;
  };

  struct FastAGC {
    bool support = false;
    bool userChange = false;
    bool value = false;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &FastAGC::support), field("userChange", &FastAGC::userChange),
                        field("value", &FastAGC::value)};
    }
    bool operator==(const FastAGC&) const = default;
  };

  struct Monitor {
    bool support = false;
    bool userChange = false;
    bool value = false;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Monitor::support), field("userChange", &Monitor::userChange),
                        field("value", &Monitor::value)};
    }
    bool operator==(const Monitor&) const = default;
  };

  struct Autotuning {
    bool support = false;
    bool userChange = false;
    std::int64_t value = 0;  // tuning mode

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Autotuning::support), field("userChange", &Autotuning::userChange),
                        field("value", &Autotuning::value)};
    }
    bool operator==(const Autotuning&) const = default;
  };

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
  struct Plans {
    bool support = false;
    bool userChange = false;
    std::vector<std::string> availables;
    std::int64_t value = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Plans::support), field("userChange", &Plans::userChange),
                        field("availables", &Plans::availables), field("value", &Plans::value)};
    }
    bool operator==(const Plans&) const = default;
  };

  // Filter shape choice.
  struct Fir {
    bool support = false;
    bool userChange = false;
    std::vector<std::string> availables;
    std::int64_t value = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("support", &Fir::support), field("userChange", &Fir::userChange),
                        field("availables", &Fir::availables), field("value", &Fir::value)};
    }
    bool operator==(const Fir&) const = default;
  };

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

#pragma once
// The device-wide settings: remote supply, AGC speed, monitor, tuning mode,
// LTE choices, channel plan, filter shape and global threshold.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "utils/json_field.h"

struct Extras {
  struct RemoteDC {
    bool support = false;
    bool userChange = false;
    std::vector<std::int64_t> availables;  // volts
    std::int64_t value = 0;                // position in availables

    static RemoteDC fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    // Display text (dsp_visual_values.cpp): "12V"; throws DataError when
    // `value` is not a position in `availables`.
    std::string GetVisualValue() const;
    bool operator==(const RemoteDC&) const = default;
  };

  struct FastAGC {
    bool support = false;
    bool userChange = false;
    bool value = false;

    static FastAGC fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const FastAGC&) const = default;
  };

  struct Monitor {
    bool support = false;
    bool userChange = false;
    bool value = false;

    static Monitor fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Monitor&) const = default;
  };

  struct Autotuning {
    bool support = false;
    bool userChange = false;
    std::int64_t value = 0;  // tuning mode

    static Autotuning fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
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

    static Lte fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Lte&) const = default;
  };

  // `value` is the position of the plan in the channel plan list and of its text here.
  struct Plans {
    bool support = false;
    bool userChange = false;
    std::vector<std::string> availables;
    std::int64_t value = 0;

    static Plans fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Plans&) const = default;
  };

  // Filter shape choice.
  struct Fir {
    bool support = false;
    bool userChange = false;
    std::vector<std::string> availables;
    std::int64_t value = 0;

    static Fir fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Fir&) const = default;
  };

  struct Threshold {
    bool support = false;
    bool userChange = false;
    bool singleSet = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t value = 0;

    static Threshold fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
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

  static Extras fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;

  // The copy the extras editor works on until the user confirms.
  static Extras from(const Extras& source);

  bool operator==(const Extras&) const = default;
};

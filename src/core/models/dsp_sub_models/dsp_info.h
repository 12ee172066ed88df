#pragma once
// The identity block of a device; every decode overwrites it from the image.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <tuple>

#include "utils/json_fields.h"

struct Info {
  std::string name;  // label of the block
  std::int64_t hw = 0;
  std::int64_t fw = 0;
  std::int64_t serial = 0;
  std::string barcode;
  std::int64_t psw_gbl = 0;
  std::int64_t psw_usr = 0;  // 0: no user password

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("name", &Info::name), field("hw", &Info::hw), field("fw", &Info::fw),
                      field("serial", &Info::serial), field("barcode", &Info::barcode),
                      field("psw_gbl", &Info::psw_gbl), field("psw_usr", &Info::psw_usr)};
  }
  // A user password locks the unit (the global one alone does not).
  bool locked() const { return psw_usr != 0; }
  // The JSON form with both passwords masked: the only form fit for the log.
  nlohmann::ordered_json toLogJson() const;

  bool operator==(const Info&) const = default;
};

// How a release is shown: its first two decimal digits as "1.2"; a single
// digit reads as a tenth ("0.5"); 0 (nothing read yet) is "?".
std::string releaseText(std::int64_t release);

// Masks "psw_gbl" and "psw_usr" of an info object in place (any JSON object
// that has them), so a description or a device can be logged.
void maskInfoPasswords(nlohmann::json& info);
void maskInfoPasswords(nlohmann::ordered_json& info);

#pragma once
// The identity block of a device; every decode overwrites it from the image.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "utils/json_field.h"

struct Info {
  std::string name;  // label of the block
  std::int64_t hw = 0;
  std::int64_t fw = 0;
  std::int64_t serial = 0;
  std::string barcode;
  std::int64_t psw_gbl = 0;
  std::int64_t psw_usr = 0;  // 0: no user password

  static Info fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;
  // toJson with both passwords shown as "***": the only form fit for the log.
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

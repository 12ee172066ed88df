#pragma once
// Support of the newer device firmware library.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "utils/json_field.h"

struct Newlib {
  bool support = false;
  std::int64_t hwmin = 0;  // kept and written back only
  std::int64_t fwmin = 0;  // compared with info.fw by the device manager
  // Slots reserved for DAB: each number is a slot's id and its position in `slots`.
  std::vector<std::int64_t> slotdab;

  static Newlib fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const Newlib&) const = default;
};

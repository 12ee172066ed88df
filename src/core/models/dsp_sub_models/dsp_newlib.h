#pragma once
// Support of the newer device firmware library.

#include <cstdint>
#include <tuple>
#include <vector>

#include "utils/json_fields.h"

struct Newlib {
  bool support = false;
  std::int64_t hwmin = 0;  // kept and written back only
  std::int64_t fwmin = 0;  // compared with info.fw by the device manager
  // Slots reserved for DAB: each number is a slot's id and its position in `slots`.
  std::vector<std::int64_t> slotdab;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("support", &Newlib::support), field("hwmin", &Newlib::hwmin),
                      field("fwmin", &Newlib::fwmin), field("slotdab", &Newlib::slotdab)};
  }

  bool operator==(const Newlib&) const = default;
};

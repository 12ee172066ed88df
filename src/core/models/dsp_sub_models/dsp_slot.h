#pragma once
// One channel-filter slot: takes bandIndex + 1 adjacent channels from an input
// and places them on the output. Channels are lookup-table indexes of the
// device's current channel plan.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "utils/json_field.h"

struct Slot {
  // One shift setting: `value` within `min` … `max`; `zero` means no shift.
  struct Item {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t zero = 0;
    std::int64_t value = 0;

    static Item fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Item&) const = default;
  };

  // Shift settings of a slot (layout "versione5").
  struct Flags {
    Item bwshift;
    Item fshift;
    Item levshift;

    static Flags fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Flags&) const = default;
  };

  std::int64_t id = 0;  // from 0; shown to the user as id + 1
  bool enable = false;
  std::int64_t inNum = 0;  // position of the input in OrvDeviceDsp::inputs
  std::int64_t inIndex = 0;
  std::int64_t outIndex = 0;
  std::int64_t bandIndex = 0;
  std::optional<bool> overlap;  // result of the last overlap check
  std::optional<Flags> flags;

  static Slot fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;

  // The copy the slot editor works on: same channels and flags, no overlap mark.
  static Slot from(const Slot& source);

  bool operator==(const Slot&) const = default;
};

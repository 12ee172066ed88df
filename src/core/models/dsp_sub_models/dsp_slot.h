#pragma once
// One channel-filter slot: takes bandIndex + 1 adjacent channels from an input
// and places them on the output. Channels are lookup-table indexes of the
// device's current channel plan.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "models/dsp_sub_models/dsp_input.h"
#include "utils/json_fields.h"

class Plan;
struct LookUpTableElement;

struct Slot {
  // One shift setting: `value` within `min` … `max`; `zero` means no shift.
  struct Item {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t zero = 0;
    std::int64_t value = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("min", &Item::min), field("max", &Item::max), field("zero", &Item::zero),
                        field("value", &Item::value)};
    }
    bool operator==(const Item&) const = default;
  };

  // Shift settings of a slot (layout "versione5").
  struct Flags {
    Item bwshift;
    Item fshift;
    Item levshift;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("bwshift", &Flags::bwshift), field("fshift", &Flags::fshift),
                        field("levshift", &Flags::levshift)};
    }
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

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("id", &Slot::id), field("enable", &Slot::enable), field("inNum", &Slot::inNum),
                      field("inIndex", &Slot::inIndex), field("outIndex", &Slot::outIndex),
                      field("bandIndex", &Slot::bandIndex), field("overlap", &Slot::overlap),
                      field("flags", &Slot::flags)};
  }

  // The copy the slot editor works on: same channels and flags, no overlap mark.
  static Slot from(const Slot& source);

  // What the filter occupies at the output: outIndex … lastOutIndex(), its
  // whole band. Two filters whose bands share a channel put two multiplexes
  // on it: they meet.
  std::int64_t lastOutIndex() const { return outIndex + std::max<std::int64_t>(bandIndex, 0); }
  bool outputsMeet(const Slot& other) const {
    return enable && other.enable && id != other.id && outIndex <= other.lastOutIndex() && other.outIndex <= lastOutIndex();
  }

  // --- codec and editor rules (dsp_slot_rules.cpp) ---
  // Index of the channel at `frequency` (kHz) for a slot of `bandwidth` kHz:
  // the DAB entry for the DAB width, an exact table match, or the first
  // channel of a band of several channels stored by its centre; 0 otherwise.
  // `bands` is the device's slotAvailableBands.
  void setFreqInputIndex(const Plan& plan, const std::vector<LookUpTableElement>& table, std::int64_t frequency,
                         std::int64_t bandwidth, const std::vector<std::int64_t>& bands);
  void setFreqOutputIndex(const Plan& plan, const std::vector<LookUpTableElement>& table, std::int64_t frequency,
                          std::int64_t bandwidth, const std::vector<std::int64_t>& bands);
  // MHz of a lookup index, after the input type's offset; 0 outside the plan.
  static double getFrequencyMHz(const Plan& plan, InputType type, std::int64_t index);
  // "-250KHz", "+1dB", "0KHz": the shift from `zero`, value clamped to min … max.
  static std::string getShiftValue(std::int64_t min, std::int64_t max, std::int64_t zero, std::int64_t value,
                                   std::int64_t step, std::string_view unit);
  // "NARROW", "NN", "STANDARD/AUTO", "NN", "WIDE"; throws DataError outside 0 … 4.
  static std::string getShiftValueString(std::int64_t min, std::int64_t max, std::int64_t value);
  // Where a band of `band` + 1 channels may start when the editor is asked for
  // `wanted` (coming from `previous`): inside low … limit (the LTE limit, at
  // most the plan's last channel) and off the DAB entry, which only a single
  // channel may be when `dabAllowed`. The nearest such start in the direction
  // of the move; nothing when the band fits nowhere.
  static std::optional<std::int64_t> fitBand(const Plan& plan, std::int64_t wanted, std::int64_t previous,
                                             std::int64_t band, std::int64_t low, std::int64_t limit,
                                             bool dabAllowed);
  // Channel range the slot editor offers for an input band.
  static double getMinChannels(const Plan& plan, InputType type);
  static double getMaxChannels(const Plan& plan, InputType type);

  bool operator==(const Slot&) const = default;
};

#pragma once
// The channel plans ("assets/configs/channel_plans.json"): per country or
// region a VHF band and a UHF band of equally spaced channels plus one DAB
// band. Slots refer to channels only by their index in a plan's lookup table:
// the VHF channels from index 0, then the DAB entry, then the UHF channels.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_field.h"

// One band of equally spaced channels (the keys of `vhfPlan` and `uhfPlan`).
struct BandPlan {
  std::int64_t floor = 0;     // channel number of the first channel
  double freqStart = 0;       // MHz, frequency of the first channel
  std::int64_t freqStep = 0;  // MHz, spacing and width of one channel
  std::int64_t lower = 0;     // lookup index of the first channel
  std::string prefix;         // put before the channel number in a name
  std::int64_t upper = 0;     // lookup index of the last channel

  static BandPlan fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const BandPlan&) const = default;
};
using vhfPlan = BandPlan;
using uhfPlan = BandPlan;

struct dabPlan {
  std::int64_t index = 0;      // lookup index of the DAB entry
  std::vector<double> values;  // MHz: values[0] lower edge, values[1] upper edge

  static dabPlan fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const dabPlan&) const = default;
};

struct LookUpTableElement {
  std::int64_t index = 0;
  std::string name;
  double freq = 0;  // MHz

  static LookUpTableElement fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const LookUpTableElement&) const = default;
};

class Plan {
 public:
  // The highest lookup index a slot may use behind the "4G" or "5G" LTE filter.
  struct Lte {
    std::int64_t index4G = 0;
    std::int64_t index5G = 0;

    static Lte fromJson(const JsonField& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Lte&) const = default;
  };

  std::int64_t id = 0;
  std::string name;
  vhfPlan vhf;
  uhfPlan uhf;
  dabPlan dab;
  Lte lte;

  // Besides the keys and their types, the reader checks what the editors and
  // the overlap check rely on: vhf.lower = 0, dab.index = vhf.upper + 1,
  // uhf.lower = dab.index + 1, at least one channel in each band and two DAB
  // edges, so that the table element at position i is the channel with index i.
  static Plan fromJson(const JsonField& json);
  nlohmann::ordered_json toJson() const;

  // VHF channels, the DAB entry, UHF channels, in index order; new on every call.
  std::vector<LookUpTableElement> buildLookUpTable() const;
  // lte.index4G for "4G", lte.index5G for "5G", otherwise uhf.upper (no limit).
  std::int64_t getLteIndex(std::string_view text) const;

  bool operator==(const Plan&) const = default;
};

class Channel_Plans {
 public:
  static constexpr const char* assetPath = "assets/configs/channel_plans.json";

  std::vector<Plan> plans;

  // Strict reading: one DataError naming the file and key path rejects the
  // whole file; a file without any plan is rejected too. `freqStart` and the
  // DAB `values` accept any JSON number, every other number must be an integer.
  static Channel_Plans fromJson(const JsonField& json);
  static Channel_Plans fromJson(const nlohmann::json& json, const std::string& source = "channel_plans.json");
  // Reads and logs the shipped file; throws DataError when it cannot be used.
  static Channel_Plans getFromJsonAsset();

  nlohmann::ordered_json toJson() const;

  // The plan at position n, or the first plan when there is no such position
  // (n negative or not below the number of plans). Throws DataError on an
  // empty list.
  Plan getPlan(std::int64_t n) const;

  bool operator==(const Channel_Plans&) const = default;
};

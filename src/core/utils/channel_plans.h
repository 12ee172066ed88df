#pragma once
// The channel plans ("assets/configs/channel_plans.json"): per country or
// region a VHF band and a UHF band of equally spaced channels plus one DAB
// band. Slots refer to channels only by their index in a plan's lookup table:
// the VHF channels from index 0, then the DAB entry, then the UHF channels.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/json_field.h"
#include "utils/json_fields.h"

// One band of equally spaced channels (the keys of `vhfPlan` and `uhfPlan`).
struct BandPlan {
  std::int64_t floor = 0;     // channel number of the first channel
  double freqStart = 0;       // MHz, frequency of the first channel
  std::int64_t freqStep = 0;  // MHz, spacing and width of one channel
  std::int64_t lower = 0;     // lookup index of the first channel
  std::string prefix;         // put before the channel number in a name
  std::int64_t upper = 0;     // lookup index of the last channel

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("floor", &BandPlan::floor), field("freqStart", &BandPlan::freqStart),
                      field("freqStep", &BandPlan::freqStep), field("lower", &BandPlan::lower),
                      field("prefix", &BandPlan::prefix), field("upper", &BandPlan::upper)};
  }
  bool operator==(const BandPlan&) const = default;
};
using vhfPlan = BandPlan;
using uhfPlan = BandPlan;

struct dabPlan {
  std::int64_t index = 0;      // lookup index of the DAB entry
  std::vector<double> values;  // MHz: values[0] lower edge, values[1] upper edge

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("index", &dabPlan::index), field("values", &dabPlan::values)};
  }
  // Beyond the table: both edges of the band are given.
  void checkJson(const JsonField& json) const;
  bool operator==(const dabPlan&) const = default;
};

struct LookUpTableElement {
  std::int64_t index = 0;
  std::string name;
  double freq = 0;  // MHz

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("index", &LookUpTableElement::index), field("name", &LookUpTableElement::name),
                      field("freq", &LookUpTableElement::freq)};
  }
  bool operator==(const LookUpTableElement&) const = default;
};

class Plan {
 public:
  // The highest lookup index a slot may use behind the "4G" or "5G" LTE filter.
  struct Lte {
    std::int64_t index4G = 0;
    std::int64_t index5G = 0;

    static constexpr auto jsonFields() {
      using json_fields::field;
      return std::tuple{field("index4G", &Lte::index4G), field("index5G", &Lte::index5G)};
    }
    bool operator==(const Lte&) const = default;
  };

  std::int64_t id = 0;
  std::string name;
  vhfPlan vhf;
  uhfPlan uhf;
  dabPlan dab;
  Lte lte;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("id", &Plan::id), field("name", &Plan::name), field("vhf", &Plan::vhf),
                      field("uhf", &Plan::uhf), field("dab", &Plan::dab), field("lte", &Plan::lte)};
  }
  // Beyond the table, what the editors and the overlap check rely on:
  // vhf.lower = 0, dab.index = vhf.upper + 1, uhf.lower = dab.index + 1 and at
  // least one channel in each band, so that the table element at position i is
  // the channel with index i.
  void checkJson(const JsonField& json) const;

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

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("plans", &Channel_Plans::plans)};
  }
  // getPlan falls back to the first plan, so there must be one.
  void checkJson(const JsonField& json) const;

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

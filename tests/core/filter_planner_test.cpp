// Filters planned from wanted channels: a table of wishes and the filters
// they give, and a property check over random wishes on the USB models and
// every plan (what passes is wanted, outputs never meet, the rules hold and
// the configuration passes the checks).

#include "models/filter_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "codec_fixtures.h"
#include "i18n/strings.h"
#include "models/channel_list.h"
#include "models/configuration_check.h"
#include "utils/channel_plans.h"

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay at global scope
// beside PlannedFilter and outside the anonymous namespace.
void PrintTo(const PlannedFilter& f, std::ostream* out) {
  *out << "{input " << f.input << ", in " << f.inIndex << ", out " << f.outIndex << ", band " << f.band << "}";
}

namespace {

using namespace codec_fixtures;

// CCIR lookup indexes: E05…E12 are 0…7, DAB 8, E21…E69 are 9…57.
constexpr std::int64_t E(int channel) { return channel <= 12 ? channel - 5 : channel - 12; }
constexpr std::int64_t kDab = 8;
constexpr std::int64_t kVhf = 0, kUhf = 1, kAux = 4;

// One request and the exact plan it must give. set alters the device after loading, for instance
// to shorten the slot list. filters and unplaced both empty is a marker: the outputs cannot hold
// the request, and the test loop checks the message instead.
struct Case {
  const char* what;
  int model;
  std::function<void(OrvDeviceDsp&)> set;
  std::vector<WantedChannels> wanted;
  // With gaps, E21 and E23 fit one filter of band 2 while E22 passes too, so five separate
  // channels fit four filters.
  bool allowGaps;
  std::vector<PlannedFilter> filters;
  std::vector<std::string> unplaced;
};

TEST(FilterPlanner, WishesGiveTheFewestFiltersByTheEditorsRules) {
  NullLog quiet;
  LocaleSettings::setLocale(AppLocale::en);
  const Channel_Plans plans = shippedPlans();
  const auto none = [](OrvDeviceDsp&) {};
  // 49 channels. Asked of two antennas they need 98 outputs, while the table has 58 entries, 0 to
  // 57.
  std::vector<std::int64_t> uhf;
  for (int c = 21; c <= 69; ++c) uhf.push_back(E(c));
  // Filters read as input, in, out, band, where band is the number of channels beyond the first:
  // {kUhf, E(24), E(24), 2} passes E24, E25 and E26. Six channels from E30 exceed the widest
  // filter of four, so they split into band 3 and band 1. An out that differs from in is a
  // conversion, and those expected here have band 0.
  const std::vector<Case> cases = {
      {"adjacent channels share a filter", 210, none, {{kUhf, {E(21), E(24), E(25), E(26)}}}, false,
       {{kUhf, E(21), E(21), 0}, {kUhf, E(24), E(24), 2}}, {}},
      {"a run wider than the widest band is split", 210, none,
       {{kUhf, {E(30), E(31), E(32), E(33), E(34), E(35)}}}, false,
       {{kUhf, E(30), E(30), 3}, {kUhf, E(34), E(34), 1}}, {}},
      {"a model of one-mux filters", 211, none, {{kUhf, {E(30), E(31)}}}, false,
       {{kUhf, E(30), E(30), 0}, {kUhf, E(31), E(31), 0}}, {}},
      {"DAB stays on DAB and claims VHF: the VHF band moves as single channels", 210, none,
       {{kVhf, {E(5), E(6), kDab}}}, false,
       {{kVhf, E(5), E(22), 0}, {kVhf, E(6), E(23), 0}, {kVhf, kDab, kDab, 0}}, {}},
      {"the same channel from two antennas: the second is converted", 210, none,
       {{kUhf, {E(21)}}, {kAux, {E(21)}}}, false,
       {{kUhf, E(21), E(21), 0}, {kAux, E(21), E(23), 0}}, {}},
      {"above the LTE limit, on the wrong input, DAB on a model without it", 211,
       [](OrvDeviceDsp& d) { d.inputs[1].lte.value = 1; },
       {{kUhf, {E(52), E(5), E(48)}}, {kVhf, {kDab}}}, false,
       {{kUhf, E(48), E(48), 0}},
       {"DAB on VHF: this model has no DAB filter", "E05 on UHF: UHF takes E21 to E48",
        "E52 on UHF: above the LTE 5G limit E48"}},
      {"more runs than filters", 210, [](OrvDeviceDsp& d) { d.slots.resize(4); },
       {{kUhf, {E(21), E(23), E(25), E(27), E(29)}}}, false,
       {{kUhf, E(21), E(21), 0}, {kUhf, E(23), E(23), 0}, {kUhf, E(25), E(25), 0}, {kUhf, E(27), E(27), 0}},
       {"5 filters needed, the unit has 4: allow gaps (a filter may pass one unwanted channel between two wanted "
        "ones) and it fits, or drop channels",
        "E29 on UHF: no free filter left"}},
      {"the same with gaps allowed", 210, [](OrvDeviceDsp& d) { d.slots.resize(4); },
       {{kUhf, {E(21), E(23), E(25), E(27), E(29)}}}, true,
       {{kUhf, E(21), E(21), 2}, {kUhf, E(25), E(25), 0}, {kUhf, E(27), E(27), 0}, {kUhf, E(29), E(29), 0}}, {}},
      {"the same channel named twice of one input is one wish", 210, none,
       {{kUhf, {E(21), E(22), E(23), E(24)}}, {kUhf, {E(23)}}}, false, {{kUhf, E(21), E(21), 3}}, {}},
      {"... on a model of one-mux filters", 211, none, {{kUhf, {E(30)}}, {kUhf, {E(30), E(31)}}}, false,
       {{kUhf, E(30), E(30), 0}, {kUhf, E(31), E(31), 0}}, {}},
      {"... and DAB named twice", 210, none, {{kVhf, {kDab}}, {kVhf, {kDab}}}, false, {{kVhf, kDab, kDab, 0}}, {}},
      {"a later single keeps its channel: the clash converts, into its own band, off taken neighbours", 212, none,
       {{kUhf, {E(21), E(22)}}, {kAux, {E(22), E(23)}}}, false,
       {{kUhf, E(21), E(21), 0}, {kUhf, E(22), E(22), 0}, {kAux, E(22), E(25), 0}, {kAux, E(23), E(23), 0}}, {}},
      {"more channels than the output holds", 212, none, {{kUhf, uhf}, {kAux, uhf}}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvDeviceDsp device = shippedModelWithoutFilters(c.model);
    c.set(device);
    const FilterPlan plan = planFilters(device, plans.plans.at(0), c.wanted, c.allowGaps);
    if (c.filters.empty() && c.unplaced.empty()) {
      // Outputs run short: nothing is planned, and that is said.
      EXPECT_TRUE(plan.filters.empty());
      ASSERT_EQ(plan.unplaced.size(), 1u);
      EXPECT_NE(plan.unplaced[0].find("channels wanted, the output has room for"), std::string::npos) << plan.unplaced[0];
      continue;
    }
    // Whole lists are compared, so the order of the filters and of the messages is part of what
    // must hold.
    EXPECT_EQ(plan.filters, c.filters);
    EXPECT_EQ(plan.unplaced, c.unplaced);
  }
}

// The requests seen to fail: each placed in the fewest filters and conversions.
TEST(FilterPlanner, ClashingAntennasTakeTheFewestFiltersAndConversions) {
  NullLog quiet;
  LocaleSettings::setLocale(AppLocale::en);
  const Channel_Plans plans = shippedPlans();
  const auto listed = [](std::initializer_list<std::pair<int, int>> runs) {
    std::vector<std::int64_t> channels;
    for (const auto& [first, last] : runs) {
      for (int c = first; c <= last; ++c) channels.push_back(E(c));
    }
    return channels;
  };
  const auto conversions = [](const FilterPlan& plan) {
    return std::count_if(plan.filters.begin(), plan.filters.end(),
                         [](const PlannedFilter& f) { return f.outIndex != f.inIndex; });
  };
  // Fixes the counts and not the filters, since several plans can tie. E21-E22 and E22-E25 need
  // three filters: E22 is asked of both antennas, so one copy is converted alone and the rest
  // stays as two filters in place.
  struct Seen {
    const char* what;
    int model;
    std::vector<WantedChannels> wanted;
    std::size_t filters;
    long converted;
  };
  // E21-E22 is one filter and the 22 odd channels from E27 to E69 take one each, 23 in all.
  // E22-E25 becomes a converted E22 and a band E23-E25, 2 more, and the seven VHF singles bring
  // the total to 32.
  std::vector<std::int64_t> singles = listed({{21, 22}});
  for (int c = 27; c <= 69; c += 2) singles.push_back(E(c));
  const std::vector<Seen> seen = {
      {"a band cut where another antenna's meets it", 210, {{kUhf, listed({{21, 22}})}, {kAux, listed({{22, 25}})}}, 3, 1},
      {"a two-antenna site", 210,
       {{kUhf, listed({{21, 22}, {30, 31}, {40, 41}})}, {kAux, listed({{22, 25}, {31, 34}, {41, 44}})}}, 9, 3},
      {"a request that needs every filter", 210,
       {{kUhf, singles}, {kAux, listed({{22, 25}, {6, 6}, {8, 8}, {10, 10}})}, {kVhf, listed({{5, 5}, {7, 7}, {9, 9}, {11, 11}})}},
       32, 1},
  };
  for (const Seen& c : seen) {
    SCOPED_TRACE(c.what);
    const OrvDeviceDsp device = shippedModelWithoutFilters(c.model);
    const FilterPlan plan = planFilters(device, plans.plans.at(0), c.wanted);
    EXPECT_TRUE(plan.complete()) << (plan.unplaced.empty() ? "" : plan.unplaced.front());
    EXPECT_EQ(plan.filters.size(), c.filters);
    EXPECT_EQ(conversions(plan), c.converted);
  }

  // One-mux filters, two antennas over one stretch of UHF: only the clashes
  // convert, and into UHF while UHF has room.
  OrvDeviceDsp device = shippedModelWithoutFilters(212);
  // The plan is looked up by name; at() throws if the name is missing, so the search cannot run
  // past the list.
  std::size_t plan = 0;
  while (plans.plans.at(plan).name != "CCIR 700") ++plan;
  device.extras.plans.value = static_cast<std::int64_t>(plan);
  const Plan& ccir700 = plans.plans.at(plan);
  const std::vector<LookUpTableElement> table = ccir700.buildLookUpTable();
  const auto channels = [&](const std::string& typed) { return parseChannelList(typed, table).channels; };
  // Together the inputs ask for E23 to E25 and E28 to E45, 21 of the 28 channels from E21 to E48.
  // E21, E22, E26, E27 and E46 to E48 stay free: 7 places for 8 conversions, so one has to leave
  // UHF.
  const FilterPlan crowded =
      planFilters(device, ccir700, {{kAux, channels("E28-E35,E38")}, {kUhf, channels("23-E25,29-E45")}});
  ASSERT_TRUE(crowded.complete()) << crowded.unplaced.front();
  EXPECT_EQ(conversions(crowded), 8);  // E29…E35 and E38 are asked of both
  // UHF has 7 free outputs up to E48 for the 8: one only goes to band III.
  EXPECT_EQ(std::count_if(crowded.filters.begin(), crowded.filters.end(),
                          [&](const PlannedFilter& f) { return f.outIndex < ccir700.dab.index; }),
            1);
}

// Every plan of a small request, by brute force: the fewest filters, and the
// fewest conversions among those. No gaps; bands stay in place, a single may
// go anywhere free (the output count is checked apart).
std::pair<std::size_t, std::size_t> fewestByBruteForce(const std::vector<WantedChannels>& wanted, std::int64_t widest) {
  // The set sorts the channels and drops repeats within one wish, so a run of channels is also a
  // run of items. Two wishes for the same input are not merged; the caller has to pass one wish
  // per input.
  std::vector<std::pair<std::int64_t, std::int64_t>> items;  // input, channel; in order
  for (const WantedChannels& w : wanted) {
    for (const std::int64_t c : std::set<std::int64_t>(w.channels.begin(), w.channels.end())) items.push_back({w.input, c});
  }
  // Converting each item alone is a valid choice, so the search is sure to replace this start
  // value.
  std::pair<std::size_t, std::size_t> best{SIZE_MAX, SIZE_MAX};
  // Each item: 0 converted, 1 starts a filter in place, 2 joins the filter of the item before.
  std::vector<int> choice(items.size(), 0);
  // Tries three choices per item and judges a combination once it is full, so n items cost 3^n
  // leaves. Twelve items, the most the test sends, give 531441; larger requests quickly become too
  // slow.
  const std::function<void(std::size_t)> next = [&](std::size_t i) {
    if (i == items.size()) {
      std::set<std::int64_t> outputs;
      std::size_t filters = 0, converted = 0;
      std::int64_t width = 0;
      for (std::size_t k = 0; k < items.size(); ++k) {
        // The output is not entered in the set, since a converted single may land elsewhere. width
        // may stay stale here, which does no harm: an item after a converted one cannot join it.
        if (choice[k] == 0) {
          ++filters;
          ++converted;
          continue;
        }
        if (choice[k] == 1) {
          ++filters;
          width = 1;
        } else {
          // Joining needs the item before it to be in place, of the same input and one channel
          // lower. k > 0 is tested first so that choice[k - 1] is not read at the start.
          const bool follows = k > 0 && choice[k - 1] != 0 && items[k - 1].first == items[k].first &&
                               items[k - 1].second + 1 == items[k].second;
          if (!follows || ++width > widest) return;
        }
        if (!outputs.insert(items[k].second).second) return;
      }
      // Pairs compare filters first and conversions second, so 3 filters with 2 conversions beat 4
      // filters with none.
      best = std::min(best, std::make_pair(filters, converted));
      return;
    }
    for (int c = 0; c < 3; ++c) {
      choice[i] = c;
      next(i + 1);
    }
  };
  next(0);
  return best;
}

TEST(FilterPlanner, MatchesTheFewestFiltersAndConversionsOfEveryPlan) {
  NullLog quiet;
  const Channel_Plans plans = shippedPlans();
  const Plan& plan = plans.plans.at(0);
  // The fixed seed and plain remainders give the same requests on each run, so a failing round can
  // be repeated from its trace.
  std::mt19937 random(20261218);
  for (const int model : {210, 101, 212}) {  // widths up to 4, 3 and 1
    for (int round = 0; round < 150; ++round) {
      OrvDeviceDsp device = shippedModelWithoutFilters(model);
      const std::int64_t widest = static_cast<std::int64_t>(device.slotAvailableBands.size());
      // Two or three antennas over a few neighbouring UHF channels, so they clash.
      std::vector<WantedChannels> wanted;
      for (const std::int64_t input : {kUhf, kAux, kVhf}) {
        if (input == kVhf && random() % 2 == 0) continue;
        WantedChannels wish{input, {}};
        const int count = 1 + static_cast<int>(random() % 4);
        // Draws may repeat a channel; the planner and the brute force both have to count it once.
        for (int i = 0; i < count; ++i) {
          wish.channels.push_back(input == kVhf ? E(5) + static_cast<std::int64_t>(random() % 4)
                                                : E(21) + static_cast<std::int64_t>(random() % 6));
        }
        wanted.push_back(wish);
      }
      device.slots.resize(3 + random() % 6);
      SCOPED_TRACE("model " + std::to_string(model) + ", round " + std::to_string(round));
      const auto [filters, converted] = fewestByBruteForce(wanted, widest);
      const FilterPlan result = planFilters(device, plan, wanted);
      // If even the cheapest plan needs more filters than there are slots, the planner has to
      // report something as unplaced.
      if (filters > device.slots.size()) {
        EXPECT_FALSE(result.complete());
        continue;
      }
      ASSERT_TRUE(result.complete()) << result.unplaced.front();
      EXPECT_EQ(result.filters.size(), filters);
      EXPECT_EQ(static_cast<std::size_t>(std::count_if(result.filters.begin(), result.filters.end(),
                                                       [](const PlannedFilter& f) { return f.outIndex != f.inIndex; })),
                converted);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Channels as typed in FILL and on the command line.
TEST(FilterPlanner, TypedChannelListsAreReadAsThePlanNamesThem) {
  const std::vector<LookUpTableElement> table = shippedPlans().plans.at(0).buildLookUpTable();
  // wrong is the part that could not be read, and empty means the text was accepted. The en dash
  // row is split into two literals because a hex escape takes in the hex digits after it and would
  // swallow 46.
  const struct {
    const char* typed;
    std::vector<std::int64_t> channels;
    const char* wrong;
  } cases[] = {
      {"21, 24-26", {E(21), E(24), E(25), E(26)}, ""},
      {"e5 E08;DAB  21", {E(5), E(8), kDab, E(21)}, ""},
      {"E12-E21", {E(12), E(21)}, ""},              // a range passes over DAB
      {"E11-DAB, DAB-E21", {E(11), E(12), kDab, kDab, E(21)}, ""},  // DAB named is taken
      {"44 - 46, 33", {E(44), E(45), E(46), E(33)}, ""},
      {"44\xE2\x80\x93" "46", {E(44), E(45), E(46)}, ""},  // an en dash, as pasted from a list
      {" 21,, ", {E(21)}, ""},
      {"", {}, ""},
      {"21, 99", {E(21)}, "99"},
      {"26-24", {}, "26-24"},
      {"24-", {}, "24-"},
      {"X21", {}, "X21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const ChannelList list = parseChannelList(c.typed, table);
    EXPECT_EQ(list.wrong, c.wrong);
    // Channels keep the typed order and repeats, as in the row where DAB comes twice. They are
    // compared only when the text was read in full.
    if (list.ok()) {
      EXPECT_EQ(list.channels, c.channels);
    }
  }
}

TEST(FilterPlanner, EachInputSaysWhatItAccepts) {
  LocaleSettings::setLocale(AppLocale::en);
  const Plan plan = shippedPlans().plans.at(0);
  OrvDeviceDsp device = shippedModelWithoutFilters(210);
  EXPECT_EQ(acceptedChannelsText(device, plan, device.inputs[kUhf]), "UHF: E21–E69");
  // LTE value 1 lowers the upper limit of this input from E69 to E48. The VHF text below is
  // unaffected and ends at DAB, which counts as part of its range.
  device.inputs[kUhf].lte.value = 1;
  EXPECT_EQ(acceptedChannelsText(device, plan, device.inputs[kUhf]), "UHF: E21–E48 with LTE 5G");
  EXPECT_EQ(acceptedChannelsText(device, plan, device.inputs[kVhf]), "VHF: E05–DAB");
}

// What must hold of any plan, complete or not.
// With gaps allowed, one unwanted channel between two wanted ones may pass.
void checkPlan(const OrvDeviceDsp& description, const Plan& plan, const std::vector<WantedChannels>& wanted,
               const FilterPlan& result, bool gaps, const CFG_versions& layouts, const Channel_Plans& plans) {
  std::map<std::int64_t, std::set<std::int64_t>> wants;
  for (const WantedChannels& w : wanted) wants[w.input].insert(w.channels.begin(), w.channels.end());
  std::map<std::int64_t, std::map<std::int64_t, int>> passes;  // input -> channel -> filters passing it
  // One flag per table entry, shared by all inputs: outputs must not meet even when they come from
  // different antennas.
  std::vector<bool> outputs(plan.buildLookUpTable().size(), false);
  for (const PlannedFilter& f : result.filters) {
    const std::int64_t limit = description.lteLimitFor(f.input, plan);
    // A failed ASSERT leaves just this function, so the caller has to look at HasFailure() itself.
    ASSERT_LE(f.inIndex + f.band, limit) << "past the LTE limit";
    if (f.band > 0) {
      // E12, DAB and E21 are neighbours at 7, 8 and 9 in the table, so index arithmetic alone
      // would let a band run across DAB.
      EXPECT_FALSE(f.inIndex <= plan.dab.index && plan.dab.index <= f.inIndex + f.band) << "across DAB";
      EXPECT_EQ(f.outIndex, f.inIndex) << "a band is never shifted";
    }
    for (std::int64_t c = f.inIndex; c <= f.inIndex + f.band; ++c) {
      // Both ends of a filter must be wanted even with gaps; a gap can only lie inside, as E22
      // between E21 and E23.
      const bool edge = c == f.inIndex || c == f.inIndex + f.band;
      if (!gaps || edge) {
        EXPECT_TRUE(wants[f.input].count(c)) << "unwanted channel " << c << " passes";
      }
      ++passes[f.input][c];
    }
    for (std::int64_t c = f.outIndex; c <= f.outIndex + f.band; ++c) {
      ASSERT_GE(c, 0);
      ASSERT_LT(c, static_cast<std::int64_t>(outputs.size()));
      EXPECT_FALSE(outputs[static_cast<std::size_t>(c)]) << "two outputs on " << c;
      outputs[static_cast<std::size_t>(c)] = true;
    }
  }
  for (const auto& [input, channels] : passes) {
    for (const auto& [channel, count] : channels) EXPECT_EQ(count, 1) << "channel " << channel << " twice";
  }
  // An incomplete plan has to keep the rules above but may miss channels. For a complete one,
  // operator[] yields 0 for a wanted channel that no filter passes, and the comparison fails.
  if (result.complete()) {
    for (const auto& [input, channels] : wants) {
      for (const std::int64_t c : channels) EXPECT_EQ(passes[input][c], 1) << "wanted " << c << " not placed";
    }
  }
  // Works on a copy, because description must stay without the planned filters for checkValues and
  // as the start of the decoding below.
  OrvDeviceDsp filled = description;
  applyFilterPlan(filled, result);
  EXPECT_TRUE(filled.slotOverlaps(plan).empty());
  const cfg_version layout = layouts.getVersionFromName(description.cfgversion);
  const std::vector<ConfigProblem> problems = checkValues(filled, description, layout, plans);
  // The message is evaluated on failure only, so front() is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front().setting;
  // The unit gets the filters as planned: encoded and decoded again, they are the same.
  OrvDeviceDsp encoder = filled;
  OrvDeviceDsp decoded = description;
  decoded.fromBufferToDevice(encoder.fromDeviceToBuffer(layout, plan), layout, plan);
  for (std::size_t i = 0; i < filled.slots.size(); ++i) {
    const Slot& a = filled.slots[i];
    const Slot& b = decoded.slots[i];
    EXPECT_EQ(a.enable, b.enable) << "slot " << i;
    // A disabled slot has to come back disabled; its other fields are not compared.
    if (!a.enable) continue;
    EXPECT_EQ(std::tie(a.inNum, a.inIndex, a.outIndex, a.bandIndex), std::tie(b.inNum, b.inIndex, b.outIndex, b.bandIndex))
        << "slot " << i;
  }
}

TEST(FilterPlanner, RandomWishesKeepEveryRule) {
  NullLog quiet;
  const Channel_Plans plans = shippedPlans();
  const CFG_versions layouts = shippedLayouts();
  std::mt19937 random(20261217);
  for (const int model : {210, 211, 212}) {
    // Every plan the model offers.
    const std::size_t offered = shippedModelWithoutFilters(model).extras.plans.availables.size();
    // Plans are addressed by position, so the loop stops at the shorter of the shared list and the
    // model's own.
    for (std::size_t p = 0; p < std::min(plans.plans.size(), offered); ++p) {
      for (int round = 0; round < 40; ++round) {
        OrvDeviceDsp device = shippedModelWithoutFilters(model);
        device.extras.plans.value = static_cast<std::int64_t>(p);
        for (Input& input : device.inputs) {
          if (input.lte.support) input.lte.value = static_cast<std::int64_t>(random() % 3);
        }
        const Plan& plan = plans.plans[p];
        const auto size = static_cast<std::int64_t>(plan.buildLookUpTable().size());
        std::vector<WantedChannels> wanted;
        for (const Input& input : device.inputs) {
          if (!input.support || input.type == InputType::BAND || random() % 3 == 0) continue;
          WantedChannels wish{input.id, {}};
          // 0 to 19 draws over the whole table: empty wishes, repeats and channels the input
          // cannot take may all occur, so incomplete plans are tested too.
          const int count = static_cast<int>(random() % 20);
          for (int i = 0; i < count; ++i) wish.channels.push_back(static_cast<std::int64_t>(random() % size));
          wanted.push_back(wish);
        }
        const bool gaps = random() % 2 == 0;
        SCOPED_TRACE("model " + std::to_string(model) + ", plan " + plan.name + ", round " + std::to_string(round));
        const FilterPlan result = planFilters(device, plan, wanted, gaps);
        checkPlan(device, plan, wanted, result, gaps, layouts, plans);
        // Plans the same request again on the same device: the result may not depend on an earlier
        // call.
        EXPECT_EQ(planFilters(device, plan, wanted, gaps).filters, result.filters) << "not deterministic";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace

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

void PrintTo(const PlannedFilter& f, std::ostream* out) {
  *out << "{input " << f.input << ", in " << f.inIndex << ", out " << f.outIndex << ", band " << f.band << "}";
}

namespace {

using namespace codec_fixtures;

// CCIR lookup indexes: E05…E12 are 0…7, DAB 8, E21…E69 are 9…57.
constexpr std::int64_t E(int channel) { return channel <= 12 ? channel - 5 : channel - 12; }
constexpr std::int64_t kDab = 8;
constexpr std::int64_t kVhf = 0, kUhf = 1, kAux = 4;

struct Case {
  const char* what;
  int model;
  std::function<void(OrvDeviceDsp&)> set;
  std::vector<WantedChannels> wanted;
  bool allowGaps;
  std::vector<PlannedFilter> filters;
  std::vector<std::string> unplaced;
};

TEST(FilterPlanner, WishesGiveTheFewestFiltersByTheEditorsRules) {
  NullLog quiet;
  LocaleSettings::setLocale(AppLocale::en);
  const Channel_Plans plans = shippedPlans();
  const auto none = [](OrvDeviceDsp&) {};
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
       {{kVhf, E(5), E(22), 0}, {kVhf, E(6), E(24), 0}, {kVhf, kDab, kDab, 0}}, {}},
      {"the same channel from two antennas: the second is converted", 210, none,
       {{kUhf, {E(21)}}, {kAux, {E(21)}}}, false,
       {{kUhf, E(21), E(21), 0}, {kAux, E(21), E(23), 0}}, {}},
      {"above the LTE limit, on the wrong input, DAB on a model without it", 211,
       [](OrvDeviceDsp& d) { d.inputs[1].lte.value = 1; },
       {{kUhf, {E(52), E(5), E(48)}}, {kVhf, {kDab}}}, false,
       {{kUhf, E(48), E(48), 0}},
       {"E05 on UHF: UHF takes E21 to E48", "E52 on UHF: above the LTE 5G limit E48",
        "DAB on VHF: this model has no DAB filter"}},
      {"more runs than filters", 210, [](OrvDeviceDsp& d) { d.slots.resize(4); },
       {{kUhf, {E(21), E(23), E(25), E(27), E(29)}}}, false,
       {{kUhf, E(21), E(21), 0}, {kUhf, E(23), E(23), 0}, {kUhf, E(25), E(25), 0}, {kUhf, E(27), E(27), 0}},
       {"5 runs for 4 free filters: allow gaps or drop channels", "E29 on UHF: no free filter left"}},
      {"the same with gaps allowed", 210, [](OrvDeviceDsp& d) { d.slots.resize(4); },
       {{kUhf, {E(21), E(23), E(25), E(27), E(29)}}}, true,
       {{kUhf, E(21), E(21), 2}, {kUhf, E(25), E(25), 0}, {kUhf, E(27), E(27), 0}, {kUhf, E(29), E(29), 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvDeviceDsp device = shippedModelWithoutFilters(c.model);
    c.set(device);
    const FilterPlan plan = planFilters(device, plans.plans.at(0), c.wanted, c.allowGaps);
    EXPECT_EQ(plan.filters, c.filters);
    EXPECT_EQ(plan.unplaced, c.unplaced);
  }
}

// Channels as typed in FILL and on the command line.
TEST(FilterPlanner, TypedChannelListsAreReadAsThePlanNamesThem) {
  const std::vector<LookUpTableElement> table = shippedPlans().plans.at(0).buildLookUpTable();
  const struct {
    const char* typed;
    std::vector<std::int64_t> channels;
    const char* wrong;
  } cases[] = {
      {"21, 24-26", {E(21), E(24), E(25), E(26)}, ""},
      {"e5 E08;DAB  21", {E(5), E(8), kDab, E(21)}, ""},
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
  std::vector<bool> outputs(plan.buildLookUpTable().size(), false);
  for (const PlannedFilter& f : result.filters) {
    const std::int64_t limit = description.lteLimitFor(f.input, plan);
    ASSERT_LE(f.inIndex + f.band, limit) << "past the LTE limit";
    if (f.band > 0) {
      EXPECT_FALSE(f.inIndex <= plan.dab.index && plan.dab.index <= f.inIndex + f.band) << "across DAB";
      EXPECT_EQ(f.outIndex, f.inIndex) << "a band is never shifted";
    }
    for (std::int64_t c = f.inIndex; c <= f.inIndex + f.band; ++c) {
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
  if (result.complete()) {
    for (const auto& [input, channels] : wants) {
      for (const std::int64_t c : channels) EXPECT_EQ(passes[input][c], 1) << "wanted " << c << " not placed";
    }
  }
  OrvDeviceDsp filled = description;
  applyFilterPlan(filled, result);
  EXPECT_TRUE(filled.slotOverlaps(plan).empty());
  const cfg_version layout = layouts.getVersionFromName(description.cfgversion);
  const std::vector<ConfigProblem> problems = checkValues(filled, description, layout, plans);
  EXPECT_TRUE(problems.empty()) << problems.front().setting;
  // The unit gets the filters as planned: encoded and decoded again, they are the same.
  OrvDeviceDsp encoder = filled;
  OrvDeviceDsp decoded = description;
  decoded.fromBufferToDevice(encoder.fromDeviceToBuffer(layout, plan), layout, plan);
  for (std::size_t i = 0; i < filled.slots.size(); ++i) {
    const Slot& a = filled.slots[i];
    const Slot& b = decoded.slots[i];
    EXPECT_EQ(a.enable, b.enable) << "slot " << i;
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
          const int count = static_cast<int>(random() % 20);
          for (int i = 0; i < count; ++i) wish.channels.push_back(static_cast<std::int64_t>(random() % size));
          wanted.push_back(wish);
        }
        const bool gaps = random() % 2 == 0;
        SCOPED_TRACE("model " + std::to_string(model) + ", plan " + plan.name + ", round " + std::to_string(round));
        const FilterPlan result = planFilters(device, plan, wanted, gaps);
        checkPlan(device, plan, wanted, result, gaps, layouts, plans);
        EXPECT_EQ(planFilters(device, plan, wanted, gaps).filters, result.filters) << "not deterministic";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace

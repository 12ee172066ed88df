// The band map: spans in MHz, conversions, overlap groups, the LTE range and
// the rules a filter breaks, for the shipped models of three layouts on two plans.

#include <gtest/gtest.h>

#include <functional>

#include "codec_fixtures.h"
#include "filter_fixture.h"
#include "models/band_map.h"

namespace {

using namespace codec_fixtures;

}  // namespace

// GoogleTest finds PrintTo through the namespace of the argument's type, so this overload stands
// at global scope; inside the anonymous namespace it would not be found for a global type and a
// failed comparison would print raw bytes. Of the broken rules only the count is printed.
void PrintTo(const BandMapFilter& f, std::ostream* out) {
  *out << "{" << f.number << ", input " << f.input << ", " << f.inChannels << " -> " << f.outChannels << ", ["
       << f.in.low << ", " << f.in.high << "] -> [" << f.out.low << ", " << f.out.high << "]"
       << (f.converts ? ", converts" : "") << ", " << f.broken.size() << " rules, rows " << f.inRow << "/" << f.outRow
       << "}";
}

namespace {

OrvDeviceDsp model(int id) { return shippedModelWithoutFilters(id); }

// A width of n covers n + 1 consecutive plan entries: index 28 with width 2 is E40 to E42.
// Returning the slot lets a case go on to set its flags, as the frequency adjustment case does,
// where a value of 10 moves both spans up by 0.25 MHz.
Slot& filter(OrvDeviceDsp& device, std::size_t index, std::int64_t in, std::int64_t out, std::int64_t width = 0) {
  return ::enableFilter(device, index, in, out, width);
}

// One device setup and the whole map expected from it. A case that leaves out groups or lte still
// asserts something: that there is no overlap group and no forbidden range.
struct Case {
  const char* what;
  int model;   // 210 "versione3", 211 "versione2", 212 "versione5"
  int plan;    // 0 CCIR, 1 CCIR 700, 2 OIRT
  std::function<void(OrvDeviceDsp&)> set;
  std::vector<BandMapFilter> filters;
  std::vector<std::vector<std::int64_t>> groups = {};
  std::optional<MhzSpan> lte = std::nullopt;
};

// Slot indexes count from 0 and filter numbers from 1, so the filter set in slot 3 is expected as
// number 4. Whole filters are compared, including the rows a case leaves at their defaults.
TEST(BandMap, FiltersSpansOverlapsAndRules) {
  NullLog quiet;
  const Channel_Plans plans = shippedPlans();
  const std::vector<Case> cases = {
      {"one UHF channel kept in place", 210, 0, [](OrvDeviceDsp& d) { filter(d, 0, 9, 9); },
       {{1, 1, "E21", "E21", {470, 478}, {470, 478}, false, {}}}},
      {"a band of three converted", 210, 0, [](OrvDeviceDsp& d) { filter(d, 3, 28, 38, 2); },
       {{4, 1, "E40-E42", "E50-E52", {622, 646}, {702, 726}, true, {}}}},
      {"the same index is R21 in OIRT", 210, 2, [](OrvDeviceDsp& d) { filter(d, 0, 8, 8); },
       {{1, 1, "R21", "R21", {470, 478}, {470, 478}, false, {}}}},
      {"the DAB entry is the DAB band", 210, 0, [](OrvDeviceDsp& d) { filter(d, 0, 8, 8); },
       {{1, 1, "DAB", "DAB", {174, 240}, {174, 240}, false, {}}}},
      {"VHF on versione2", 211, 0, [](OrvDeviceDsp& d) { filter(d, 0, 3, 3); },
       {{1, 1, "E08", "E08", {195, 202}, {195, 202}, false, {}}}},
      {"a frequency adjustment moves both spans", 212, 0,
       [](OrvDeviceDsp& d) { filter(d, 0, 9, 10).flags->fshift.value = 10; },
       {{1, 1, "E21", "E22", {470.25, 478.25}, {478.25, 486.25}, true, {}}}},
      {"two filters on one output, and DAB over VHF", 210, 0,
       [](OrvDeviceDsp& d) {
         // Filters 1, 2 and 5 form one group because E08 (195-202) lies inside DAB (174-240) on
         // the output; filter 7 meets none of them and stays out. On the input, filter 2 sits at
         // 558-566, clear of DAB, and so shares row 0 with it.
         filter(d, 0, 3, 3);
         filter(d, 1, 20, 3);
         filter(d, 4, 8, 8);
         filter(d, 6, 30, 30);
       },
       // Bars that overlap take sub-lanes: E08 under DAB on the input, E08 twice under DAB on the output.
       {{1, 1, "E08", "E08", {195, 202}, {195, 202}, false, {}, 1, 1},
        {2, 1, "E32", "E08", {558, 566}, {195, 202}, true, {}, 0, 2},
        {5, 1, "DAB", "DAB", {174, 240}, {174, 240}, false, {}, 0, 0},
        {7, 1, "E42", "E42", {638, 646}, {638, 646}, false, {}, 0, 0}},
       {{1, 2, 5}}},
      {"4G: a band past E60 is flagged and above E60 is forbidden", 210, 0,
       [](OrvDeviceDsp& d) {
         // The setting goes on each input, and the forbidden range then starts at 790. E59-E62
         // runs from 774 to 806, so it crosses that limit and breaks the rule without lying wholly
         // above it.
         for (Input& input : d.inputs) input.lte.value = 2;
         filter(d, 0, 47, 47, 3);
       },
       {{1, 1, "E59-E62", "E59-E62", {774, 806}, {774, 806}, false, {BandRule::pastLteLimit}}},
       {},
       MhzSpan{790, 862}},
      {"a band across DAB and a channel CCIR 700 lacks", 210, 1,
       [](OrvDeviceDsp& d) {
         // Index 7 is E12 and index 8 the DAB entry, so width 1 joins them into 223-240.
         filter(d, 0, 7, 7, 1);
         // The name is unknown, but the span still follows from the 8 MHz raster: 470 + (50 - 9) *
         // 8 = 798.
         filter(d, 1, 50, 50);
       },
       {{1, 1, "E12-DAB", "E12-DAB", {223, 240}, {223, 240}, false, {BandRule::overDab}},
        {2, 1, "?", "?", {798, 806}, {798, 806}, false, {BandRule::outsidePlan}}}},  // E62 where it would lie
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvDeviceDsp device = model(c.model);
    // The plan number stored in the device and the plan handed to build come from the same field,
    // so the two agree.
    device.extras.plans.value = c.plan;
    c.set(device);
    const Plan& plan = plans.plans.at(static_cast<std::size_t>(c.plan));
    const BandMap map = BandMap::build(device, plan);
    EXPECT_EQ(map.planName, plan.name);
    EXPECT_EQ(map.filters, c.filters);
    EXPECT_EQ(map.overlapGroups, c.groups);
    EXPECT_EQ(map.lteForbidden, c.lte);
  }
}

TEST(BandMap, OverlappingFiltersTakeAsManySubLanesAsTheyNeed) {
  NullLog quiet;
  const Channel_Plans plans = shippedPlans();
  OrvDeviceDsp device = model(210);
  filter(device, 0, 20, 20);     // E32
  filter(device, 5, 21, 21);     // E33: touches E32, shares its sub-lane
  filter(device, 1, 3, 20);      // E08 -> E32
  filter(device, 3, 28, 20, 2);  // E40-E42 -> E32-E34
  const BandMap map = BandMap::build(device, plans.plans.at(0));
  // The inputs E32, E33, E08 and E40-E42 are disjoint, so one row holds them. On the output, three
  // bars cover E32 and need three rows; E33 starts at 566, where the first E32 ends, and goes back
  // to row 0.
  EXPECT_EQ(map.inRows, 1);
  EXPECT_EQ(map.outRows, 3);
  std::vector<std::int64_t> outRows;
  for (const BandMapFilter& f : map.filters) outRows.push_back(f.outRow);
  EXPECT_EQ(outRows, (std::vector<std::int64_t>{0, 1, 2, 0}));  // filters 1, 2, 4, 6
}

// The DAB segment overlaps the VHF one and is listed separately. For plan 3 only the last segment
// is checked, where the UHF range ends at 608 instead of 862.
TEST(BandMap, SegmentsOfThePlan) {
  NullLog quiet;
  const Channel_Plans plans = shippedPlans();
  const BandMap ccir = BandMap::build(model(210), plans.plans[0]);
  EXPECT_EQ(ccir.segments, (std::vector<BandSegment>{{BandSegmentKind::vhf, {174, 230}},
                                                     {BandSegmentKind::dab, {174, 240}},
                                                     {BandSegmentKind::uhf, {470, 862}}}));
  const BandMap usa = BandMap::build(model(210), plans.plans[3]);
  EXPECT_EQ(usa.segments.back(), (BandSegment{BandSegmentKind::uhf, {470, 608}}));
}

}  // namespace

/*
 * Checks how channel plans are read from JSON, how a plan turns into a table of channels ordered
 * by index, and how a plan and its LTE limit are chosen. Many tests start from one literal
 * European plan, altered as JSON where needed, and pass it through the reader before a table is
 * built. The last group loads the real asset file instead, which requires an asset store to be
 * installed first. Log sink and asset store are both global state, so small scope objects put them
 * in place and withdraw them when a test ends.
 */
#include "utils/channel_plans.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "utils/file_asset_store.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/json_record.h"

namespace {

using nlohmann::json;

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// not be copied or moved while installed; the destructor replaces the sink before the vector is
// gone.
struct CapturedLog {
  std::vector<std::string> lines;
  CapturedLog() {
    setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~CapturedLog() { setLogSink({}); }
};

// Declare it before the first asset load in a scope. The store's root lies two directories above
// the fixtures, and the destructor removes the store so that one test's files do not leak into the
// next.
struct ShippedAssets {
  ShippedAssets() { setAssetStore(std::make_shared<FileAssetStore>(std::string(ORV_FIXTURES_DIR) + "/../..")); }
  ~ShippedAssets() { setAssetStore(nullptr); }
};

// The store is installed for this one load; the text comes back as an own string and stays valid
// after the store is removed.
std::string shippedText() {
  ShippedAssets assets;
  return assetStore().loadString(Channel_Plans::assetPath);
}

// CCIR Western Europe: E05..E12 every 7 MHz from 177.5, the DAB band, E21..E69 every 8 MHz from 474.
json europePlan() {
  // Indexes run without a gap: 0..7 for VHF, 8 for DAB, 9..57 for UHF, so 8 + 1 + 49 = 58 entries.
  // A channel number is floor + (index - lower): index 48 gives 21 + 39 = 60, hence E60 as the 4G
  // limit.
  return json::parse(R"({
    "id": 0, "name": "CCIR",
    "vhf": {"floor": 5, "freqStart": 177.5, "freqStep": 7, "lower": 0, "prefix": "E", "upper": 7},
    "uhf": {"floor": 21, "freqStart": 474, "freqStep": 8, "lower": 9, "prefix": "E", "upper": 57},
    "dab": {"index": 8, "values": [174.0, 240.0]},
    "lte": {"index4G": 48, "index5G": 36}
  })");
}

// The inner braces form a key and value pair, so the result is an object with the one key "plans"
// and not an array.
json planFile(std::vector<json> plans) { return json{{"plans", plans}}; }

// Reads a single plan without the surrounding file. The two texts are the file name and key path
// that a reader error would start with.
Plan readPlan(const json& plan) { return json_record::read<Plan>(JsonField(plan, "channel_plans.json", "plans[0]")); }

// ---------------------------------------------------------------- lookup table

TEST(ChannelPlanTable, EuropeanPlanGivesFiftyEightChannelsInIndexOrder) {
  const Plan plan = readPlan(europePlan());
  // Capturing starts after the plan has been read, so the single line expected below can come only
  // from building the table.
  CapturedLog log;
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], formatLogLine(LogLevel::info, "Plan.buildLookUpTable", "channel_plans"));

  ASSERT_EQ(table.size(), 58u);
  EXPECT_EQ(table[0], (LookUpTableElement{0, "E05", 177.5}));
  EXPECT_EQ(table[7], (LookUpTableElement{7, "E12", 226.5}));
  // The DAB row carries 33.0, which is half the band's width, (240 - 174) / 2, and not its centre
  // of 207. Code that takes freq for a channel centre must leave this row out.
  EXPECT_EQ(table[8], (LookUpTableElement{8, "DAB", 33.0}));
  EXPECT_EQ(table[9], (LookUpTableElement{9, "E21", 474.0}));
  // 474 + (48 - 9) * 8 = 786, the centre of E60; its upper edge is 790.
  EXPECT_EQ(table[48], (LookUpTableElement{48, "E60", 786.0}));
  EXPECT_EQ(table[57], (LookUpTableElement{57, "E69", 858.0}));
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].index, static_cast<std::int64_t>(i));
  // Starts at 10 because row 9 follows the DAB row, whose freq is no channel centre. Exact
  // comparison works since these whole-number frequencies have exact double values.
  for (std::size_t i = 10; i < table.size(); ++i) EXPECT_EQ(table[i].freq - table[i - 1].freq, 8.0);
}

// Numbers below ten are padded with a zero and longer ones are left whole. With floor 100, index
// 57 gives 100 + (57 - 9) = 148; an empty prefix leaves the bare number.
TEST(ChannelPlanTable, ChannelNumbersHaveAtLeastTwoDigits) {
  json plan = europePlan();
  plan["vhf"]["floor"] = 1;
  plan["vhf"]["prefix"] = "";
  plan["uhf"]["floor"] = 100;
  plan["uhf"]["prefix"] = "CH";
  const auto table = readPlan(plan).buildLookUpTable();
  EXPECT_EQ(table[0].name, "01");
  EXPECT_EQ(table[7].name, "08");
  EXPECT_EQ(table[9].name, "CH100");
  EXPECT_EQ(table[57].name, "CH148");
}

TEST(ChannelPlanTable, EachCallBuildsANewTable) {
  const Plan plan = readPlan(europePlan());
  auto first = plan.buildLookUpTable();
  // If the table were cached in the plan and handed out by reference, this change would show up in
  // the next call.
  first[0].name = "changed";
  EXPECT_EQ(plan.buildLookUpTable()[0].name, "E05");
}

// ---------------------------------------------------------------- choices

TEST(ChannelPlanChoice, GetLteIndexKnowsOnly4GAnd5G) {
  const Plan plan = readPlan(europePlan());
  EXPECT_EQ(plan.getLteIndex("4G"), 48);
  EXPECT_EQ(plan.getLteIndex("5G"), 36);
  // Any other label gives 57, the plan's uhf.upper, which means that no channel is cut off. The
  // match is exact: lower case or a trailing blank already counts as another label.
  for (const char* other : {"3G", "", "4g", "4G ", "NONE"}) EXPECT_EQ(plan.getLteIndex(other), 57) << other;
}

// An id that matches no plan, negative ones included, yields the first plan instead of an error,
// so the order of plans in the file matters.
TEST(ChannelPlanChoice, GetPlanFallsBackToTheFirstPlan) {
  json second = europePlan();
  second["id"] = 1;
  second["name"] = "second";
  const Channel_Plans plans = Channel_Plans::fromJson(planFile({europePlan(), second}));
  EXPECT_EQ(plans.getPlan(0).name, "CCIR");
  EXPECT_EQ(plans.getPlan(1).name, "second");
  EXPECT_EQ(plans.getPlan(2).name, "CCIR");
  EXPECT_EQ(plans.getPlan(255).name, "CCIR");
  EXPECT_EQ(plans.getPlan(-1).name, "CCIR");
  // With no plan at all there is nothing to fall back to, and the lookup throws.
  EXPECT_THROW(Channel_Plans{}.getPlan(0), DataError);
}

// ---------------------------------------------------------------- reading

TEST(ChannelPlanReader, NumbersOfFrequenciesMayBeIntegersOrFractions) {
  json plan = europePlan();
  plan["vhf"]["freqStart"] = 177;
  plan["uhf"]["freqStart"] = 474.25;
  // Integers and fractions may be mixed in one list. The third value shows that two edges are the
  // minimum and further entries are kept.
  plan["dab"]["values"] = {174, 239.5, 1};
  const Plan read = readPlan(plan);
  EXPECT_EQ(read.vhf.freqStart, 177.0);
  EXPECT_EQ(read.uhf.freqStart, 474.25);
  EXPECT_EQ(read.dab.values, (std::vector<double>{174.0, 239.5, 1.0}));
  // Written back as floating-point numbers.
  const auto written = json_record::write(read);
  EXPECT_TRUE(written["vhf"]["freqStart"].is_number_float());
  EXPECT_TRUE(written["dab"]["values"][0].is_number_float());
  // The step is an integer field and must be written as one, because the reader refuses 7.0 where
  // it expects an integer.
  EXPECT_TRUE(written["vhf"]["freqStep"].is_number_integer());
}

// Breaks a valid file of two plans in one way per case and compares the complete error text, so
// wording, file name and key path are all fixed by this table. A change to a message in the reader
// has to be repeated here.
TEST(ChannelPlanReader, RejectsAMalformedFileWholeWithOneErrorNamingFileAndKeyPath) {
  struct Case {
    const char* name;
    // Edits the JSON in place before it is read, so a case can remove keys or change types that
    // the typed records could not express.
    std::function<void(json&)> spoil;
    const char* expected;
  };
  // The faults are spread over plans[0] and plans[1]; a reader that stopped after the first plan
  // or reported a fixed position would fail.
  const std::vector<Case> cases = {
      {"missing band key", [](json& j) { j["plans"][1]["uhf"].erase("prefix"); },
       "channel_plans.json: plans[1].uhf.prefix: missing"},
      {"float for integer step", [](json& j) { j["plans"][1]["vhf"]["freqStep"] = 7.0; },
       "channel_plans.json: plans[1].vhf.freqStep: expected an integer"},
      {"float for integer channel number", [](json& j) { j["plans"][0]["uhf"]["floor"] = 21.0; },
       "channel_plans.json: plans[0].uhf.floor: expected an integer"},
      {"float for integer index", [](json& j) { j["plans"][0]["lte"]["index4G"] = 48.5; },
       "channel_plans.json: plans[0].lte.index4G: expected an integer"},
      {"text for frequency", [](json& j) { j["plans"][0]["vhf"]["freqStart"] = "177.5"; },
       "channel_plans.json: plans[0].vhf.freqStart: expected a number"},
      {"text among the DAB edges", [](json& j) { j["plans"][1]["dab"]["values"][1] = "240"; },
       "channel_plans.json: plans[1].dab.values[1]: expected a number"},
      {"one DAB edge only", [](json& j) { j["plans"][0]["dab"]["values"] = {174.0}; },
       "channel_plans.json: plans[0].dab.values: expected the lower and upper edge of the band"},
      {"number for text", [](json& j) { j["plans"][0]["name"] = 0; },
       "channel_plans.json: plans[0].name: expected a string"},
      {"key in the wrong case", [](json& j) {
         // The value is still present under a key that differs in one letter's case, and the
         // reader has to treat the proper key as missing.
         j["plans"][0]["lte"]["index4g"] = 48;
         j["plans"][0]["lte"].erase("index4G");
       },
       "channel_plans.json: plans[0].lte.index4G: missing"},
      {"missing record", [](json& j) { j["plans"][1].erase("dab"); }, "channel_plans.json: plans[1].dab: missing"},
      {"null record", [](json& j) { j["plans"][1]["lte"] = nullptr; },
       "channel_plans.json: plans[1].lte: expected an object"},
      {"VHF band not at index 0", [](json& j) { j["plans"][0]["vhf"]["lower"] = 1; },
       "channel_plans.json: plans[0].vhf.lower: must be 0"},
      {"DAB entry not after the VHF band", [](json& j) { j["plans"][1]["dab"]["index"] = 9; },
       "channel_plans.json: plans[1].dab.index: must be vhf.upper + 1"},
      {"UHF band not after the DAB entry", [](json& j) { j["plans"][0]["uhf"]["lower"] = 10; },
       "channel_plans.json: plans[0].uhf.lower: must be dab.index + 1"},
      {"empty VHF band", [](json& j) {
         // Moving the two neighbours as well keeps the other rules satisfied: -1 + 1 = 0 for DAB
         // and 0 + 1 = 1 for UHF. What remains wrong is that upper lies below lower.
         j["plans"][0]["vhf"]["upper"] = -1;
         j["plans"][0]["dab"]["index"] = 0;
         j["plans"][0]["uhf"]["lower"] = 1;
       },
       "channel_plans.json: plans[0].vhf.upper: must not be below lower"},
      {"empty UHF band", [](json& j) { j["plans"][0]["uhf"]["upper"] = 8; },
       "channel_plans.json: plans[0].uhf.upper: must not be below lower"},
      // Bounds: a lookup index is one byte; an absurd band never reaches the table builder.
      {"index at the end of the integers", [](json& j) { j["plans"][0]["vhf"]["upper"] = INT64_MAX; },
       "channel_plans.json: plans[0].vhf.upper: must be at most 254"},
      {"band past one byte of indexes", [](json& j) { j["plans"][0]["uhf"]["upper"] = 2147483648LL; },
       "channel_plans.json: plans[0].uhf.upper: must be at most 254"},
      {"channel numbers overflow", [](json& j) { j["plans"][0]["vhf"]["floor"] = INT64_MAX; },
       "channel_plans.json: plans[0].vhf.floor: channel numbers out of range"},
      {"no channel spacing", [](json& j) { j["plans"][0]["uhf"]["freqStep"] = 0; },
       "channel_plans.json: plans[0].uhf.freqStep: must be 1 to 1000 MHz"},
      {"DAB index at the end of the integers", [](json& j) {
         // The index is compared with vhf.upper + 1 = 8 and reported there. Computing dab.index +
         // 1 for the UHF rule first would overflow a 64-bit integer.
         j["plans"][0]["dab"]["index"] = INT64_MAX;
         j["plans"][0]["vhf"]["floor"] = 0;
       },
       "channel_plans.json: plans[0].dab.index: must be vhf.upper + 1"},
      {"no plans key", [](json& j) { j.erase("plans"); }, "channel_plans.json: plans: missing"},
      {"no plan at all", [](json& j) { j["plans"] = json::array(); }, "channel_plans.json: plans: no plan"},
      {"plan not an object", [](json& j) { j["plans"][0] = "CCIR"; },
       "channel_plans.json: plans[0]: expected an object"},
  };
  json second = europePlan();
  second["id"] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh file per case keeps the damage of one case from reaching the next.
    json file = planFile({europePlan(), second});
    c.spoil(file);
    try {
      Channel_Plans::fromJson(file);
      // Records the failure without leaving the loop, so the remaining cases still run. An
      // exception of another type is not caught here and ends the test.
      ADD_FAILURE() << "accepted";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), c.expected);
    }
  }
}

TEST(ChannelPlanReader, LookUpTableElementsReadAndWriteTheirKeys) {
  const json element = {{"index", 9}, {"name", "E21"}, {"freq", 474}};
  const auto read = json_record::read<LookUpTableElement>(JsonField(element, "test"));
  EXPECT_EQ(read, (LookUpTableElement{9, "E21", 474.0}));
  // Converting to plain json sorts the keys, so their written order plays no part. The number
  // 474.0 compares equal to the integer 474 in this library.
  EXPECT_EQ(json(json_record::write(read)), element);
  // An index of 9.0 is refused although its value is whole, while freq accepts the integer 474.
  EXPECT_THROW(json_record::read<LookUpTableElement>(JsonField(json{{"index", 9.0}, {"name", "E21"}, {"freq", 474}}, "test")),
               DataError);
}

// ---------------------------------------------------------------- the shipped plans

TEST(ShippedPlans, RoundTripToTheSameJson) {
  const std::string text = shippedText();
  const Channel_Plans plans = Channel_Plans::fromJson(json::parse(text));
  // Objects of ordered_json compare in sequence, so this also demands that keys are written in the
  // order of the asset file. The next check goes through plain json with sorted keys and shows
  // that reading does not depend on that order.
  EXPECT_EQ(plans.toJson(), nlohmann::ordered_json::parse(text));
  EXPECT_EQ(Channel_Plans::fromJson(json(plans.toJson())), plans);
}

TEST(ShippedPlans, GetFromJsonAssetLogsTheFile) {
  ShippedAssets assets;
  CapturedLog log;
  const Channel_Plans plans = Channel_Plans::getFromJsonAsset();
  EXPECT_GE(plans.plans.size(), 4u);
  const std::string warning = "\x1b[32m[channel_plans]\x1b[0m\x1b[33mChannel_Plans.getFromJsonAsset -> file: {";
  ASSERT_FALSE(log.lines.empty());
  // rfind with position 0 can match only at the start, which makes this a prefix test; the text
  // after the brace is left open. The assertion before it protects back() from an empty list.
  EXPECT_EQ(log.lines.back().rfind(warning, 0), 0u);
}

TEST(ShippedPlans, KeepTheIndexInvariantAndRealChannelLimits) {
  ShippedAssets assets;
  const Channel_Plans plans = Channel_Plans::getFromJsonAsset();
  std::set<std::string> names;
  for (std::size_t p = 0; p < plans.plans.size(); ++p) {
    const Plan& plan = plans.plans[p];
    SCOPED_TRACE(plan.name);
    // Ids equal list positions, so looking a plan up by id or by place gives the same one.
    EXPECT_EQ(plan.id, static_cast<std::int64_t>(p));
    EXPECT_TRUE(names.insert(plan.name).second) << "two plans of one name";

    const auto table = plan.buildLookUpTable();
    // Fatal on purpose: the checks below use uhf.upper as a subscript into this table.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(plan.uhf.upper + 1));
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].index, static_cast<std::int64_t>(i));
    // Index bytes of "versione3" hold 0..254; 255 marks a free slot.
    EXPECT_LT(plan.uhf.upper, 255);

    // Band III and bands IV/V, channels edge to edge.
    const double vhfLow = plan.vhf.freqStart - plan.vhf.freqStep / 2.0;
    const double vhfHigh = table[plan.vhf.upper].freq + plan.vhf.freqStep / 2.0;
    // Half a step on either side of a centre gives the channel's edges. The European plan just
    // fits: 177.5 - 3.5 = 174 and 226.5 + 3.5 = 230 for VHF, 474 - 4 = 470 and 858 + 4 = 862 for
    // UHF.
    EXPECT_GE(vhfLow, 174.0);
    EXPECT_LE(vhfHigh, 230.0);
    EXPECT_GE(plan.uhf.freqStart - plan.uhf.freqStep / 2.0, 470.0);
    EXPECT_LE(table[plan.uhf.upper].freq + plan.uhf.freqStep / 2.0, 862.0);
    EXPECT_EQ(plan.dab.values, (std::vector<double>{174.0, 240.0}));

    // An LTE limit is the last channel whose upper edge is at or below the
    // start of the mobile band: 790 MHz for 4G (800 MHz band), 694 MHz for 5G (700 MHz band).
    for (auto [text, bandStart] : {std::pair{"4G", 790.0}, std::pair{"5G", 694.0}}) {
      SCOPED_TRACE(text);
      const std::int64_t limit = plan.getLteIndex(text);
      // Keeps the limit inside the UHF rows before it is used as a subscript.
      ASSERT_GE(limit, plan.uhf.lower);
      ASSERT_LE(limit, plan.uhf.upper);
      // In the European plan 4G gives 786 + 4 = 790 and 5G gives 690 + 4 = 694, both exactly on
      // the limit, so the comparison has to admit equality.
      EXPECT_LE(table[limit].freq + plan.uhf.freqStep / 2.0, bandStart);
      // When the limit is the last channel there is no next row to compare. Otherwise the next
      // channel must cross the start: 794 + 4 = 798 for 4G.
      if (limit < plan.uhf.upper) {
        EXPECT_GT(table[limit + 1].freq + plan.uhf.freqStep / 2.0, bandStart);
      }
    }
  }
  // The first plan, taken whenever a device names no valid plan, is the European one.
  const auto europe = plans.getPlan(0).buildLookUpTable();
  // Compares the asset with the literal plan at the top of the file, so a change to one has to be
  // made in the other too.
  EXPECT_EQ(plans.getPlan(0), readPlan(europePlan()));
  EXPECT_EQ(europe[plans.getPlan(0).getLteIndex("4G")].name, "E60");
  EXPECT_EQ(europe[plans.getPlan(0).getLteIndex("5G")].name, "E48");
}

}  // namespace

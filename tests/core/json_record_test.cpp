/*
 * Checks that records described by a jsonFields table are read strictly from JSON and written back
 * in the order of that table. Most tests start from one complete text, kFull, and change it by
 * substitution, so that a failure has a known cause. The text is parsed, wrapped with a file name
 * and a root key, and read into a Sample. Faults must surface as a DataError whose message gives
 * the full path to the value.
 */
#include "utils/json_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/data_error.h"

namespace {

enum class Colour { Red, Green };
constexpr std::array<std::string_view, 2> kColourNames = {"Red", "Green"};
// The unnamed parameter serves only to select the overload for this enum. The names stand in
// enumerator order, Green being 1 and kColourNames[1] being "Green", so both lists must change
// together. The span does not own them, which is why the array has static storage.
constexpr std::span<const std::string_view> enumNames(Colour) { return kColourNames; }

struct Part {
  std::int64_t size = 0;
  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("size", &Part::size)};
  }
  // Needed by the comparisons in the tests and by the defaulted equality of Sample, which compares
  // its parts.
  bool operator==(const Part&) const = default;
};

// One member of every kind the tables use.
struct Sample {
  std::int64_t count = 0;
  // An int with limits, unlike count: 10 fits the type but breaks the 0 to 9 rule, while
  // 4294967296, which is 2^32, does not fit a 32-bit int. The two faults have different messages.
  int level = 0;
  double mhz = 0;
  bool on = false;
  std::string name;
  Colour colour = Colour::Red;
  std::vector<std::int64_t> offsets;
  std::optional<std::int64_t> extra;
  Part part;
  std::vector<Part> parts;
  std::optional<Part> spare;

  // The order here is the order of the written keys and must match that in kFull, or the round
  // trip test fails.
  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("count", &Sample::count), field("level", &Sample::level).within(0, 9),
                      field("mhz", &Sample::mhz), field("on", &Sample::on), field("name", &Sample::name),
                      field("colour", &Sample::colour), field("offsets", &Sample::offsets),
                      field("extra", &Sample::extra), field("part", &Sample::part), field("parts", &Sample::parts),
                      field("spare", &Sample::spare)};
  }
  bool operator==(const Sample&) const = default;
};

// Each value differs from the member's default, so a member that was not read shows up. There are
// no spaces, because withChange looks for exact text.
constexpr const char* kFull = R"({"count":7,"level":3,"mhz":474.5,"on":true,"name":"UHF","colour":"Green",)"
                              R"("offsets":[1,2],"extra":9,"part":{"size":4},"parts":[{"size":5}],"spare":{"size":6}})";

Sample readSample(const std::string& text) {
  return json_record::read<Sample>(JsonField(nlohmann::json::parse(text), "sample.json", "root"));
}

// Replaces the first match only. A missing match throws, since a case would otherwise run on the
// unchanged text.
std::string withChange(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture has no " + from);
  return text.replace(at, from.size(), to);
}

TEST(JsonRecord, ReadsEveryKindAndWritesTheSameTextBack) {
  const Sample sample = readSample(kFull);
  EXPECT_EQ(sample.count, 7);
  EXPECT_EQ(sample.mhz, 474.5);
  EXPECT_EQ(sample.colour, Colour::Green);
  EXPECT_EQ(sample.offsets, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(sample.extra, 9);
  EXPECT_EQ(sample.parts, std::vector<Part>{Part{5}});
  EXPECT_EQ(sample.spare, Part{6});
  // Written in table order: the same text as read.
  EXPECT_EQ(json_record::write(sample).dump(), nlohmann::ordered_json::parse(kFull).dump());
}

TEST(JsonRecord, OptionalKeysMayBeAbsentOrNullAndAreWrittenAsNull) {
  // Here extra is absent and spare is null; the next line removes spare as well, with the comma
  // before it because it is the last key. Both texts must read as equal records.
  const std::string absent = withChange(withChange(kFull, R"("extra":9,)", ""), R"("spare":{"size":6})", R"("spare":null)");
  const Sample sample = readSample(withChange(absent, R"(,"spare":null)", ""));
  EXPECT_FALSE(sample.extra);
  EXPECT_FALSE(sample.spare);
  EXPECT_EQ(readSample(absent), sample);
  const nlohmann::ordered_json written = json_record::write(sample);
  EXPECT_TRUE(written.at("extra").is_null());
  EXPECT_TRUE(written.at("spare").is_null());
}

TEST(JsonRecord, EachFaultNamesTheFileAndKeyPath) {
  struct Case {
    std::string from, to, error;
  };
  // In the expected paths a nested key follows a dot and an array position stands in brackets,
  // counted from 0. A value of 7.0 is refused for an integer although it is whole, because the
  // parser stores it as a floating-point number.
  const std::vector<Case> cases = {
      {R"("count":7)", R"("count":7.0)", "sample.json: root.count: expected an integer"},
      {R"("count":7,)", "", "sample.json: root.count: missing"},
      {R"("level":3)", R"("level":10)", "sample.json: root.level: expected an integer from 0 to 9"},
      {R"("level":3)", R"("level":4294967296)", "sample.json: root.level: integer out of range"},
      {R"("mhz":474.5)", R"("mhz":"474.5")", "sample.json: root.mhz: expected a number"},
      {R"("on":true)", R"("on":1)", "sample.json: root.on: expected true or false"},
      {R"("name":"UHF")", R"("name":null)", "sample.json: root.name: expected a string"},
      {R"("colour":"Green")", R"("colour":"green")", "sample.json: root.colour: unknown value \"green\""},
      {R"("offsets":[1,2])", R"("offsets":[1,"2"])", "sample.json: root.offsets[1]: expected an integer"},
      {R"("extra":9)", R"("extra":true)", "sample.json: root.extra: expected an integer"},
      {R"("part":{"size":4})", R"("part":[4])", "sample.json: root.part: expected an object"},
      {R"("parts":[{"size":5}])", R"("parts":[{"size":5,"sise":1}])", "sample.json: root.parts[0].sise: unknown key"},
      // A misspelt optional key is an error, not an absent value.
      {R"("extra":9)", R"("extar":9)", "sample.json: root.extar: unknown key"},
      {R"("spare":{"size":6})", R"("spare":{})", "sample.json: root.spare.size: missing"},
  };
  for (const Case& c : cases) {
    try {
      readSample(withChange(kFull, c.from, c.to));
      // Records the failure and goes on, so one accepted text does not hide the remaining cases.
      ADD_FAILURE() << c.to << ": accepted";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.to;
    }
  }
}

}  // namespace

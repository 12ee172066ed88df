/*
 * Validates channel plans read from JSON and expands them into lookup tables. json_record::read
 * fills the structs, and the checkJson methods then tie the VHF, DAB and UHF index ranges together
 * without gaps. buildLookUpTable relies on that: it appends the three parts in order and does not
 * check or sort them. Plans are picked by position, with the first as fallback.
 */
#include "utils/channel_plans.h"

#include <cstdint>

#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/json_helper.h"
#include "utils/json_record.h"

namespace {

constexpr std::string_view kTag = "channel_plans";

// Channel numbers have at least two digits: 5 gives "05", 100 gives "100".
std::string channelName(const std::string& prefix, std::int64_t number) {
  std::string digits = std::to_string(number);
  // The size test also keeps `2 - digits.size()` from wrapping around.
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return prefix + digits;
}

void appendBand(std::vector<LookUpTableElement>& table, const BandPlan& band) {
  // Both ends are included. With lower 0, upper 7, floor 5, freqStart 174 and freqStep 7 there are
  // 8 entries; i = 2 gives index 2, number "07" and 188 MHz.
  for (std::int64_t i = 0; i <= band.upper - band.lower; ++i) {
    table.push_back({band.lower + i, channelName(band.prefix, band.floor + i),
                     band.freqStart + static_cast<double>(i) * static_cast<double>(band.freqStep)});
  }
}

// b = a + 1, without overflowing on hostile numbers.
bool isNext(std::int64_t a, std::int64_t b) { return a < INT64_MAX && b == a + 1; }

// A lookup index is one byte of the image, and 255 there means "off".
constexpr std::int64_t kLastIndex = 254;

void checkBand(const BandPlan& band, const JsonField& field) {
  if (band.lower < 0 || band.lower > kLastIndex) field.at("lower").fail("must be 0 to " + std::to_string(kLastIndex));
  if (band.upper < band.lower) field.at("upper").fail("must not be below lower");
  if (band.upper > kLastIndex) field.at("upper").fail("must be at most " + std::to_string(kLastIndex));
  if (band.freqStep < 1 || band.freqStep > 1000) field.at("freqStep").fail("must be 1 to 1000 MHz");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(band.freqStart >= 0 && band.freqStart <= 10000)) field.at("freqStart").fail("must be 0 to 10000 MHz");
  std::int64_t lastNumber = 0;
  // The last number appendBand will form. The difference itself cannot overflow, since both
  // indexes were limited to 0 to 254 above.
  if (__builtin_add_overflow(band.floor, band.upper - band.lower, &lastNumber)) {
    field.at("floor").fail("channel numbers out of range");
  }
}

}  // namespace

void dabPlan::checkJson(const JsonField& json) const {
  if (values.size() < 2) json.at("values").fail("expected the lower and upper edge of the band");
}

void Plan::checkJson(const JsonField& json) const {
  const JsonField vhfField = json.at("vhf");
  const JsonField uhfField = json.at("uhf");
  const JsonField dabField = json.at("dab");
  if (vhf.lower != 0) vhfField.at("lower").fail("must be 0");
  checkBand(vhf, vhfField);
  // With VHF at 0 to 7, DAB must be 8 and UHF must start at 9.
  if (!isNext(vhf.upper, dab.index)) dabField.at("index").fail("must be vhf.upper + 1");
  if (!isNext(dab.index, uhf.lower)) uhfField.at("lower").fail("must be dab.index + 1");
  checkBand(uhf, uhfField);
}

std::vector<LookUpTableElement> Plan::buildLookUpTable() const {
  logInfo("Plan.buildLookUpTable", kTag);
  std::vector<LookUpTableElement> table;
  appendBand(table, vhf);
  // A plan that has not passed checkJson may lack the edges; the width is then 0 instead of a read
  // past the vector.
  const double dabWidth = dab.values.size() >= 2 ? dab.values[1] - dab.values[0] : 0.0;
  table.push_back({dab.index, "DAB", dabWidth / 2});
  appendBand(table, uhf);
  return table;
}

std::int64_t Plan::getLteIndex(std::string_view text) const {
  // The match is exact and case-sensitive: "4g" falls through to uhf.upper.
  if (text == "4G") return lte.index4G;
  if (text == "5G") return lte.index5G;
  return uhf.upper;
}

void Channel_Plans::checkJson(const JsonField& json) const {
  if (plans.empty()) json.at("plans").fail("no plan");
}

Channel_Plans Channel_Plans::fromJson(const JsonField& json) { return json_record::read<Channel_Plans>(json); }

Channel_Plans Channel_Plans::fromJson(const nlohmann::json& json, const std::string& source) {
  return fromJson(JsonField(json, source));
}

Channel_Plans Channel_Plans::getFromJsonAsset() {
  const nlohmann::json json = JsonHelper::getJsonFromAssets(assetPath);
  // Logged before validation, so a rejected file still shows up in the log.
  logWarning("Channel_Plans.getFromJsonAsset -> file: " + json.dump(), kTag);
  return fromJson(json, "channel_plans.json");
}

nlohmann::ordered_json Channel_Plans::toJson() const { return json_record::write(*this); }

Plan Channel_Plans::getPlan(std::int64_t n) const {
  if (plans.empty()) throw DataError("channel_plans.json: plans: no plan");
  // `n` is a position in the list and is not compared with Plan::id. With three plans, 2 gives the
  // last one, while 3 and -1 both give the first.
  if (n >= 0 && static_cast<std::uint64_t>(n) < plans.size()) return plans[static_cast<std::size_t>(n)];
  return plans.front();
}

/*
 * Checks the memory layouts read from JSON against the image size they declare, finds a layout by
 * name, and reads identity numbers out of an image. JSON reaches the structs through
 * json_record::read, whose field tables live in the header; the checkJson methods add the range
 * rules those tables cannot express. Offsets are checked against the layout's own `end`, not
 * against a real image, so the readers still compare them with the size of the image they are
 * given. Apart from the log, the code keeps no state.
 */
#include "utils/cfg_versions.h"

#include "utils/dsp_image.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/json_helper.h"
#include "utils/json_record.h"

namespace {

constexpr std::string_view kTag = "cfg_versions";

// One procedure for the serial number and the two passwords: the bytes at the
// listed offsets, least significant first. An image too short for the field
// gives 0. Password bytes and values never reach the log.
std::int64_t readIdentityNumber(std::span<const std::uint8_t> image, const std::vector<std::int64_t>& offsets,
                                std::string_view reader, std::string_view resultLabel, bool secret) {
  const std::uint64_t size = image.size();
  const std::uint64_t count = offsets.size();
  // Too short when size <= offsets[0] + count (written so that nothing overflows).
  bool tooShort = offsets.empty() || offsets[0] < 0 || static_cast<std::uint64_t>(offsets[0]) >= size ||
                  size - static_cast<std::uint64_t>(offsets[0]) <= count;
  // The test above looks only at the first offset plus the count. The listed offsets need not be
  // consecutive or ascending, so each is checked before the loop below indexes the image with it.
  for (std::int64_t offset : offsets) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size) tooShort = true;
  }
  if (tooShort) {
    logWarning(std::string(reader) + " -> image too short (" + std::to_string(size) + " bytes)", kTag);
    return 0;
  }
  // Built unsigned, so that shifting a byte into the top bits is well defined. Bytes 0x34, 0x12
  // give 0x34 | 0x12 << 8 = 0x1234, which is 4660.
  std::uint64_t result = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint8_t byte = image[static_cast<std::size_t>(offsets[i])];
    std::string line(reader);
    line += " -> byte" + std::to_string(i) + ": ";
    line += secret ? kPasswordMask : std::to_string(byte);
    logInfo(line, kTag);
    // A ninth or later byte is logged but adds nothing: a shift by 64 or more would be undefined.
    if (i < 8) result |= static_cast<std::uint64_t>(byte) << (8 * i);
  }
  // With eight bytes, a set top bit in the last one makes the result negative.
  const auto value = static_cast<std::int64_t>(result);
  logInfo(std::string(resultLabel) + (secret ? kPasswordMask : std::to_string(value)), kTag);
  return value;
}

}  // namespace

namespace {

// Hard limits: a layout describes one small memory image; anything beyond
// these is a broken file, not a request for gigabytes or endless loops.
constexpr std::int64_t kLargestEnd = 0xFFFF;
constexpr std::int64_t kMostBlocks = 64;

// `offset` and, for a repeated record, the same field `lastBlock` bytes on.
void checkOffset(const JsonField& field, std::int64_t offset, std::int64_t end, std::int64_t lastBlock = 0) {
  const std::string image = " outside the image (0 to " + std::to_string(end) + ")";
  if (offset < 0 || offset > end) field.fail("offset " + std::to_string(offset) + image);
  // Compared as `end - lastBlock`, so the sum is formed only for the message. With end 99 and
  // lastBlock 30 the highest offset allowed is 69; 80 is refused because the last block would
  // reach 110.
  if (offset > end - lastBlock) {
    field.fail("offset " + std::to_string(offset) + " in the last block is " + std::to_string(offset + lastBlock) + "," + image);
  }
}

void checkOffsets(const JsonField& json, std::string_view key, std::int64_t end, std::int64_t lastBlock = 0) {
  const std::optional<JsonField> field = json.optional(key);
  // An absent key passes here, so optional fields need no case of their own.
  if (!field) return;
  if (field->raw().is_array()) {
    // Checking through the element's own field lets the error point at the list entry rather than
    // at the whole list.
    for (const JsonField& element : field->asArray()) checkOffset(element, element.asInt(), end, lastBlock);
  } else {
    checkOffset(*field, field->asInt(), end, lastBlock);
  }
}

// A repeated record: its count and stride, and every offset of its last block.
void checkBlocks(const JsonField& json, std::int64_t end, std::initializer_list<std::string_view> keys) {
  const std::int64_t count = json.at("nelements").asInt();
  const std::int64_t stride = json.at("nbytes").asInt();
  // Both limits are tested before the multiplication below, which keeps the product small.
  if (count < 0 || count > kMostBlocks) json.at("nelements").fail("must be 0 to " + std::to_string(kMostBlocks));
  if (stride < 0 || stride > end + 1) json.at("nbytes").fail("must be 0 to " + std::to_string(end + 1));
  // Distance from block 0 to the last block: 4 blocks of 10 bytes give 30. With no blocks it is 0,
  // yet the offsets of block 0 must still lie inside the image.
  const std::int64_t lastBlock = count > 0 ? (count - 1) * stride : 0;
  for (const std::string_view key : keys) checkOffsets(json, key, end, lastBlock);
}

void checkLimits(const JsonField& json, std::int64_t end) {
  // Comes first because every later check measures against `end`.
  if (end < 0 || end > kLargestEnd) json.at("end").fail("must be 0 to " + std::to_string(kLargestEnd));
  // These keys are spelled out by hand: a new offset field is range-checked only once its key is
  // added here.
  for (const std::string_view key : {"start", "model", "relHW", "relFW", "cfgver", "pswUser", "pswGlobal", "serialNbr",
                                     "chplan", "monitor", "dc1224", "gthres", "agcspeed", "tuningmode", "filtershape",
                                     "usedDAB"}) {
    checkOffsets(json, key, end);
  }
  if (const std::optional<JsonField> barcode = json.optional("barcode")) {
    const std::int64_t start = barcode->at("start").asInt();
    const std::int64_t length = barcode->at("nbytes").asInt();
    checkOffset(barcode->at("start"), start, end);
    // `start` is already known to be inside the image, so the subtraction cannot overflow. With
    // end 99 and start 90, up to 10 characters fit.
    if (length < 0 || length > end + 1 - start) barcode->at("nbytes").fail("runs past the image");
  }
  const std::initializer_list<std::string_view> inputKeys{"enabled", "type", "lte", "thres", "atten", "remsupp"};
  checkBlocks(json.at("inputs"), end, inputKeys);
  for (const std::string_view key : {"bifm", "aux", "dab"}) {
    if (const std::optional<JsonField> block = json.optional(key)) checkBlocks(*block, end, inputKeys);
  }
  checkBlocks(json.at("output"), end, {"interstage", "slope", "attenvhf"});
  checkBlocks(json.at("css"), end,
              {"enabled", "inputNbr", "inputFreq", "outputFreq", "bandwidth", "agcPower", "agcEnabled", "lowlevel", "flags"});
}

}  // namespace

// Uses the member `end`, so the object's fields must have been filled from the same JSON before
// this runs.
void cfg_version::checkJson(const JsonField& json) const { checkLimits(json, end); }

std::int64_t cfg_version::getSerial(std::span<const std::uint8_t> image) const {
  return readIdentityNumber(image, serialNbr, "getSerial", "getSerial -> serial=", false);
}

// The last argument makes the reader log the mask in place of each byte and of the result; keep it
// true for passwords.
std::int64_t cfg_version::getGblPsw(std::span<const std::uint8_t> image) const {
  return readIdentityNumber(image, pswGlobal, "getGblPsw", "getGblPsw -> gPSW=", true);
}

std::int64_t cfg_version::getUserPsw(std::span<const std::uint8_t> image) const {
  return readIdentityNumber(image, pswUser, "getUsrPsw", "getUsrPsw -> uPSW=", true);
}

// A single byte, read through dsp_image rather than readIdentityNumber, so a bad offset does not
// turn into 0 here.
std::int64_t cfg_version::getRelHW(std::span<const std::uint8_t> image) const {
  const std::int64_t value = dsp_image::readByte(image, "relHW", relHW);
  logInfo("getrelHW -> relHW=" + std::to_string(value), kTag);
  return value;
}

std::int64_t cfg_version::getRelFW(std::span<const std::uint8_t> image) const {
  const std::int64_t value = dsp_image::readByte(image, "relFW", relFW);
  logInfo("getrelFW -> relFW=" + std::to_string(value), kTag);
  return value;
}

void CFG_versions::checkJson(const JsonField& json) const {
  if (versions.empty()) json.at("versions").fail("no layout");
}

CFG_versions CFG_versions::fromJson(const JsonField& json) { return json_record::read<CFG_versions>(json); }

CFG_versions CFG_versions::fromJson(const nlohmann::json& json, const std::string& source) {
  return fromJson(JsonField(json, source));
}

CFG_versions CFG_versions::getFromJsonAsset() {
  const nlohmann::json json = JsonHelper::getJsonFromAssets(assetPath);
  // Logged before parsing, so the content of a table that is then rejected can still be found in
  // the log.
  logWarning("getFromJsonAsset -> file: " + json.dump(), kTag);
  return fromJson(json, "cfg_versions.json");
}

nlohmann::ordered_json CFG_versions::toJson() const { return json_record::write(*this); }

cfg_version CFG_versions::getVersionFromName(std::string_view name) const {
  logInfo(">getting version <" + std::string(name) + ">", kTag);
  // `versions` is public and empty by default, so an object not built by fromJson can get here
  // without having passed checkJson; front() below needs an element.
  if (versions.empty()) throw DataError("cfg_versions.json: versions: no layout");
  for (const cfg_version& layout : versions) {
    if (layout.name == name) return layout;
  }
  // An unknown name gives the first layout without any log line saying so. A caller that needs an
  // exact match must compare the `name` of the result.
  return versions.front();
}

#include "utils/cfg_versions.h"

#include <nlohmann/json.hpp>

#include "models/dsp_image.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/json_helper.h"

namespace {

constexpr std::string_view kTag = "cfg_versions";

std::optional<std::int64_t> optionalInt(const JsonField& object, std::string_view key) {
  if (auto field = object.optional(key)) return field->asInt();
  return std::nullopt;
}

std::optional<std::vector<std::int64_t>> optionalIntList(const JsonField& object, std::string_view key) {
  if (auto field = object.optional(key)) return field->asIntArray();
  return std::nullopt;
}

template <class Record>
std::optional<Record> optionalRecord(const JsonField& object, std::string_view key) {
  if (auto field = object.optional(key)) return Record::fromJson(*field);
  return std::nullopt;
}

template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  if (!value) return nullptr;
  if constexpr (requires { value->toJson(); }) {
    return value->toJson();
  } else {
    return *value;
  }
}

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
  for (std::int64_t offset : offsets) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size) tooShort = true;
  }
  if (tooShort) {
    logWarning(std::string(reader) + " -> image too short (" + std::to_string(size) + " bytes)", kTag);
    return 0;
  }
  std::uint64_t result = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint8_t byte = image[static_cast<std::size_t>(offsets[i])];
    logInfo(std::string(reader) + " -> byte" + std::to_string(i) + ": " + (secret ? "***" : std::to_string(byte)),
            kTag);
    if (i < 8) result |= static_cast<std::uint64_t>(byte) << (8 * i);
  }
  const auto value = static_cast<std::int64_t>(result);
  logInfo(std::string(resultLabel) + (secret ? "***" : std::to_string(value)), kTag);
  return value;
}

}  // namespace

cfg_barcode cfg_barcode::fromJson(const JsonField& json) {
  json.expectObject();
  cfg_barcode record;
  record.start = json.at("start").asInt();
  record.nbytes = json.at("nbytes").asInt();
  return record;
}

nlohmann::ordered_json cfg_barcode::toJson() const {
  nlohmann::ordered_json json;
  json["start"] = start;
  json["nbytes"] = nbytes;
  return json;
}

cfg_sat cfg_sat::fromJson(const JsonField& json) {
  json.expectObject();
  cfg_sat record;
  record.pol = json.at("pol").asInt();
  record.atten = json.at("atten").asInt();
  record.slope = json.at("slope").asInt();
  return record;
}

nlohmann::ordered_json cfg_sat::toJson() const {
  nlohmann::ordered_json json;
  json["pol"] = pol;
  json["atten"] = atten;
  json["slope"] = slope;
  return json;
}

cfg_inputs cfg_inputs::fromJson(const JsonField& json) {
  json.expectObject();
  cfg_inputs record;
  record.nbytes = json.at("nbytes").asInt();
  record.nelements = json.at("nelements").asInt();
  record.enabled = optionalInt(json, "enabled");
  record.type = json.at("type").asInt();
  record.lte = json.at("lte").asInt();
  record.thres = optionalInt(json, "thres");
  record.atten = json.at("atten").asInt();
  record.remsupp = json.at("remsupp").asInt();
  return record;
}

nlohmann::ordered_json cfg_inputs::toJson() const {
  nlohmann::ordered_json json;
  json["nbytes"] = nbytes;
  json["nelements"] = nelements;
  json["enabled"] = orNull(enabled);
  json["type"] = type;
  json["lte"] = lte;
  json["thres"] = orNull(thres);
  json["atten"] = atten;
  json["remsupp"] = remsupp;
  return json;
}

cfg_output cfg_output::fromJson(const JsonField& json) {
  json.expectObject();
  cfg_output record;
  record.nbytes = json.at("nbytes").asInt();
  record.nelements = json.at("nelements").asInt();
  record.interstage = json.at("interstage").asInt();
  record.slope = json.at("slope").asInt();
  record.attenvhf = json.at("attenvhf").asInt();
  return record;
}

nlohmann::ordered_json cfg_output::toJson() const {
  nlohmann::ordered_json json;
  json["nbytes"] = nbytes;
  json["nelements"] = nelements;
  json["interstage"] = interstage;
  json["slope"] = slope;
  json["attenvhf"] = attenvhf;
  return json;
}

cfg_css cfg_css::fromJson(const JsonField& json) {
  json.expectObject();
  cfg_css record;
  record.nbytes = json.at("nbytes").asInt();
  record.nelements = json.at("nelements").asInt();
  record.enabled = json.at("enabled").asInt();
  record.inputNbr = json.at("inputNbr").asInt();
  record.inputFreq = json.at("inputFreq").asIntArray();
  record.outputFreq = json.at("outputFreq").asIntArray();
  record.bandwidth = json.at("bandwidth").asIntArray();
  record.agcPower = optionalIntList(json, "agcPower");
  record.agcEnabled = optionalInt(json, "agcEnabled");
  record.lowlevel = optionalInt(json, "lowlevel");
  record.flags = optionalIntList(json, "flags");
  return record;
}

nlohmann::ordered_json cfg_css::toJson() const {
  nlohmann::ordered_json json;
  json["nbytes"] = nbytes;
  json["nelements"] = nelements;
  json["enabled"] = enabled;
  json["inputNbr"] = inputNbr;
  json["inputFreq"] = inputFreq;
  json["outputFreq"] = outputFreq;
  json["bandwidth"] = bandwidth;
  json["agcPower"] = orNull(agcPower);
  json["agcEnabled"] = orNull(agcEnabled);
  json["lowlevel"] = orNull(lowlevel);
  json["flags"] = orNull(flags);
  return json;
}

namespace {

// Hard limits: a layout describes one small memory image; anything beyond
// these is a broken file, not a request for gigabytes or endless loops.
constexpr std::int64_t kLargestEnd = 0xFFFF;
constexpr std::int64_t kMostBlocks = 64;

// `offset` and, for a repeated record, the same field `lastBlock` bytes on.
void checkOffset(const JsonField& field, std::int64_t offset, std::int64_t end, std::int64_t lastBlock = 0) {
  const std::string image = " outside the image (0 to " + std::to_string(end) + ")";
  if (offset < 0 || offset > end) field.fail("offset " + std::to_string(offset) + image);
  if (offset > end - lastBlock) {
    field.fail("offset " + std::to_string(offset) + " in the last block is " + std::to_string(offset + lastBlock) + "," + image);
  }
}

void checkOffsets(const JsonField& json, std::string_view key, std::int64_t end, std::int64_t lastBlock = 0) {
  const std::optional<JsonField> field = json.optional(key);
  if (!field) return;
  if (field->raw().is_array()) {
    for (const JsonField& element : field->asArray()) checkOffset(element, element.asInt(), end, lastBlock);
  } else {
    checkOffset(*field, field->asInt(), end, lastBlock);
  }
}

// A repeated record: its count and stride, and every offset of its last block.
void checkBlocks(const JsonField& json, std::int64_t end, std::initializer_list<std::string_view> keys) {
  const std::int64_t count = json.at("nelements").asInt();
  const std::int64_t stride = json.at("nbytes").asInt();
  if (count < 0 || count > kMostBlocks) json.at("nelements").fail("must be 0 to " + std::to_string(kMostBlocks));
  if (stride < 0 || stride > end + 1) json.at("nbytes").fail("must be 0 to " + std::to_string(end + 1));
  const std::int64_t lastBlock = count > 0 ? (count - 1) * stride : 0;
  for (const std::string_view key : keys) checkOffsets(json, key, end, lastBlock);
}

void checkLimits(const JsonField& json, std::int64_t end) {
  if (end < 0 || end > kLargestEnd) json.at("end").fail("must be 0 to " + std::to_string(kLargestEnd));
  for (const std::string_view key : {"start", "model", "relHW", "relFW", "cfgver", "pswUser", "pswGlobal", "serialNbr",
                                     "chplan", "monitor", "dc1224", "gthres", "agcspeed", "tuningmode", "filtershape",
                                     "usedDAB"}) {
    checkOffsets(json, key, end);
  }
  if (const std::optional<JsonField> barcode = json.optional("barcode")) {
    const std::int64_t start = barcode->at("start").asInt();
    const std::int64_t length = barcode->at("nbytes").asInt();
    checkOffset(barcode->at("start"), start, end);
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

cfg_version cfg_version::fromJson(const JsonField& json) {
  json.expectObject();
  cfg_version layout;
  layout.name = json.at("name").asString();
  layout.index = json.at("index").asInt();
  layout.start = json.at("start").asInt();
  layout.model = optionalInt(json, "model");
  layout.relHW = json.at("relHW").asInt();
  layout.relFW = json.at("relFW").asInt();
  layout.cfgver = json.at("cfgver").asInt();
  layout.bankXref = optionalIntList(json, "bankXref");
  layout.pwmused = optionalIntList(json, "pwmused");
  layout.measoffset = optionalIntList(json, "measoffset");
  layout.preatten = optionalInt(json, "preatten");
  layout.pswUser = json.at("pswUser").asIntArray();
  layout.pswGlobal = json.at("pswGlobal").asIntArray();
  layout.serialNbr = json.at("serialNbr").asIntArray();
  layout.barcode = optionalRecord<cfg_barcode>(json, "barcode");
  layout.inputs = cfg_inputs::fromJson(json.at("inputs"));
  layout.bifm = cfg_inputs::fromJson(json.at("bifm"));
  layout.output = cfg_output::fromJson(json.at("output"));
  layout.chplan = optionalInt(json, "chplan");
  layout.monitor = json.at("monitor").asInt();
  layout.dc1224 = optionalInt(json, "dc1224");
  layout.gthres = optionalInt(json, "gthres");
  layout.agcspeed = json.at("agcspeed").asInt();
  layout.tuningmode = json.at("tuningmode").asInt();
  layout.filtershape = json.at("filtershape").asInt();
  layout.usedDAB = optionalInt(json, "usedDAB");
  layout.css = cfg_css::fromJson(json.at("css"));
  layout.end = json.at("end").asInt();
  layout.aux = optionalRecord<cfg_inputs>(json, "aux");
  layout.dab = optionalRecord<cfg_inputs>(json, "dab");
  layout.sat = optionalRecord<cfg_sat>(json, "sat");
  checkLimits(json, layout.end);
  return layout;
}

nlohmann::ordered_json cfg_version::toJson() const {
  nlohmann::ordered_json json;
  json["name"] = name;
  json["index"] = index;
  json["start"] = start;
  json["model"] = orNull(model);
  json["relHW"] = relHW;
  json["relFW"] = relFW;
  json["cfgver"] = cfgver;
  json["bankXref"] = orNull(bankXref);
  json["pwmused"] = orNull(pwmused);
  json["measoffset"] = orNull(measoffset);
  json["preatten"] = orNull(preatten);
  json["pswUser"] = pswUser;
  json["pswGlobal"] = pswGlobal;
  json["serialNbr"] = serialNbr;
  json["barcode"] = orNull(barcode);
  json["inputs"] = inputs.toJson();
  json["bifm"] = bifm.toJson();
  json["output"] = output.toJson();
  json["chplan"] = orNull(chplan);
  json["monitor"] = monitor;
  json["dc1224"] = orNull(dc1224);
  json["gthres"] = orNull(gthres);
  json["agcspeed"] = agcspeed;
  json["tuningmode"] = tuningmode;
  json["filtershape"] = filtershape;
  json["usedDAB"] = orNull(usedDAB);
  json["css"] = css.toJson();
  json["end"] = end;
  json["aux"] = orNull(aux);
  json["dab"] = orNull(dab);
  json["sat"] = orNull(sat);
  return json;
}

std::int64_t cfg_version::getSerial(std::span<const std::uint8_t> image) const {
  return readIdentityNumber(image, serialNbr, "getSerial", "getSerial -> serial=", false);
}

std::int64_t cfg_version::getGblPsw(std::span<const std::uint8_t> image) const {
  return readIdentityNumber(image, pswGlobal, "getGblPsw", "getGblPsw -> gPSW=", true);
}

std::int64_t cfg_version::getUserPsw(std::span<const std::uint8_t> image) const {
  return readIdentityNumber(image, pswUser, "getUsrPsw", "getUsrPsw -> uPSW=", true);
}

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

CFG_versions CFG_versions::fromJson(const JsonField& json) {
  CFG_versions table;
  const JsonField list = json.at("versions");
  for (const JsonField& item : list.asArray()) table.versions.push_back(cfg_version::fromJson(item));
  // getVersionFromName falls back to the first layout, so there must be one.
  if (table.versions.empty()) list.fail("no layout");
  return table;
}

CFG_versions CFG_versions::fromJson(const nlohmann::json& json, const std::string& source) {
  return fromJson(JsonField(json, source));
}

CFG_versions CFG_versions::getFromJsonAsset() {
  const nlohmann::json json = JsonHelper::getJsonFromAssets(assetPath);
  logWarning("getFromJsonAsset -> file: " + json.dump(), kTag);
  return fromJson(json, "cfg_versions.json");
}

nlohmann::ordered_json CFG_versions::toJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const cfg_version& layout : versions) list.push_back(layout.toJson());
  nlohmann::ordered_json json;
  json["versions"] = std::move(list);
  return json;
}

cfg_version CFG_versions::getVersionFromName(std::string_view name) const {
  logInfo(">getting version <" + std::string(name) + ">", kTag);
  if (versions.empty()) throw DataError("cfg_versions.json: versions: no layout");
  for (const cfg_version& layout : versions) {
    if (layout.name == name) return layout;
  }
  return versions.front();
}

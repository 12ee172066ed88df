/*
 * Checks the table of memory layouts read from cfg_versions.json, from strict parsing to the use
 * of a layout on a raw image. The reader cases take valid JSON, either the shipped file or
 * smallLayout(), change a copy and compare the outcome or the exact error text. Later cases choose
 * a layout by name, read serial number, passwords and release bytes through its offsets, and check
 * that the shipped layouts give no byte to two fields. The log sink and the asset store are
 * process-wide, so CapturedLog and ShippedAssets install them on construction and remove them on
 * destruction.
 */
#include "utils/cfg_versions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "utils/decode_error.h"
#include "utils/file_asset_store.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/json_record.h"
#include "utils/layout_capabilities.h"

namespace {

using nlohmann::json;
using Image = std::vector<std::uint8_t>;

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// not be copied or moved, and two of them must not overlap: the one destroyed first would also end
// logging for the other.
struct CapturedLog {
  std::vector<std::string> lines;
  CapturedLog() {
    setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  // An empty function takes the sink out, so that no later log line is pushed into the destroyed
  // vector.
  ~CapturedLog() { setLogSink({}); }
  // Matches a part of a line, so callers can leave out the prefix and colour codes that the logger
  // adds.
  bool has(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// The shipped data files, through the same asset store the tool uses.
struct ShippedAssets {
  // The store's root lies two directories above the fixtures, and asset paths are resolved from
  // there.
  ShippedAssets() { setAssetStore(std::make_shared<FileAssetStore>(std::string(ORV_FIXTURES_DIR) + "/../..")); }
  ~ShippedAssets() { setAssetStore(nullptr); }
};

// The text is returned by value, so it remains usable after the store is removed at the end of
// this function.
std::string shippedText() {
  ShippedAssets assets;
  return assetStore().loadString(CFG_versions::assetPath);
}

// Parsed anew on each call, so a case may spoil its copy without affecting the next one.
json shippedJson() { return json::parse(shippedText()); }

// A small layout with every key, used where the shipped file would hide the point.
json smallLayout() {
  // The offsets fill bytes 0 to 50 exactly once: the barcode takes 11 to 14, the single slot block
  // 38 to 49, and "end" is 50. A value read back therefore points to the one key it came from, and
  // the byte map check can start from a layout without overlaps. "index" is a plain number, not an
  // offset.
  return json::parse(R"({
    "name": "versione2", "index": 2, "start": 0, "model": 1, "relHW": 2, "relFW": 3, "cfgver": 4,
    "bankXref": null, "pwmused": null, "measoffset": null, "preatten": null,
    "pswUser": [9, 10], "pswGlobal": [7, 8], "serialNbr": [5, 6],
    "barcode": {"start": 11, "nbytes": 4},
    "inputs": {"nbytes": 6, "nelements": 1, "enabled": 15, "type": 16, "lte": 17, "thres": 18, "atten": 19, "remsupp": 20},
    "bifm": {"nbytes": 6, "nelements": 1, "enabled": 21, "type": 22, "lte": 23, "thres": 24, "atten": 25, "remsupp": 26},
    "output": {"nbytes": 3, "nelements": 1, "interstage": 27, "slope": 28, "attenvhf": 29},
    "chplan": 30, "monitor": 31, "dc1224": 32, "gthres": 33, "agcspeed": 34, "tuningmode": 35, "filtershape": 36,
    "usedDAB": 37,
    "css": {"nbytes": 12, "nelements": 1, "enabled": 38, "inputNbr": 39, "inputFreq": [40, 41, 42, 43],
            "outputFreq": [44, 45, 46, 47], "bandwidth": [48, 49], "agcPower": null, "agcEnabled": null,
            "lowlevel": null, "flags": null},
    "end": 50, "aux": null, "dab": null, "sat": null
  })");
}

// The three lists are replaced after parsing, so a case can use offsets such as -1 or INT64_MAX,
// which the table reader turns down.
cfg_version layoutWith(const std::vector<std::int64_t>& serial, const std::vector<std::int64_t>& user = {9, 10},
                       const std::vector<std::int64_t>& global = {7, 8}) {
  cfg_version layout = json_record::read<cfg_version>(JsonField(smallLayout(), "test"));
  layout.serialNbr = serial;
  layout.pswUser = user;
  layout.pswGlobal = global;
  return layout;
}

// ---------------------------------------------------------------- reading

TEST(CfgVersionsReader, RejectsAMalformedTableWholeWithOneErrorNamingFileAndKeyPath) {
  // Each case makes one defect in an otherwise valid table. The whole message is compared, so the
  // file name, the key path with its list indexes and the reason are all fixed by the test.
  struct Case {
    const char* name;
    std::function<void(json&)> spoil;
    const char* expected;
  };
  // The bounds cases sit at the edges. Offset 577 is the first one past an image that ends at 576.
  // A count of 64 slot blocks is itself allowed, but with blocks of 11 bytes the last one starts
  // 63 * 11 = 693 further on, so "enabled" at 96 lands on 789. The values 2147483648 and
  // 4294967296 do not fit in 32 bits, so they would slip through if they were narrowed before the
  // check.
  const std::vector<Case> cases = {
      {"missing nested key", [](json& j) { j["versions"][1]["css"].erase("nbytes"); },
       "cfg_versions.json: versions[1].css.nbytes: missing"},
      {"float for integer", [](json& j) { j["versions"][1]["css"]["nbytes"] = 11.0; },
       "cfg_versions.json: versions[1].css.nbytes: expected an integer"},
      {"float for top-level integer", [](json& j) { j["versions"][0]["end"] = 576.0; },
       "cfg_versions.json: versions[0].end: expected an integer"},
      {"text for integer", [](json& j) { j["versions"][2]["relFW"] = "3"; },
       "cfg_versions.json: versions[2].relFW: expected an integer"},
      {"flag for integer", [](json& j) { j["versions"][0]["index"] = true; },
       "cfg_versions.json: versions[0].index: expected an integer"},
      {"number for text", [](json& j) { j["versions"][0]["name"] = 2; },
       "cfg_versions.json: versions[0].name: expected a string"},
      {"wrong element in an offset list", [](json& j) { j["versions"][2]["pswUser"][1] = "10"; },
       "cfg_versions.json: versions[2].pswUser[1]: expected an integer"},
      {"float in an offset list", [](json& j) { j["versions"][0]["css"]["inputFreq"][3] = 101.5; },
       "cfg_versions.json: versions[0].css.inputFreq[3]: expected an integer"},
      {"list for record", [](json& j) { j["versions"][0]["inputs"] = json::array(); },
       "cfg_versions.json: versions[0].inputs: expected an object"},
      {"integer for list", [](json& j) { j["versions"][0]["serialNbr"] = 5; },
       "cfg_versions.json: versions[0].serialNbr: expected an array"},
      {"key in the wrong case", [](json& j) {
         // The value is kept under the misspelt key, which shows that keys are matched by exact
         // case and that an unknown key does not stand in for the missing one.
         j["versions"][1]["relhw"] = j["versions"][1]["relHW"];
         j["versions"][1].erase("relHW");
       },
       "cfg_versions.json: versions[1].relHW: missing"},
      {"present optional record is read strictly", [](json& j) { j["versions"][0]["barcode"].erase("nbytes"); },
       "cfg_versions.json: versions[0].barcode.nbytes: missing"},
      {"optional integer of the wrong type", [](json& j) { j["versions"][2]["chplan"] = "27"; },
       "cfg_versions.json: versions[2].chplan: expected an integer"},
      {"optional block key", [](json& j) { j["versions"][2]["dab"]["thres"] = 1.0; },
       "cfg_versions.json: versions[2].dab.thres: expected an integer"},
      {"kept-only record", [](json& j) { j["versions"][1]["sat"]["pol"] = "80"; },
       "cfg_versions.json: versions[1].sat.pol: expected an integer"},
      // Hard bounds: nothing may point outside the image or ask for endless blocks.
      {"offset past the image", [](json& j) { j["versions"][0]["chplan"] = 577; },
       "cfg_versions.json: versions[0].chplan: offset 577 outside the image (0 to 576)"},
      {"negative offset", [](json& j) { j["versions"][1]["pswUser"][0] = -1; },
       "cfg_versions.json: versions[1].pswUser[0]: offset -1 outside the image (0 to 576)"},
      {"endless slot blocks", [](json& j) { j["versions"][2]["css"]["nelements"] = 2147483648LL; },
       "cfg_versions.json: versions[2].css.nelements: must be 0 to 64"},
      {"last slot block past the image", [](json& j) { j["versions"][1]["css"]["nelements"] = 64; },
       "cfg_versions.json: versions[1].css.enabled: offset 96 in the last block is 789, outside the image (0 to 576)"},
      {"image of gigabytes", [](json& j) { j["versions"][0]["end"] = 4294967296LL; },
       "cfg_versions.json: versions[0].end: must be 0 to 65535"},
      {"no versions key", [](json& j) { j.erase("versions"); }, "cfg_versions.json: versions: missing"},
      {"versions not a list", [](json& j) { j["versions"] = json::object(); },
       "cfg_versions.json: versions: expected an array"},
      {"no layout at all", [](json& j) { j["versions"] = json::array(); }, "cfg_versions.json: versions: no layout"},
      {"layout not an object", [](json& j) { j["versions"][1] = 3; },
       "cfg_versions.json: versions[1]: expected an object"},
      {"root not an object", [](json& j) { j = json::array(); }, "cfg_versions.json: expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json table = shippedJson();
    c.spoil(table);
    try {
      CFG_versions::fromJson(table);
      // Reached only when the table was read without an error. An exception of any type other than
      // DataError is not caught here and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), c.expected);
    }
  }
}

TEST(CfgVersionsReader, OptionalKeysMayBeAbsentOrNull) {
  // Top-level keys that a layout may leave out. Some are already null in smallLayout(), so erasing
  // them tests absence as a case of its own.
  const char* optionalKeys[] = {"model",  "bankXref", "pwmused", "measoffset", "preatten", "barcode", "chplan",
                                "dc1224", "gthres",   "usedDAB", "aux",        "dab",      "sat"};
  json absent = smallLayout();
  for (const char* key : optionalKeys) absent.erase(key);
  // Inside an input block "enabled" and "thres" are optional too, while the block itself is
  // required.
  absent["inputs"].erase("enabled");
  absent["inputs"].erase("thres");
  for (const char* key : {"agcPower", "agcEnabled", "lowlevel", "flags"}) absent["css"].erase(key);

  const cfg_version layout = json_record::read<cfg_version>(JsonField(absent, "test"));
  EXPECT_FALSE(layout.model || layout.bankXref || layout.preatten || layout.barcode || layout.chplan ||
               layout.dc1224 || layout.gthres || layout.usedDAB || layout.aux || layout.dab || layout.sat);
  EXPECT_FALSE(layout.inputs.enabled || layout.inputs.thres);
  EXPECT_FALSE(layout.css.agcPower || layout.css.agcEnabled || layout.css.lowlevel || layout.css.flags);
  // Written back, every optional key is there as null.
  const auto written = json_record::write(layout);
  // An absent key and a null key read the same, but writing always produces the key, so a layout
  // read without it comes back with an explicit null.
  for (const char* key : optionalKeys) EXPECT_TRUE(written.at(key).is_null()) << key;
  EXPECT_TRUE(written.at("css").at("flags").is_null());
  EXPECT_TRUE(written.at("inputs").at("thres").is_null());
}

TEST(CfgVersionsReader, ReadsEveryKeyOfALayout) {
  // Fills in keys that smallLayout() leaves null, using new numbers from 60 upwards, so that a
  // mix-up between two keys shows as a wrong value.
  json full = smallLayout();
  full["bankXref"] = {60, 61};
  full["preatten"] = 62;
  full["sat"] = {{"pol", 63}, {"atten", 64}, {"slope", 65}};
  full["css"]["flags"] = {50, 51};
  // Raised from 50 because the offsets added above reach 65 and would otherwise lie beyond the end
  // of the image.
  full["end"] = 70;
  // The same block under two keys lets the whole record be compared with one equality check.
  full["aux"] = full["bifm"];
  const cfg_version layout = json_record::read<cfg_version>(JsonField(full, "test"));
  EXPECT_EQ(layout.name, "versione2");
  EXPECT_EQ(layout.barcode, (cfg_barcode{11, 4}));
  EXPECT_EQ(layout.inputs.remsupp, 20);
  EXPECT_EQ(layout.inputs.enabled, 15);
  EXPECT_EQ(layout.css.bandwidth, (std::vector<std::int64_t>{48, 49}));
  EXPECT_EQ(layout.css.flags, (std::vector<std::int64_t>{50, 51}));
  EXPECT_EQ(layout.bankXref, (std::vector<std::int64_t>{60, 61}));
  EXPECT_EQ(layout.sat, (cfg_sat{63, 64, 65}));
  EXPECT_EQ(layout.aux, layout.bifm);
  EXPECT_EQ(layout.end, 70);
  // Key order of the written form.
  std::vector<std::string> keys;
  // ordered_json keeps the order of insertion. Plain json sorts its keys, which would hide the
  // order being tested here.
  const nlohmann::ordered_json written = json_record::write(layout);
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "name",   "index",  "start",   "model",    "relHW",      "relFW",       "cfgver",  "bankXref",
      "pwmused", "measoffset", "preatten", "pswUser", "pswGlobal", "serialNbr", "barcode", "inputs",
      "bifm",   "output", "chplan",  "monitor",  "dc1224",     "gthres",      "agcspeed", "tuningmode",
      "filtershape", "usedDAB", "css", "end", "aux", "dab", "sat"};
  EXPECT_EQ(keys, expected);
}

TEST(CfgVersionsReader, ShippedTableRoundTripsToTheSameJson) {
  const std::string text = shippedText();
  const CFG_versions table = CFG_versions::fromJson(json::parse(text));
  // Same values and the same key order as the file.
  EXPECT_EQ(table.toJson(), nlohmann::ordered_json::parse(text));
  // Converting to plain json sorts the keys alphabetically, so this also shows that reading does
  // not depend on their order.
  EXPECT_EQ(CFG_versions::fromJson(json(table.toJson())), table);
}

TEST(CfgVersionsReader, GetFromJsonAssetLogsTheFileAndFailsOnABrokenAsset) {
  {
    // The inner scope ends before the broken store is installed. Otherwise the destructor of
    // ShippedAssets would run after that and act on a store it did not set.
    ShippedAssets assets;
    CapturedLog log;
    const CFG_versions table = CFG_versions::getFromJsonAsset();
    EXPECT_EQ(table.versions.size(), 3u);
    // The tag is green and the message yellow, written as ANSI colour codes. Only the start of the
    // line is given, since the rest is the text of the file.
    const std::string warning = "\x1b[32m[cfg_versions]\x1b[0m\x1b[33mgetFromJsonAsset -> file: {\"versions\":[{";
    ASSERT_FALSE(log.lines.empty());
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. On
    // failure just the first 80 characters are printed.
    EXPECT_EQ(log.lines.back().rfind(warning, 0), 0u) << log.lines.back().substr(0, 80);
  }
  // Returns JSON that stops in the middle of a list. The parse failure has to reach the caller as
  // a DataError, the same type the reader uses for wrong content.
  struct BrokenStore : AssetStore {
    std::string loadString(const std::string&) override { return "{\"versions\": ["; }
  };
  setAssetStore(std::make_shared<BrokenStore>());
  EXPECT_THROW(CFG_versions::getFromJsonAsset(), DataError);
  setAssetStore(nullptr);
}

// ---------------------------------------------------------------- choosing a layout

TEST(CfgVersionsLookup, GetVersionFromNameMatchesExactlyAndFallsBackToTheFirstLayout) {
  const CFG_versions table = CFG_versions::fromJson(shippedJson());
  // The fallback checks below compare with this name, so they would mean nothing if another layout
  // came first.
  ASSERT_EQ(table.versions.front().name, "versione2");
  CapturedLog log;
  EXPECT_EQ(table.getVersionFromName("versione3").index, 3);
  EXPECT_EQ(table.getVersionFromName("versione5").index, 5);
  EXPECT_EQ(table.getVersionFromName("versione9").name, "versione2");
  // A capital letter is enough to miss the match, and the lookup then falls back without throwing.
  EXPECT_EQ(table.getVersionFromName("Versione3").name, "versione2");
  EXPECT_EQ(table.getVersionFromName("").name, "versione2");
  EXPECT_EQ(log.lines.front(), formatLogLine(LogLevel::info, ">getting version <versione3>", "cfg_versions"));

  // Two layouts of one name: the first wins.
  CFG_versions twice = table;
  twice.versions.push_back(table.versions[1]);
  // The copy gets index 33 so that it can be told apart from the original, which has 3.
  twice.versions.back().index = 33;
  EXPECT_EQ(twice.getVersionFromName("versione3").index, 3);

  // With an empty table there is no first layout to fall back to, so the lookup throws.
  EXPECT_THROW(CFG_versions{}.getVersionFromName("versione2"), DataError);
}

// ---------------------------------------------------------------- identity readers

TEST(CfgVersionIdentity, MultiByteReadersGiveZeroOnAnImageTooShortForTheField) {
  const cfg_version layout = layoutWith({10, 11});
  // 13 bytes is the shortest image accepted for offsets 10 and 11, because the size must exceed
  // the first offset plus the number of offsets: 13 > 10 + 2. The bytes 0x39 and 0x30 then give
  // 0x39 + 0x30 * 256 = 0x3039.
  Image image(13, 0);
  image[10] = 0x39;
  image[11] = 0x30;
  EXPECT_EQ(layout.getSerial(image), 0x3039);
  // 12 bytes: 12 <= 10 + 2, too short although both bytes exist.
  EXPECT_EQ(layout.getSerial(Image(image.begin(), image.begin() + 12)), 0);
  EXPECT_EQ(layout.getSerial(Image{}), 0);

  // Offsets that are not adjacent never read past the image.
  EXPECT_EQ(layoutWith({1, 500}).getSerial(image), 0);
  EXPECT_EQ(layoutWith({-1, 2}).getSerial(image), 0);
  // An empty list has no first offset to test, and it gives 0 as well.
  EXPECT_EQ(layoutWith({}).getSerial(image), 0);
  // Adding the field length to INT64_MAX would overflow a signed 64-bit number, so this offset
  // checks that the length test copes with the largest value.
  EXPECT_EQ(layoutWith({INT64_MAX, 2}).getSerial(image), 0);
}

TEST(CfgVersionIdentity, ReadsLeastSignificantByteFirstOverEveryListedOffset) {
  Image image(40, 0);
  // Each listed offset adds its byte eight bits higher than the one before: 0x56, then 0x34
  // shifted by 8 and 0x12 shifted by 16, make 0x123456. Listing 22 before 20 puts 0x12 lowest and
  // 0x56 above it, which gives 0x5612.
  image[20] = 0x56;
  image[21] = 0x34;
  image[22] = 0x12;
  EXPECT_EQ(layoutWith({5, 6}, {20, 21, 22}).getUserPsw(image), 0x123456);  // three offsets: 24 bits
  EXPECT_EQ(layoutWith({5, 6}, {9, 10}, {22, 20}).getGblPsw(image), 0x5612);  // order of the list, not of memory

  // From the ninth offset on a byte adds nothing.
  for (int i = 0; i < 10; ++i) image[i] = static_cast<std::uint8_t>(i + 1);
  // The first eight offsets hold 1 to 8 and fill all 64 bits. The bytes 9 and 10 would need shifts
  // of 64 and 72, which C++ leaves undefined for a 64-bit value, so they must be skipped and not
  // shifted.
  EXPECT_EQ(layoutWith({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}).getSerial(image), 0x0807060504030201);
}

TEST(CfgVersionIdentity, ReleaseBytesAreReadAndLoggedAndBoundsChecked) {
  const cfg_version layout = layoutWith({5, 6});  // relHW 2, relFW 3
  const Image image{0, 0, 12, 34};
  CapturedLog log;
  EXPECT_EQ(layout.getRelHW(image), 12);
  EXPECT_EQ(layout.getRelFW(image), 34);
  EXPECT_EQ(log.lines[0], formatLogLine(LogLevel::info, "getrelHW -> relHW=12", "cfg_versions"));
  EXPECT_EQ(log.lines[1], formatLogLine(LogLevel::info, "getrelFW -> relFW=34", "cfg_versions"));
  try {
    // Offset 3 is the first one outside a 3-byte image. Here the reader throws, whereas the
    // multi-byte readers answer 0 for an image that is too short.
    layout.getRelFW(Image{0, 0, 12});
    ADD_FAILURE() << "read outside the image";
  } catch (const DecodeError& error) {
    EXPECT_EQ(std::string(error.what()), "relFW: offset 3 is outside the image (3 bytes)");
  }
  cfg_version negative = layout;
  // A negative offset must be caught as such. Converted to an unsigned index it would become a
  // huge number.
  negative.relHW = -1;
  EXPECT_THROW(negative.getRelHW(image), DecodeError);
}

TEST(CfgVersionIdentity, PasswordsNeverReachTheLog) {
  // Distinct byte values so that any leak of a byte or of the number shows.
  const cfg_version layout = layoutWith({5, 6}, {9, 10}, {7, 8});
  Image image(20, 0);
  image[5] = 0x2A;  // serial 0x012A = 298
  image[6] = 0x01;
  image[7] = 0xC8;  // global 0x9BC8 = 39880
  image[8] = 0x9B;
  image[9] = 0xD4;  // user 0xB1D4 = 45524
  image[10] = 0xB1;
  CapturedLog log;
  // The serial number is read last on purpose of the final check, which expects its line at the
  // end of the log.
  EXPECT_EQ(layout.getUserPsw(image), 45524);
  EXPECT_EQ(layout.getGblPsw(image), 39880);
  EXPECT_EQ(layout.getSerial(image), 298);

  for (const std::string& line : log.lines) {
    // The two passwords in decimal, followed by their single bytes: 0xD4 is 212, 0xB1 is 177, 0xC8
    // is 200 and 0x9B is 155. The serial number 298 and its bytes 42 and 1 contain none of these
    // texts, so logging them cannot trip the check.
    for (const char* secret : {"45524", "39880", "212", "177", "200", "155"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(log.has("getUsrPsw -> uPSW=***"));
  EXPECT_TRUE(log.has("getGblPsw -> gPSW=***"));
  EXPECT_TRUE(log.has("getUsrPsw -> byte1: ***"));
  // The serial number is no secret.
  EXPECT_TRUE(log.has("getSerial -> byte0: 42"));
  EXPECT_EQ(log.lines.back(), formatLogLine(LogLevel::info, "getSerial -> serial=298", "cfg_versions"));
}

// ---------------------------------------------------------------- the shipped layouts

// Every byte a layout gives a field, with the field's name; problems as text.
struct ByteMap {
  // Maps an offset to the first field that claimed it. Later claims on the same byte go to
  // problems and leave this entry as it is.
  std::map<std::int64_t, std::string> owner;
  std::vector<std::string> problems;
  std::int64_t end;

  explicit ByteMap(std::int64_t lastByte) : end(lastByte) {}
  void add(const std::string& field, std::int64_t offset) {
    // The end offset itself belongs to the image, so it is accepted. An offset outside is reported
    // and gets no owner, so it cannot cause a second, misleading overlap report.
    if (offset < 0 || offset > end) {
      problems.push_back(field + " at " + std::to_string(offset) + " is outside 0.." + std::to_string(end));
      return;
    }
    // emplace does not overwrite: if the byte is taken, it returns the existing entry, whose name
    // goes into the message.
    auto [it, inserted] = owner.emplace(offset, field);
    if (!inserted) problems.push_back(field + " shares byte " + std::to_string(offset) + " with " + it->second);
  }
  // base shifts the whole list, which places the offsets of a repeated block. For block k it is k
  // times the block size.
  void add(const std::string& field, const std::vector<std::int64_t>& offsets, std::int64_t base = 0) {
    for (std::int64_t offset : offsets) add(field, offset + base);
  }
};

// The offsets in the record describe block 0, and block k lies k * nbytes further on. With nbytes
// 6 and "type" at 16, the second block has it at 22. The count is a parameter because byteMapOf
// takes the number of blocks from the layout only for "inputs" and passes 1 for the others.
void addInputBlock(ByteMap& map, const std::string& name, const cfg_inputs& block, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t b = k * block.nbytes;
    const std::string field = name + "[" + std::to_string(k) + "].";
    if (block.enabled) map.add(field + "enabled", *block.enabled + b);
    map.add(field + "type", block.type + b);
    map.add(field + "lte", block.lte + b);
    if (block.thres) map.add(field + "thres", *block.thres + b);
    map.add(field + "atten", block.atten + b);
    map.add(field + "remsupp", block.remsupp + b);
  }
}

// Enters the offsets of a layout in a ByteMap, repeated blocks included. The name and index are
// left out because they are not offsets. A new offset field has to be added here too, or its
// overlaps go unnoticed.
ByteMap byteMapOf(const cfg_version& l) {
  ByteMap map(l.end);
  // "end" is entered as a field of its own, so a field placed on the last byte counts as an
  // overlap.
  for (auto [field, offset] : std::map<std::string, std::int64_t>{{"start", l.start},
                                                                  {"relHW", l.relHW},
                                                                  {"relFW", l.relFW},
                                                                  {"cfgver", l.cfgver},
                                                                  {"monitor", l.monitor},
                                                                  {"agcspeed", l.agcspeed},
                                                                  {"tuningmode", l.tuningmode},
                                                                  {"filtershape", l.filtershape},
                                                                  {"end", l.end}}) {
    map.add(field, offset);
  }
  for (auto [field, offset] : std::map<std::string, std::optional<std::int64_t>>{{"model", l.model},
                                                                                {"preatten", l.preatten},
                                                                                {"chplan", l.chplan},
                                                                                {"dc1224", l.dc1224},
                                                                                {"gthres", l.gthres},
                                                                                {"usedDAB", l.usedDAB}}) {
    if (offset) map.add(field, *offset);
  }
  map.add("pswUser", l.pswUser);
  map.add("pswGlobal", l.pswGlobal);
  map.add("serialNbr", l.serialNbr);
  if (l.bankXref) map.add("bankXref", *l.bankXref);
  if (l.pwmused) map.add("pwmused", *l.pwmused);
  if (l.measoffset) map.add("measoffset", *l.measoffset);
  if (l.barcode) {
    // The barcode is given as a start and a length, not as a list, so its bytes are entered one by
    // one.
    for (std::int64_t i = 0; i < l.barcode->nbytes; ++i) map.add("barcode", l.barcode->start + i);
  }
  if (l.sat) map.add("sat", {l.sat->pol, l.sat->atten, l.sat->slope});
  addInputBlock(map, "inputs", l.inputs, l.inputs.nelements);
  addInputBlock(map, "bifm", l.bifm, 1);
  if (l.aux) addInputBlock(map, "aux", *l.aux, 1);
  if (l.dab) addInputBlock(map, "dab", *l.dab, 1);
  for (std::int64_t k = 0; k < l.output.nelements; ++k) {
    const std::int64_t b = k * l.output.nbytes;
    map.add("output.interstage", l.output.interstage + b);
    map.add("output.slope", l.output.slope + b);
    map.add("output.attenvhf", l.output.attenvhf + b);
  }
  const cfg_css& css = l.css;
  // Each slot carries its number in the field name, so an overlap between two neighbouring slots
  // can be told from one inside a single slot.
  for (std::int64_t k = 0; k < css.nelements; ++k) {
    const std::int64_t b = k * css.nbytes;
    const std::string slot = "css[" + std::to_string(k) + "].";
    map.add(slot + "enabled", css.enabled + b);
    map.add(slot + "inputNbr", css.inputNbr + b);
    map.add(slot + "inputFreq", css.inputFreq, b);
    map.add(slot + "outputFreq", css.outputFreq, b);
    map.add(slot + "bandwidth", css.bandwidth, b);
    if (css.agcPower) map.add(slot + "agcPower", *css.agcPower, b);
    if (css.agcEnabled) map.add(slot + "agcEnabled", *css.agcEnabled + b);
    if (css.lowlevel) map.add(slot + "lowlevel", *css.lowlevel + b);
    if (css.flags) map.add(slot + "flags", *css.flags, b);
  }
  return map;
}

// True if the list has exactly count offsets, each one above the last, as in 40, 41, 42, 43 for a
// count of 4. The size is compared first, so a run of the wrong length fails even if it is
// adjacent.
bool adjacentAscending(const std::vector<std::int64_t>& offsets, std::size_t count) {
  if (offsets.size() != count) return false;
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] != offsets[i - 1] + 1) return false;
  }
  return true;
}

TEST(ShippedLayouts, TheByteMapCheckSeesOverlapsAndStrayOffsets) {
  cfg_version layout = json_record::read<cfg_version>(JsonField(smallLayout(), "test"));
  EXPECT_TRUE(byteMapOf(layout).problems.empty());
  // Slot 1 starts 12 bytes after slot 0, so its "enabled" moves from 38 to 50, the byte of "end",
  // and the rest falls on 51 to 61, outside the image.
  layout.css.nelements = 2;  // the second slot block runs past `end`
  // Puts two single-byte fields on one offset, a plain overlap besides those of the slot block.
  layout.monitor = layout.relFW;
  const auto problems = byteMapOf(layout).problems;
  EXPECT_GE(problems.size(), 2u);
}

TEST(ShippedLayouts, FitThe577ByteImageWithOneFieldPerByte) {
  const CFG_versions table = CFG_versions::fromJson(shippedJson());
  std::set<std::string> names;
  std::set<std::int64_t> numbers;
  for (const cfg_version& layout : table.versions) {
    SCOPED_TRACE(layout.name);
    names.insert(layout.name);
    numbers.insert(layout.index);
    EXPECT_EQ(layout.end, 576);  // images of 577 bytes, the USB transfer size
    EXPECT_LT(layout.start, layout.end);
    const ByteMap map = byteMapOf(layout);
    EXPECT_TRUE(map.problems.empty()) << testing::PrintToString(map.problems);

    // What the codec needs of every layout.
    EXPECT_GE(layout.serialNbr.size(), 2u);
    // The readers for the serial number and the passwords use as many offsets as are listed, so a
    // shorter list would silently yield a smaller number.
    EXPECT_GE(layout.pswUser.size(), 2u);
    EXPECT_GE(layout.pswGlobal.size(), 2u);
    // This has to be an ASSERT: the lines below dereference barcode, aux and dab, and that is
    // undefined on an empty optional.
    ASSERT_TRUE(layout.barcode && layout.chplan && layout.dc1224 && layout.gthres && layout.usedDAB &&
                layout.model && layout.aux && layout.dab);
    EXPECT_GE(layout.barcode->nbytes, 14);  // an EAN-13 and its terminating zero
    EXPECT_EQ(layout.inputs.nelements, 2);
    EXPECT_EQ(layout.output.nelements, 1);
    EXPECT_EQ(layout.css.nelements, 32);
    const cfg_css& css = layout.css;
    // What the capability table says of the layout, the data must hold.
    const LayoutCapabilities caps = layoutCapabilities(layout.name);
    EXPECT_TRUE(caps.known);
    // Without one threshold for the whole layout, every input block must bring its own "enabled"
    // and "thres" offsets, although the reader treats them as optional.
    if (!caps.globalThreshold) {
      for (const cfg_inputs* block : {&layout.inputs, &layout.bifm, &*layout.aux, &*layout.dab}) {
        EXPECT_TRUE(block->enabled && block->thres);
      }
    }
    // The coding decides how many bytes a slot field takes. The two kHz codings need four adjacent
    // bytes for a frequency and differ in the bandwidth, four bytes against two, while a channel
    // index fits in one byte.
    switch (caps.slotCoding) {
      case SlotCoding::kHzWithShifts:
        EXPECT_TRUE(adjacentAscending(css.inputFreq, 4));
        EXPECT_TRUE(adjacentAscending(css.outputFreq, 4));
        EXPECT_TRUE(adjacentAscending(css.bandwidth, 4));
        // The && tests the optional before it is dereferenced, so a layout without flags fails the
        // check instead of reading an empty value.
        EXPECT_TRUE(css.flags && adjacentAscending(*css.flags, 2));
        break;
      case SlotCoding::kHzNarrowWidth:
        EXPECT_TRUE(adjacentAscending(css.inputFreq, 4));
        EXPECT_TRUE(adjacentAscending(css.outputFreq, 4));
        EXPECT_TRUE(adjacentAscending(css.bandwidth, 2));
        break;
      case SlotCoding::channelIndex:
        EXPECT_EQ(css.inputFreq.size(), 1u);
        EXPECT_EQ(css.outputFreq.size(), 1u);
        EXPECT_EQ(css.bandwidth.size(), 1u);
        EXPECT_TRUE(css.agcPower && adjacentAscending(*css.agcPower, 4));
        EXPECT_TRUE(css.agcEnabled && css.lowlevel);
        break;
      case SlotCoding::none:
        ADD_FAILURE() << "the capability table does not know this layout";
        break;
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"versione2", "versione3", "versione5"}));
  // A set drops duplicates, so equal sizes mean that no two layouts share an index.
  EXPECT_EQ(numbers.size(), table.versions.size());
}

TEST(LayoutCapabilities, AnUnknownLayoutPlacesNoFilterAndSaysSo) {
  // "versione4" is not among the shipped names. The lookup by name falls back to the first layout,
  // but the capability table answers with known set to false and no slot coding, so an unknown
  // layout does not take on the abilities of another.
  const LayoutCapabilities caps = layoutCapabilities("versione4");
  EXPECT_FALSE(caps.known);
  EXPECT_EQ(caps.slotCoding, SlotCoding::none);
  EXPECT_FALSE(caps.frequencyCoded() || caps.slotEnableByte() || caps.holdsDabSlot);
  EXPECT_EQ(layoutLogLine(caps), "<<< CFG Versione NON riconosciuta >>>");
  EXPECT_EQ(layoutLogLine(layoutCapabilities("versione5")), "<<< CFG Versione 5 >>>");
}

}  // namespace

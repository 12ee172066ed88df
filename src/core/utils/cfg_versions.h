#pragma once
// The memory layouts of the device generations ("assets/configs/cfg_versions.json").
// A layout gives the byte offset of every configuration field in the memory
// image; the codec takes every position from here. Offsets of a repeated block
// (inputs, outputs, slots) are those of block 0: block k adds k × nbytes. An
// offset list holds the bytes of one number, least significant first.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/json_field.h"
#include "utils/json_fields.h"

struct cfg_barcode {
  std::int64_t start = 0;   // offset of the first character
  std::int64_t nbytes = 0;  // number of characters

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("start", &cfg_barcode::start), field("nbytes", &cfg_barcode::nbytes)};
  }
  bool operator==(const cfg_barcode&) const = default;
};

// Kept with the layout; no operation uses it.
struct cfg_sat {
  std::int64_t pol = 0;
  std::int64_t atten = 0;
  std::int64_t slope = 0;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("pol", &cfg_sat::pol), field("atten", &cfg_sat::atten), field("slope", &cfg_sat::slope)};
  }
  bool operator==(const cfg_sat&) const = default;
};

// The fields of an input. For `inputs` the blocks repeat (element k belongs to
// the model's inputs[k]); for `bifm`, `aux` and `dab` the offsets are absolute.
struct cfg_inputs {
  std::int64_t nbytes = 0;
  std::int64_t nelements = 0;
  std::optional<std::int64_t> enabled;  // input present (1/0); not used by "versione5"
  std::int64_t type = 0;
  std::int64_t lte = 0;
  std::optional<std::int64_t> thres;  // "versione5" keeps one global threshold instead
  std::int64_t atten = 0;
  std::int64_t remsupp = 0;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("nbytes", &cfg_inputs::nbytes), field("nelements", &cfg_inputs::nelements),
                      field("enabled", &cfg_inputs::enabled), field("type", &cfg_inputs::type),
                      field("lte", &cfg_inputs::lte), field("thres", &cfg_inputs::thres),
                      field("atten", &cfg_inputs::atten), field("remsupp", &cfg_inputs::remsupp)};
  }
  bool operator==(const cfg_inputs&) const = default;
};

struct cfg_output {
  std::int64_t nbytes = 0;
  std::int64_t nelements = 0;
  std::int64_t interstage = 0;
  std::int64_t slope = 0;
  std::int64_t attenvhf = 0;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("nbytes", &cfg_output::nbytes), field("nelements", &cfg_output::nelements),
                      field("interstage", &cfg_output::interstage), field("slope", &cfg_output::slope),
                      field("attenvhf", &cfg_output::attenvhf)};
  }
  bool operator==(const cfg_output&) const = default;
};

// The slot blocks. How the frequency lists are read depends on the layout
// name: 32-bit kHz numbers ("versione2", "versione5") or one channel-index
// byte at the first offset ("versione3").
struct cfg_css {
  std::int64_t nbytes = 0;
  std::int64_t nelements = 0;
  std::int64_t enabled = 0;
  std::int64_t inputNbr = 0;
  std::vector<std::int64_t> inputFreq;
  std::vector<std::int64_t> outputFreq;
  std::vector<std::int64_t> bandwidth;
  std::optional<std::vector<std::int64_t>> agcPower;  // "versione3"
  std::optional<std::int64_t> agcEnabled;             // "versione3"
  std::optional<std::int64_t> lowlevel;               // "versione3"
  std::optional<std::vector<std::int64_t>> flags;     // "versione5": the 16-bit shift word

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("nbytes", &cfg_css::nbytes), field("nelements", &cfg_css::nelements),
                      field("enabled", &cfg_css::enabled), field("inputNbr", &cfg_css::inputNbr),
                      field("inputFreq", &cfg_css::inputFreq), field("outputFreq", &cfg_css::outputFreq),
                      field("bandwidth", &cfg_css::bandwidth), field("agcPower", &cfg_css::agcPower),
                      field("agcEnabled", &cfg_css::agcEnabled), field("lowlevel", &cfg_css::lowlevel),
                      field("flags", &cfg_css::flags)};
  }
  bool operator==(const cfg_css&) const = default;
};

// One memory layout.
class cfg_version {
 public:
  std::string name;  // "versione2", "versione3", "versione5"
  std::int64_t index = 0;  // layout number, written at `cfgver`
  std::int64_t start = 0;
  std::optional<std::int64_t> model;
  std::int64_t relHW = 0;
  std::int64_t relFW = 0;
  std::int64_t cfgver = 0;
  std::optional<std::vector<std::int64_t>> bankXref;
  std::optional<std::vector<std::int64_t>> pwmused;
  std::optional<std::vector<std::int64_t>> measoffset;
  std::optional<std::int64_t> preatten;
  std::vector<std::int64_t> pswUser;
  std::vector<std::int64_t> pswGlobal;
  std::vector<std::int64_t> serialNbr;
  std::optional<cfg_barcode> barcode;
  cfg_inputs inputs;
  cfg_inputs bifm;
  cfg_output output;
  std::optional<std::int64_t> chplan;
  std::int64_t monitor = 0;
  std::optional<std::int64_t> dc1224;
  std::optional<std::int64_t> gthres;
  std::int64_t agcspeed = 0;
  std::int64_t tuningmode = 0;
  std::int64_t filtershape = 0;
  std::optional<std::int64_t> usedDAB;
  cfg_css css;
  std::int64_t end = 0;  // offset of the last byte: an image has end + 1 bytes
  std::optional<cfg_inputs> aux;
  std::optional<cfg_inputs> dab;
  std::optional<cfg_sat> sat;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("name", &cfg_version::name), field("index", &cfg_version::index),
                      field("start", &cfg_version::start), field("model", &cfg_version::model),
                      field("relHW", &cfg_version::relHW), field("relFW", &cfg_version::relFW),
                      field("cfgver", &cfg_version::cfgver), field("bankXref", &cfg_version::bankXref),
                      field("pwmused", &cfg_version::pwmused), field("measoffset", &cfg_version::measoffset),
                      field("preatten", &cfg_version::preatten), field("pswUser", &cfg_version::pswUser),
                      field("pswGlobal", &cfg_version::pswGlobal), field("serialNbr", &cfg_version::serialNbr),
                      field("barcode", &cfg_version::barcode), field("inputs", &cfg_version::inputs),
                      field("bifm", &cfg_version::bifm), field("output", &cfg_version::output),
                      field("chplan", &cfg_version::chplan), field("monitor", &cfg_version::monitor),
                      field("dc1224", &cfg_version::dc1224), field("gthres", &cfg_version::gthres),
                      field("agcspeed", &cfg_version::agcspeed), field("tuningmode", &cfg_version::tuningmode),
                      field("filtershape", &cfg_version::filtershape), field("usedDAB", &cfg_version::usedDAB),
                      field("css", &cfg_version::css), field("end", &cfg_version::end),
                      field("aux", &cfg_version::aux), field("dab", &cfg_version::dab),
                      field("sat", &cfg_version::sat)};
  }
  // Beyond the table: every offset lies inside the image, counts and strides are sane.
  void checkJson(const JsonField& json) const;

  // How many bytes an image of this layout has (end + 1; 1 for a broken end).
  std::size_t imageSize() const { return static_cast<std::size_t>(end > 0 ? end : 0) + 1; }

  // Identity read straight from an image. The multi-byte readers give 0 when
  // the image is too short for their field; they never read outside it.
  std::int64_t getSerial(std::span<const std::uint8_t> image) const;
  std::int64_t getGblPsw(std::span<const std::uint8_t> image) const;
  std::int64_t getUserPsw(std::span<const std::uint8_t> image) const;
  // Throw DecodeError when the release byte lies outside the image.
  std::int64_t getRelHW(std::span<const std::uint8_t> image) const;
  std::int64_t getRelFW(std::span<const std::uint8_t> image) const;

  bool operator==(const cfg_version&) const = default;
};

class CFG_versions {
 public:
  static constexpr const char* assetPath = "assets/configs/cfg_versions.json";

  std::vector<cfg_version> versions;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("versions", &CFG_versions::versions)};
  }
  // getVersionFromName falls back to the first layout, so there must be one.
  void checkJson(const JsonField& json) const;

  // Strict reading: a missing key or a wrong JSON type anywhere rejects the
  // whole table with one DataError naming the file and key path. A table
  // without any layout is rejected too.
  static CFG_versions fromJson(const JsonField& json);
  static CFG_versions fromJson(const nlohmann::json& json, const std::string& source = "cfg_versions.json");
  // Reads and logs the shipped table; throws DataError when it cannot be used.
  static CFG_versions getFromJsonAsset();

  nlohmann::ordered_json toJson() const;

  // The first layout called `name` exactly; the first layout of the table
  // when none is. Throws DataError on a table without layouts.
  cfg_version getVersionFromName(std::string_view name) const;

  bool operator==(const CFG_versions&) const = default;
};

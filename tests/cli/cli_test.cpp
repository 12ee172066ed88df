// orvusb-cli run as a program. The offline commands run directly; read and
// write run as children of this process, which holds one emulated amplifier
// ("DSP 5E USB", 210) that they see through the umockdev preload.

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "emulated_amplifier.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

constexpr int kAttachedModel = 210;  // the emulated amplifier
constexpr int kOtherModel = 211;     // in the catalogue, never attached here
// Length in bytes of a configuration file. Nine packets of 64 carry 576 bytes, so the last byte,
// at offset 576, falls into a tenth packet.
constexpr std::size_t kImageSize = 577;

// Owned by AmplifierEnvironment and null outside its SetUp and TearDown. All tests share this one
// amplifier, so whatever a test changes on it has to be undone by the fixture or by the test
// itself.
EmulatedAmplifier* gAmplifier = nullptr;

// The amplifier is made when the test run begins, not while static objects are initialised, and is
// destroyed after the last test.
class AmplifierEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { gAmplifier = new EmulatedAmplifier(kAttachedModel, true, true); }
  void TearDown() override {
    delete gAmplifier;
    gAmplifier = nullptr;
  }
};
// The variable exists for its initialiser: the registration has to happen before the tests are
// run. GoogleTest takes ownership of the environment object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AmplifierEnvironment);

// Dereferences without a check, so it may be called from tests and fixtures, but not from static
// initialisers, which run before the amplifier exists.
EmulatedAmplifier& amplifier() { return *gAmplifier; }

// Runs the CLI where it sees the amplifier.
CliRun runWithDevice(const std::vector<std::string>& args, const std::string& input = {},
                     const std::string& dataHome = {}) {
  CliEnvironment environment = amplifierEnvironment(amplifier().rootDir());
  // Without a dataHome the child inherits the variable as this process has it. Tests that look at
  // the kept history pass a path under their own temporary folder, so each starts with no history
  // and leaves none behind.
  if (!dataHome.empty()) environment.set["XDG_DATA_HOME"] = dataHome;
  return runCli(args, input, environment);
}

// A missing or malformed file makes json::parse throw, which fails the calling test instead of
// giving it an empty value.
json readJsonFile(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The file is parsed anew at each call, so a test may edit the returned configuration without
// touching what other tests get.
json description(int model) { return readJsonFile(fs::path(ORV_ASSETS_DIR) / "configs/devs/orv" / (std::to_string(model) + ".json")); }

// The shipped layout of a model, as JSON.
json layoutOf(int model) {
  // The description names its layout and the table is searched by that name, so a test takes byte
  // offsets from the same assets as the models and holds none of its own.
  const std::string name = description(model).at("cfgversion");
  const json table = readJsonFile(fs::path(ORV_ASSETS_DIR) / "configs/cfg_versions.json");
  for (const json& version : table.at("versions")) {
    if (version.at("name") == name) return version;
  }
  throw std::runtime_error("no layout " + name);
}

// Stream buffer iterators copy every byte, blanks and line ends included. A file that cannot be
// opened gives an empty vector, so a missing output shows up as a failed comparison.
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Bytes the image lacks stay zero and bytes beyond the memory are dropped, so images of different
// lengths can be loaded without running past either end.
EmulatedAmplifier::Memory toMemory(const Bytes& bytes) {
  EmulatedAmplifier::Memory memory{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), memory.size()), memory.begin());
  return memory;
}

Bytes fromMemory(const EmulatedAmplifier::Memory& memory) { return Bytes(memory.begin(), memory.end()); }

// Stores the number with its lowest byte at the first offset, and cuts off what the offsets cannot
// hold. With two offsets 1234 = 0x04D2 becomes 0xD2 and then 0x04. An offset outside the image
// makes at() throw.
void setNumber(Bytes& image, const json& offsets, std::int64_t value) {
  for (const json& offset : offsets) {
    image.at(offset.get<std::size_t>()) = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// A packet beginning 0x40 0x65 opens a write exchange, while a read begins 0x40 0x64, so the
// reading that precedes a write does not count. Tests reset the record before the run they want to
// judge. The length is checked first because a packet may be shorter than two bytes.
bool sentWriteCommand() {
  for (const auto& packet : amplifier().traffic().out) {
    if (packet.size() >= 2 && packet[0] == 0x40 && packet[1] == 0x65) return true;
  }
  return false;
}

// Gives each test a temporary folder of its own and an amplifier without faults, with zeroed
// memory and an empty record. The helpers below turn configurations into images and back by
// running the program itself, so they need no device.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvusb-cli-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, which is why the pattern is a
    // modifiable array and is copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    amplifier().clearFaults();
    amplifier().setMemory(EmulatedAmplifier::Memory{});
    amplifier().resetRecord();
  }
  void TearDown() override {
    // Cleared here as well as in SetUp, since a test that stops at a failed ASSERT skips its own
    // clean-up. The error_code overload below keeps a failed removal from throwing out of the
    // tear-down.
    amplifier().clearFaults();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path file(const std::string& name) const { return dir_ / name; }

  // encode, exit status checked.
  Bytes encode(int model, const json& configuration, const std::string& name) {
    // The configuration goes to NAME.json and the image to NAME, so two calls with the same name
    // overwrite each other. The status is checked with EXPECT because ASSERT macros return without
    // a value and cannot be used in a function that returns one.
    writeText(file(name + ".json"), configuration.dump());
    const CliRun run = runCli({"--quiet", "encode", "--model", std::to_string(model), file(name + ".json").string(),
                               "--out", file(name).string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return readBytes(file(name));
  }
  // Writes the image to NAME first, even if encode has just put the same bytes there. Output that
  // is not JSON makes the parse throw and so fails the test.
  json decode(int model, const Bytes& image, const std::string& name) {
    writeBytes(file(name), image);
    const CliRun run = runCli({"--quiet", "decode", "--model", std::to_string(model), file(name).string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }
  // An image that encode → decode → encode leaves as it is (made once per configuration).
  Bytes stableImage(int model, const json& configuration) {
    // The map lives as long as the process and is shared by all tests, which saves three child
    // processes for each repeated configuration. The key is the model number followed by the JSON
    // text, as in 210{...}. Callers get a copy they may alter freely.
    static std::map<std::string, Bytes> made;
    const std::string key = std::to_string(model) + configuration.dump();
    if (const auto found = made.find(key); found != made.end()) return found->second;
    // Reads from the inside out: encode, decode, encode again. The second encoding is needed
    // because an empty bar code comes back from decoding as blanks, so the first image differs
    // from the ones after it.
    const Bytes image =
        encode(model, decode(model, encode(model, configuration, "first.txt"), "first.txt"), "stable.txt");
    made.emplace(key, image);
    return image;
  }

  fs::path dir_;
};

// ---- command line -----------------------------------------------------------

// fill: the planned filters printed and saved; a channel that cannot be
// placed is said, exit 1 and nothing saved; a wish that is not one, exit 2.
TEST_F(CliTest, FillPlansTheFiltersAndSavesOnlyAWholePlan) {
  const fs::path out = file("filled.txt");
  // Input names are taken in either case, and a channel may be written 21, e5 or E21. The filters
  // come out in order of channel, not in the order of the operands.
  const CliRun run = runCli({"fill", "--model", "210", "--out", out.string(), "uhf=21,24-26", "VHF=e5", "AUX=E21"});
  ASSERT_EQ(run.status, 0) << run.err;
  // AUX's E21 meets UHF's: converted within UHF, off the taken neighbours.
  EXPECT_EQ(run.out, "1 VHF E05 -> E05\n2 UHF E21 -> E21\n3 AUX E21 -> E28\n4 UHF E24-E26 -> E24-E26\n");
  // An input named twice asks for the channels of both, each once.
  const CliRun twice = runCli({"fill", "--model", "210", "--out", file("twice.txt").string(), "UHF=21-24", "UHF=23"});
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.out, "1 UHF E21-E24 -> E21-E24\n");
  EXPECT_NE(twice.err.find("1 filter of DSP 5E USB saved"), std::string::npos) << twice.err;
  // An empty list never wipes an input: it is a usage error, the file untouched.
  for (const char* empty : {"UHF=", "UHF=   ", "UHF=,,,"}) {
    // The same file is both source and target, so an accepted empty list would show in it. The
    // decode further down reads this file after the three refusals and still finds the first plan.
    const CliRun wiped = runCli({"fill", "--model", "210", "--from", out.string(), "--out", out.string(), empty});
    EXPECT_EQ(wiped.status, 2) << empty;
    EXPECT_NE(wiped.err.find("UHF= lists no channel"), std::string::npos) << wiped.err;
  }
  // A long wrong operand is not echoed whole.
  const CliRun longWrong = runCli({"fill", "--model", "210", "--out", file("u.txt").string(), "UHF=" + std::string(100000, '9')});
  EXPECT_EQ(longWrong.status, 2);
  EXPECT_LT(longWrong.err.size(), 2000u);
  const CliRun decoded = runCli({"--quiet", "decode", "--model", "210", out.string()});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const json slots = json::parse(decoded.out).at("slots");
  // The fourth filter is E24 to E26. In the CCIR table E21 has index 9, so E24 has 9 + 3 = 12. The
  // three channels of the filter are expected as bandIndex 2, and the fifth slot, for which
  // nothing was planned, is expected to be off.
  EXPECT_EQ(slots[3].at("inIndex"), 12);
  EXPECT_EQ(slots[3].at("bandIndex"), 2);
  EXPECT_EQ(slots[4].at("enable"), false);

  const fs::path refused = file("refused.txt");
  // Expected to succeed: the plan name is accepted in lower case, and E52 is refused only where an
  // LTE filter is set.
  const CliRun lte = runCli({"fill", "--model", "210", "--out", refused.string(), "--from", out.string(), "--plan",
                             "ccir", "UHF=21,52"});
  EXPECT_EQ(lte.status, 0) << "no LTE filter set: E52 is fine";
  // Channel 21 alone would fit, yet the one channel that cannot be placed stops the whole plan.
  // The wish is well formed, so the status is 1, while the malformed operands below give 2.
  const CliRun wrong = runCli({"fill", "--model", "210", "--out", file("wrong.txt").string(), "UHF=E5,21"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("E05 on UHF: UHF takes E21 to E69"), std::string::npos) << wrong.err;
  EXPECT_NE(wrong.err.find("nothing was saved"), std::string::npos) << wrong.err;
  EXPECT_FALSE(fs::exists(file("wrong.txt")));
  // In turn an operand without a list, an unknown input, an unknown plan and no operand at all.
  // They share u.txt with the overlong operand above, so the one check after the loop shows that
  // none of them created it.
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{"fill", "--model", "210", "--out", file("u.txt").string(), "UHF"},
        {"fill", "--model", "210", "--out", file("u.txt").string(), "SAT=21"},
        {"fill", "--model", "210", "--out", file("u.txt").string(), "UHF=21", "--plan", "Mars"},
        {"fill", "--model", "210", "--out", file("u.txt").string()}}) {
    EXPECT_EQ(runCli(usage).status, 2) << usage.back();
  }
  EXPECT_FALSE(fs::exists(file("u.txt")));
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
  const fs::path config = file("config.txt");
  // The file exists and has the right length, so a refusal below comes from the arguments and not
  // from a missing or short file.
  writeBytes(config, Bytes(kImageSize, 0));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The first entry runs the program without arguments. Options are tried both as two words and
  // joined with an equals sign, and a password on the command line is refused either way. After a
  // bare -- the words -a and -b count as files, hence the two files in the last message.
  const std::vector<Case> cases = {
      {{}, "no command"},
      {{"flash"}, "unknown command 'flash'"},
      {{"list", "--loud"}, "unknown option '--loud'"},
      {{"read", "--model", "210"}, "needs --out"},
      {{"decode", config.string()}, "needs --model"},
      {{"decode", "--model", "DSP5"}, "whole number"},
      {{"decode", "--model", "210"}, "needs a file"},
      {{"decode", "--model", "210", config.string(), config.string()}, "takes one file"},
      {{"encode", "--model", "210", config.string()}, "needs --out"},
      {{"plans", "--model", "210"}, "takes no --model"},
      {{"decode", "--model", "210", "--password-stdin", config.string()}, "takes no --password-stdin"},
      {{"write", "--model", "210", "--password", "123", config.string()}, "never taken from the command line"},
      {{"write", "--model", "210", "--password=123", config.string()}, "never taken from the command line"},
      {{"decode", "--model", "210", "--model=211", config.string()}, "--model given twice"},
      {{"decode", "--model"}, "--model needs a value"},
      {{"read", "--model=210", "--out="}, "--out needs a file name"},
      {{"decode", "--model=210", "--", "-a", "-b"}, "takes one file, got 2"},
  };
  for (const Case& c : cases) {
    const CliRun run = runCli(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(run.status, 2) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find("usage: orvusb-cli"), std::string::npos) << shown;
    // Usage text belongs on standard error, so a script that captures standard output is not
    // handed an error text as data.
    EXPECT_TRUE(run.out.empty()) << shown;
  }
}

TEST_F(CliTest, ShortAndFullHelpGoToStandardOutput) {
  const CliRun brief = runCli({"-h"});
  EXPECT_EQ(brief.status, 0);
  EXPECT_NE(brief.out.find("usage: orvusb-cli"), std::string::npos);
  // The exit status section tells the two helps apart: it must be missing from the short one and
  // present in the full one.
  EXPECT_EQ(brief.out.find("Exit status"), std::string::npos);

  const CliRun full = runCli({"--help"});
  EXPECT_EQ(full.status, 0);
  for (const char* topic : {"Exit status", "--password-stdin", "70-orvusb.rules", "decode --model ID FILE"}) {
    EXPECT_NE(full.out.find(topic), std::string::npos) << topic;
  }
  EXPECT_TRUE(full.err.empty());

  // One command's help is that command's only.
  const CliRun write = runCli({"write", "--help"});
  EXPECT_EQ(write.status, 0);
  EXPECT_NE(write.out.find("write --model ID FILE [--password-stdin]"), std::string::npos) << write.out;
  EXPECT_NE(write.out.find("read back after the"), std::string::npos) << write.out;
  EXPECT_EQ(write.out.find("decode"), std::string::npos) << write.out;

  const CliRun version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the program's name. The count below holds it to a single line.
  EXPECT_EQ(version.out.rfind("orvusb-cli ", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
}

// ---- offline commands ---------------------------------------------------------

// Every shipped USB model; 211 also in a plan other than its description's, which
// is only read back right when decoding follows the plan the image names.
TEST_F(CliTest, EncodeDecodeGivesTheDescriptionBackAndIsByteStable) {
  struct Case {
    int model;
    int plan;  // -1: the description's own
  };
  // The NFC models' files too (101 direct, 1010 its second firmware library,
  // 120 behind the bridge): a file needs no link.
  for (const Case c : {Case{210, -1}, Case{211, -1}, Case{212, -1}, Case{213, -1}, Case{214, -1}, Case{211, 2},
                       Case{101, -1}, Case{1010, -1}, Case{120, -1}}) {
    SCOPED_TRACE("model " + std::to_string(c.model) + " plan " + std::to_string(c.plan));
    json configuration = description(c.model);
    if (c.plan >= 0) configuration["extras"]["plans"]["value"] = c.plan;

    const Bytes first = encode(c.model, configuration, "e1.txt");
    ASSERT_EQ(first.size(), kImageSize);
    const json decoded = decode(c.model, first, "e1.txt");

    // The decoder reads back every value; only an empty bar code comes back
    // padded with blanks to its field.
    const json layout = layoutOf(c.model);
    // Two differences from the input are allowed: the bar code filled with blanks to the width its
    // layout gives, and the device ID, which must be the model asked for even where the
    // description carries another.
    json expected = configuration;
    expected["info"]["barcode"] = std::string(layout.at("barcode").at("nbytes").get<std::size_t>(), ' ');
    expected["deviceId"] = c.model;  // the model's own, also where its description gives its pair's
    EXPECT_EQ(decoded, expected) << json::diff(expected, decoded).dump(1);

    // Decoding the first image fills in the bar code, so the second image may differ from the
    // first there. From then on the bytes must settle, so the third has to equal the second.
    const Bytes second = encode(c.model, decoded, "e2.txt");
    const Bytes third = encode(c.model, decode(c.model, second, "e2.txt"), "e3.txt");
    EXPECT_EQ(second, third);
    // The first pass changed the bar code bytes only.
    const std::size_t barcodeStart = layout.at("barcode").at("start");
    const std::size_t barcodeEnd = barcodeStart + layout.at("barcode").at("nbytes").get<std::size_t>();
    ASSERT_EQ(second.size(), first.size());
    // Outside the bar code the first and second image must agree byte by byte. The range is half
    // open: barcodeEnd is the first byte after the field.
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (i < barcodeStart || i >= barcodeEnd) {
        EXPECT_EQ(first[i], second[i]) << "byte " << i;
      }
    }
  }
}

TEST_F(CliTest, DataErrorsExitWithOneAndSayWhatToDo) {
  const Bytes good = encode(kAttachedModel, description(kAttachedModel), "good.txt");
  // One byte is missing, 576 instead of 577, and the message has to give both numbers. The file
  // after it is 64 bytes too long.
  writeBytes(file("short.txt"), Bytes(good.begin(), good.end() - 1));
  writeBytes(file("long.txt"), Bytes(kImageSize + 64, 0));
  // Opening a pipe that has no writer blocks, so the program has to look at the kind of file
  // before it opens it. If it did not, the run would hang until runCli gave up on it.
  ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
  writeText(file("huge.txt"), "");
  fs::resize_file(file("huge.txt"), 100 * 1024 * 1024);  // sparse: 100 MB that cost nothing
  writeText(file("broken.json"), "{\"name\": ");
  json otherModel = description(kOtherModel);
  writeText(file("other.json"), otherModel.dump());
  json missingKey = description(kAttachedModel);
  // The message has to name the missing key with its path, info.psw_usr, so the user can find it
  // in the JSON text.
  missingKey["info"].erase("psw_usr");
  writeText(file("missing.json"), missingKey.dump());

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
  };
  const std::string out = file("out.txt").string();
  // The table holds only file names. Several of the files are written after it, which is enough
  // because nothing is run before the loop at the end.
  const std::vector<Case> cases = {
      {{"decode", "--model", "210", file("short.txt").string()}, {"576 bytes", "has 577", "this model"}},
      {{"decode", "--model", "210", file("long.txt").string()}, {"more than 577 bytes"}},
      // What is not a file is refused before it is read: none of these may hang or grow.
      {{"decode", "--model", "210", "/dev/zero"}, {"/dev/zero is not a file"}},
      {{"write", "--model", "210", file("fifo").string()}, {"fifo is not a file"}},
      {{"decode", "--model", "210", dir_.string()}, {"is not a file"}},
      {{"encode", "--model", "210", "/dev/zero", "--out", out}, {"/dev/zero is not a file"}},
      {{"decode", "--model", "210", file("huge.txt").string()}, {"more than 577 bytes"}},
      {{"encode", "--model", "210", file("good.json").string(), "--out", file("fifo").string()},
       {"was not saved", "not a regular file"}},
      {{"decode", "--model", "210", file("absent.txt").string()}, {"cannot open", "absent.txt"}},
      {{"encode", "--model", "210", file("broken.json").string(), "--out", out}, {"not valid JSON"}},
      {{"encode", "--model", "210", file("other.json").string(), "--out", out}, {"device ID 211", "check --model"}},
      {{"encode", "--model", "210", file("missing.json").string(), "--out", out}, {"info.psw_usr"}},
      {{"encode", "--model", "210", file("good.json").string(), "--out", (dir_ / "no/such/dir/x.txt").string()},
       {"was not saved", "No such file or directory", "another file name or folder"}},
      // Files that would harm a unit: another model's, all 0xFF, values out of range.
      {{"decode", "--model", "210", file("other-model.txt").string()},
       {"made for DSP 3E USB (211)", "not for DSP 5E USB", "run again with --model 211"}},
      {{"decode", "--model", "210", file("type-9.txt").string()}, {"VHF TYPE (byte", "9 means nothing to this model"}},
      {{"encode", "--model", "212", file("threshold.json").string(), "--out", out}, {"THRES: 300 (allowed: 40 to 80)"}},
      {{"write", "--model", "210", file("ff.txt").string()}, {"was not loaded", "255 means nothing to this model"}},
      {{"encode", "--model", "210", file("out-of-range.json").string(), "--out", out},
       {"UHF ATTEN: 300 (allowed: 0 to 20)", "Filter 1: E60 is not in CCIR 700"}},
  };
  encode(kOtherModel, description(kOtherModel), "other-model.txt");
  // The model and layout bytes are set right so the file passes as one for this model. What is
  // left to refuse is the settings, where 255 has no meaning.
  Bytes allFF(kImageSize, 0xFF);
  const json layout = layoutOf(kAttachedModel);
  allFF.at(layout.at("model").get<std::size_t>()) = kAttachedModel;
  allFF.at(layout.at("cfgver").get<std::size_t>()) = layout.at("index").get<std::uint8_t>();
  writeBytes(file("ff.txt"), allFF);
  json outOfRange = description(kAttachedModel);
  outOfRange["inputs"][1]["att"]["value"] = 300;
  outOfRange["extras"]["plans"]["value"] = 1;
  // Index 9 is E21 in the CCIR table, so 48 is E(21 + 39) = E60. Together with plan 1, CCIR 700,
  // and an attenuation of 300 the file holds two separate errors, and the one run has to report
  // both.
  outOfRange["slots"][0]["inIndex"] = outOfRange["slots"][0]["outIndex"] = 48;
  writeText(file("out-of-range.json"), outOfRange.dump());
  writeText(file("good.json"), description(kAttachedModel).dump());
  Bytes typeNine = good;
  // The rest of the image is valid, so the refusal has to come from this single byte.
  // ReadWarnsOfBytesNoSettingMeans puts the same value into a unit, where it is only a warning.
  typeNine.at(layout.at("inputs").at("type").get<std::size_t>()) = 9;
  writeBytes(file("type-9.txt"), typeNine);
  json threshold = description(212);
  threshold["extras"]["threshold"]["value"] = 300;  // the inputs' own thresholds stay in range
  writeText(file("threshold.json"), threshold.dump());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const CliRun run = runCli(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    for (const std::string& text : c.says) {
      EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    }
    EXPECT_TRUE(run.out.empty());
  }
  // The encode cases that name out.txt share it, so one check after the loop covers them. The pipe
  // must also still be a pipe: a refused save may not replace it with a file.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_fifo(file("fifo")));
}

TEST_F(CliTest, PlansListEveryPlanWithItsChannelTable) {
  const CliRun run = runCli({"--quiet", "plans"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty());
  const json plans = readJsonFile(fs::path(ORV_ASSETS_DIR) / "configs/channel_plans.json").at("plans");
  // A plan's position in the file is the number printed for it, and configurations refer to a plan
  // by that number in extras.plans.value.
  for (std::size_t i = 0; i < plans.size(); ++i) {
    EXPECT_NE(run.out.find("plan " + std::to_string(i) + ": " + plans[i].at("name").get<std::string>()),
              std::string::npos);
  }
  // CCIR: E05 at 177.5 MHz is index 0, E21 at 474 MHz follows the DAB entry.
  EXPECT_NE(run.out.find("  0\tE05\t177.5\n"), std::string::npos);
  EXPECT_NE(run.out.find("  9\tE21\t474\n"), std::string::npos);
}

// ---- USB ----------------------------------------------------------------------

// The tool's log only with --verbose, on standard error; nothing with --quiet.
TEST_F(CliTest, ListMarksTheAttachedModelAndKeepsTheLogOnStandardError) {
  const CliRun run = runWithDevice({"list"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The USB product ID is the model ID in hexadecimal: 0x00d2 is 210 and 0x00d3 is 211.
  EXPECT_NE(run.out.find("DSP 5E USB\t210\t04d8:00d2\tattached\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("DSP 3E USB\t211\t04d8:00d3\tdetached\n"), std::string::npos) << run.out;
  // The escape character begins a terminal colour sequence, so finding one would mean that
  // coloured log lines had slipped into the output a script reads.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "log lines on standard output";
  EXPECT_TRUE(run.err.empty()) << "nothing went wrong, nothing is said: " << run.err;

  const CliRun verbose = runWithDevice({"--verbose", "list"});
  // Neither --verbose nor --quiet may change the listing itself; they decide only what standard
  // error carries.
  EXPECT_EQ(verbose.out, run.out);
  EXPECT_NE(verbose.err.find("OrvUsbInitialize"), std::string::npos);
  EXPECT_EQ(runWithDevice({"-v", "list"}).err.empty(), false);

  const CliRun quiet = runWithDevice({"--quiet", "list"});
  EXPECT_EQ(quiet.out, run.out);
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;

  // A failure is said whatever the log shows, its warnings and errors too.
  const CliRun failing = runCli({"decode", "--model", "210", file("missing.txt").string()});
  EXPECT_EQ(failing.status, 1);
  EXPECT_NE(failing.err.find("orvusb-cli: "), std::string::npos) << failing.err;
}

// list --units gives each attached unit's port; --unit talks to the unit at
// that port only, and a port with no unit of the model is a failure that
// lists where the model's units are.
TEST_F(CliTest, UnitsAreListedByPortAndChosenWithUnit) {
  const CliRun units = runWithDevice({"list", "--units"});
  ASSERT_EQ(units.status, 0) << units.err;
  EXPECT_EQ(units.out, "1-1\tDSP 5E USB\t210\tattached\n");

  // The fixture leaves the memory zeroed, so a real image is loaded first to give the read
  // something that belongs to this model.
  amplifier().setMemory(toMemory(stableImage(kAttachedModel, description(kAttachedModel))));
  const CliRun chosen = runWithDevice({"--quiet", "read", "--model", "210", "--unit", "1-1", "--out", file("one.txt").string()});
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_TRUE(fs::exists(file("one.txt")));
  const CliRun elsewhere = runWithDevice({"read", "--model", "210", "--unit", "1-9", "--out", file("none.txt").string()});
  EXPECT_EQ(elsewhere.status, 1);
  EXPECT_NE(elsewhere.err.find("no DSP 5E USB at port 1-9; attached at: 1-1"), std::string::npos) << elsewhere.err;
  EXPECT_FALSE(fs::exists(file("none.txt")));
  // An option that does not fit the command is a usage error: decode never talks to a unit, and
  // --units belongs to list.
  EXPECT_EQ(runCli({"decode", "--model", "210", "--unit", "1-1", file("one.txt").string()}).status, 2);
  EXPECT_EQ(runCli({"read", "--model", "210", "--units", "--out", file("u.txt").string()}).status, 2);
}

// Two units of one model on a hub: each is listed by its port, --unit
// reaches only the chosen one, and without it nothing is chosen silently.
TEST_F(CliTest, TwoUnitsOfOneModelAreToldApartByPort) {
  const Bytes original = stableImage(kAttachedModel, description(kAttachedModel));
  amplifier().setMemory(toMemory(original));
  // The amplifier outlives this test, so the destructor removes the added unit even when an ASSERT
  // returns early. A unit left behind would make later runs without --unit ambiguous.
  struct SecondUnit {
    explicit SecondUnit(const Bytes& memory) { amplifier().addUnit(toMemory(memory)); }
    ~SecondUnit() { amplifier().removeAddedUnits(); }
  } second(original);
  json configuration = description(kAttachedModel);
  configuration["inputs"][0]["thres"]["value"] = 71;
  const Bytes site = stableImage(kAttachedModel, configuration);
  writeBytes(file("site.txt"), site);

  const CliRun units = runWithDevice({"list", "--units"});
  ASSERT_EQ(units.status, 0) << units.err;
  EXPECT_EQ(units.out, "1-1\tDSP 5E USB\t210\tattached\n1-2\tDSP 5E USB\t210\tattached\n");

  const std::string bothListed = "2 units of DSP 5E USB are attached, at 1-1, 1-2: say which with --unit PORT";
  for (const std::vector<std::string>& unchosen :
       {std::vector<std::string>{"write", "--model", "210", file("site.txt").string()},
        std::vector<std::string>{"read", "--model", "210", "--out", file("read.txt").string()},
        std::vector<std::string>{"diff", "--model", "210", file("site.txt").string()}}) {
    const CliRun refused = runWithDevice(unchosen);
    EXPECT_EQ(refused.status, 2) << unchosen[0];
    EXPECT_NE(refused.err.find(bothListed), std::string::npos) << refused.err;
  }
  // No packet at all went out, so the refusal comes before the first transfer and not after a
  // read. memoryOf(1) is the added unit, at port 1-2.
  EXPECT_EQ(amplifier().traffic().out.size(), 0u);
  EXPECT_EQ(fromMemory(amplifier().memoryOf(1)), original);

  const CliRun written = runWithDevice({"--quiet", "write", "--no-history", "--model", "210", "--unit", "1-2", file("site.txt").string()});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(fromMemory(amplifier().memoryOf(1)), site);
  EXPECT_EQ(fromMemory(amplifier().memory()), original);
  // The record shows the traffic of the unit at 1-1 and not of the added one, so a write to 1-2
  // must leave no write command in it.
  EXPECT_FALSE(sentWriteCommand());

  // diff with one file: what writing it to that unit would change.
  const CliRun toFirst = runWithDevice({"diff", "--model", "210", "--unit", "1-1", file("site.txt").string()});
  EXPECT_EQ(toFirst.status, 1) << toFirst.err;
  EXPECT_NE(toFirst.out.find("THRES"), std::string::npos) << toFirst.out;
  EXPECT_NE(toFirst.out.find(" \u2192 71dBuV"), std::string::npos) << toFirst.out;
  const CliRun toSecond = runWithDevice({"diff", "--model", "210", "--unit", "1-2", file("site.txt").string()});
  EXPECT_EQ(toSecond.status, 0) << toSecond.err;
  EXPECT_EQ(toSecond.out, "");
}

TEST_F(CliTest, ReadSavesTheDeviceMemoryAsTheApplicationsSaveWould) {
  // A device image on a non-default plan, with releases the file must not carry.
  json configuration = description(kAttachedModel);
  configuration["extras"]["plans"]["value"] = 2;
  const Bytes image = stableImage(kAttachedModel, configuration);
  Bytes memory = image;
  const json layout = layoutOf(kAttachedModel);
  memory.at(layout.at("relHW").get<std::size_t>()) = 3;
  memory.at(layout.at("relFW").get<std::size_t>()) = 21;
  // Locked: user password 5, global password 0x0141; neither may reach the file.
  memory.at(layout.at("pswUser")[0].get<std::size_t>()) = 5;
  memory.at(layout.at("pswGlobal")[0].get<std::size_t>()) = 0x41;
  memory.at(layout.at("pswGlobal")[1].get<std::size_t>()) = 0x01;
  amplifier().setMemory(toMemory(memory));
  amplifier().resetRecord();

  const fs::path out = file("read.txt");
  const CliRun run = runWithDevice({"read", "--model", "210", "--password-stdin", "--out", out.string()}, "5\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.empty());
  // The expected image was taken before the releases and passwords were put into the memory.
  // Equality therefore shows both that those fields were cleared and that no other byte changed.
  EXPECT_EQ(readBytes(out), image);  // the memory, releases and passwords zeroed
  // No partial file may remain beside a finished save. The unit itself must keep its passwords and
  // releases, since only the saved copy is cleared.
  EXPECT_FALSE(fs::exists(file("read.txt.part")));
  EXPECT_EQ(fromMemory(amplifier().memory()), memory);
  EXPECT_FALSE(sentWriteCommand());
}

// A unit holding a byte no setting means is read all the same, with a
// warning naming the byte; the file saved holds the model's own value there.
TEST_F(CliTest, ReadWarnsOfBytesNoSettingMeans) {
  const Bytes image = stableImage(kAttachedModel, description(kAttachedModel));
  Bytes odd = image;
  const std::size_t type = layoutOf(kAttachedModel).at("inputs").at("type").get<std::size_t>();
  odd.at(type) = 9;
  amplifier().setMemory(toMemory(odd));
  const CliRun run = runWithDevice({"--quiet", "read", "--model", "210", "--out", file("odd.txt").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The warning comes through although the run is --quiet.
  EXPECT_NE(run.err.find("warning: The unit holds values this model does not know"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("VHF TYPE (byte " + std::to_string(type) + "): 9 means nothing"), std::string::npos)
      << run.err;
  // The saved file equals the image from before the byte was altered, so the unknown 9 has become
  // the value the model's description gives and the file can be loaded again.
  EXPECT_EQ(readBytes(file("odd.txt")), image);
}

TEST_F(CliTest, WriteMovesExactlyTheFileIntoTheDevice) {
  json configuration = description(kAttachedModel);
  configuration["extras"]["plans"]["value"] = 2;  // OIRT holds every default filter
  configuration["inputs"][0]["thres"]["value"] = 71;
  const Bytes image = stableImage(kAttachedModel, configuration);
  writeBytes(file("config.txt"), image);
  // The unit starts with another plan and threshold, so the comparison after the run can only hold
  // if the write really replaced them.
  amplifier().setMemory(toMemory(stableImage(kAttachedModel, description(kAttachedModel))));
  amplifier().resetRecord();

  const CliRun run = runWithDevice({"write", "--model", "210", file("config.txt").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fromMemory(amplifier().memory()), image);

  // Read back, the device gives the same file.
  const CliRun back = runWithDevice({"--quiet", "read", "--model", "210", "--out", file("back.txt").string()});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(readBytes(file("back.txt")), image);
}

// write keeps the unit's history (not with --no-history); history lists it,
// diff names what the write changed.
TEST_F(CliTest, WriteKeepsHistoryThatHistoryListsAndDiffCompares) {
  const std::string data = file("data").string();
  json configuration = description(kAttachedModel);
  configuration["inputs"][0]["thres"]["value"] = 71;
  writeBytes(file("config.txt"), stableImage(kAttachedModel, configuration));
  amplifier().setMemory(toMemory(stableImage(kAttachedModel, description(kAttachedModel))));

  // One write keeps two images, the memory as found and as left. The second write, with
  // --no-history, adds none, so the listing below must show exactly two entries.
  ASSERT_EQ(runWithDevice({"--quiet", "write", "--model", "210", file("config.txt").string()}, {}, data).status, 0);
  ASSERT_EQ(runWithDevice({"--quiet", "write", "--no-history", "--model", "210", file("config.txt").string()}, {}, data).status, 0);
  const CliRun listed = runWithDevice({"history", "--model", "210"}, {}, data);
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The first group takes the kind and the second the path. The path is matched as text without
  // blanks, which holds for the temporary folder these tests use.
  const std::regex line(R"(DSP 5E USB #\d+  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  as (found|left)  (\S+)\n)");
  std::vector<std::string> kinds;
  std::vector<std::string> paths;
  for (std::sregex_iterator it(listed.out.begin(), listed.out.end(), line), end; it != end; ++it) {
    kinds.push_back((*it)[1]);
    paths.push_back((*it)[2]);
  }
  // The newest entry comes first, so the image left by the write stands before the one found. This
  // is an ASSERT because the lines below index both paths.
  ASSERT_EQ(kinds, (std::vector<std::string>{"left", "found"})) << listed.out;
  EXPECT_EQ(paths[0].rfind(data + "/orvusb/units/210", 0), 0u) << paths[0];
  EXPECT_EQ(readBytes(paths[0]), readBytes(file("config.txt")));

  // The older image is given first, so the new threshold of 71 stands to the right of the arrow.
  const CliRun differ = runCli({"diff", "--model", "210", paths[1], paths[0]});
  EXPECT_EQ(differ.status, 1);
  EXPECT_NE(differ.out.find("THRES"), std::string::npos) << differ.out;
  EXPECT_NE(differ.out.find(" \u2192 71dBuV"), std::string::npos) << differ.out;
  const CliRun same = runCli({"diff", "--model", "210", paths[0], file("config.txt").string()});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(runCli({"diff", "--model", "210"}).status, 2);
  EXPECT_EQ(runCli({"diff", "--model", "210", "--unit", "1-1", paths[0], paths[1]}).status, 2);
  EXPECT_EQ(runCli({"history", "--model", "210", "--serial", "x"}).status, 2);
  // A well-formed serial with no history is a failure with status 1. One that is no number, or
  // lies above 65535, the most two bytes can hold, is a usage error with status 2.
  EXPECT_EQ(runWithDevice({"history", "--model", "210", "--serial", "99"}, {}, data).status, 1);
  const CliRun tooLarge = runWithDevice({"history", "--model", "210", "--serial", "70000"}, {}, data);
  EXPECT_EQ(tooLarge.status, 2);
  EXPECT_NE(tooLarge.err.find("a number from 0 to 65535 (not 70000)"), std::string::npos) << tooLarge.err;
}

// A bench of four units: --all-units writes every one side by side; the one
// that does not hold the write fails alone, the others are verified and keep
// who they are; read --all-units saves one file per unit, named by serial.
TEST_F(CliTest, AllUnitsAreWrittenSideBySideAndOneFailureStopsNoOther) {
  const json layout = layoutOf(kAttachedModel);
  const Bytes blank = stableImage(kAttachedModel, description(kAttachedModel));
  const auto unitWithSerial = [&](std::int64_t serial) {
    Bytes image = blank;
    setNumber(image, layout.at("serialNbr"), serial);
    return image;
  };
  amplifier().setMemory(toMemory(unitWithSerial(11)));
  struct MoreUnits {
    explicit MoreUnits(const std::vector<Bytes>& memories) {
      for (const Bytes& memory : memories) amplifier().addUnit(toMemory(memory));
    }
    ~MoreUnits() { amplifier().removeAddedUnits(); }
  } more({unitWithSerial(12), unitWithSerial(13), unitWithSerial(13)});
  json configuration = description(kAttachedModel);
  configuration["inputs"][0]["thres"]["value"] = 71;
  const Bytes site = stableImage(kAttachedModel, configuration);
  writeBytes(file("site.txt"), site);
  const std::string data = file("data").string();

  amplifier().keepOldMemoryOnWrite();  // the unit at 1-1 acknowledges but keeps its memory
  const CliRun written = runWithDevice({"write", "--model", "210", "--all-units", file("site.txt").string()}, {}, data);
  // The fault is lifted straight after the run, so the reads further down meet four units that
  // behave normally.
  amplifier().clearFaults();
  EXPECT_EQ(written.status, 1) << written.err;
  const std::vector<std::string> lines = {
      "1-1\t#11\tThe write to DSP 5E USB was not verified",
      "1-2\t#12\twritten and verified\n",
      "1-3\t#13\twritten and verified\n",
      "1-4\t#13\twritten and verified\n",
  };
  // Each line is searched for by itself, so the test does not depend on the order in which the
  // units are reported.
  for (const std::string& line : lines) EXPECT_NE(written.out.find(line), std::string::npos) << line << "\n" << written.out;
  EXPECT_NE(written.err.find("3 of 4 units of DSP 5E USB written and verified; failed at 1-1"), std::string::npos)
      << written.err;
  EXPECT_EQ(fromMemory(amplifier().memory()), unitWithSerial(11));
  // memoryOf(1) to memoryOf(3) are the units at 1-2 to 1-4. Each must hold the settings of the
  // file but keep its own serial: 12, 13 and 13.
  for (int unit = 1; unit <= 3; ++unit) {
    Bytes expected = site;
    setNumber(expected, layout.at("serialNbr"), unit == 1 ? 12 : 13);
    EXPECT_EQ(fromMemory(amplifier().memoryOf(unit)), expected) << "unit " << unit;
  }
  // Each unit's history holds its own write.
  const CliRun listed = runWithDevice({"history", "--model", "210", "--serial", "13"}, {}, data);
  // Two units share serial 13 and each write keeps two images, so 2 x 2 = 4 lines are listed.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4) << listed.out;

  const fs::path folder = file("bench");
  const CliRun read = runWithDevice({"--quiet", "read", "--model", "210", "--all-units", "--out", folder.string()});
  ASSERT_EQ(read.status, 0) << read.err;
  // A serial that occurs once names the file alone. Both units with serial 13 get their port
  // added, 13-1-3 and 13-1-4, since otherwise one file would overwrite the other.
  for (const char* name : {"11.txt", "12.txt", "13-1-3.txt", "13-1-4.txt"}) EXPECT_TRUE(fs::exists(folder / name)) << name;
  Bytes savedOf12 = site;
  setNumber(savedOf12, layout.at("serialNbr"), 12);
  EXPECT_EQ(readBytes(folder / "12.txt"), savedOf12);  // SAVE keeps the serial

  // --all-units contradicts the choice of a single unit, and diff compares with one unit only, so
  // both are usage errors.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"write", "--model", "210", "--all-units", "--unit", "1-2", file("site.txt").string()},
        std::vector<std::string>{"diff", "--model", "210", "--all-units", file("site.txt").string()}}) {
    EXPECT_EQ(runWithDevice(wrong).status, 2) << wrong[3];
  }
}

// Eight writes at once (--all-units: a thread and a link each), each to a
// unit whose serial was never set, so all keep into one folder: every one
// keeps its two images. (Writers in separate processes: UnitHistoryTest.)
TEST_F(CliTest, EightParallelWritesKeepEveryImage) {
  const Bytes site = stableImage(kAttachedModel, description(kAttachedModel));
  amplifier().setMemory(toMemory(site));
  struct MoreUnits {
    explicit MoreUnits(const Bytes& memory) {
      for (int i = 0; i < 7; ++i) amplifier().addUnit(toMemory(memory));
    }
    ~MoreUnits() { amplifier().removeAddedUnits(); }
  } more(site);
  writeBytes(file("site.txt"), site);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round has a fresh data folder, so the count below starts from nothing: 8 units x 2
    // images = 16 lines. The names of kept files resolve time to the second, so writes that run
    // side by side can want the same name, and none may replace another's image.
    const std::string data = file("data" + std::to_string(round)).string();
    const CliRun run = runWithDevice({"write", "--model", "210", "--all-units", file("site.txt").string()}, {}, data);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 8) << run.out;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    const CliRun listed = runWithDevice({"history", "--model", "210", "--serial", "0"}, {}, data);
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 16) << listed.out;
    EXPECT_EQ(listed.out.find("unreadable"), std::string::npos) << listed.out;
  }
}

// What history cannot use is told apart, and a write that kept nothing says so.
TEST_F(CliTest, HistoryTellsApartWhatItCannotUseAndAWriteSaysWhenItKeptNothing) {
  const std::string data = file("data").string();
  const Bytes site = stableImage(kAttachedModel, description(kAttachedModel));
  writeBytes(file("config.txt"), site);
  amplifier().setMemory(toMemory(site));
  ASSERT_EQ(runWithDevice({"--quiet", "write", "--model", "210", file("config.txt").string()}, {}, data).status, 0);
  // Only one write has been done, so the history holds a single unit's folder and the first
  // directory entry is the right one.
  const fs::path unit = fs::directory_iterator(fs::path(data) / "orvusb" / "units")->path();
  writeBytes(unit / "20261217-100001-found.txt", Bytes{1, 2});
  Bytes other = site;
  // The length is still right, so only the model byte can give the file away as made for another
  // model.
  other.at(layoutOf(kAttachedModel).at("model").get<std::size_t>()) = 34;
  writeBytes(unit / "20261217-100002-found.txt", other);
  writeBytes(unit / "29991231-000000-left.txt", site);
  // The link points to a valid configuration, so it has to be skipped for being a link and not for
  // what it contains.
  fs::create_symlink(file("config.txt"), unit / "20261217-100003-found.txt");

  const CliRun listed = runWithDevice({"history", "--model", "210"}, {}, data);
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("20261217-100001-found.txt  unreadable: 2 bytes, an image has 577"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("20261217-100002-found.txt  unreadable: the file was made for model 34"),
            std::string::npos) << listed.out;
  // Dated in the future: marked, and listed after every other.
  EXPECT_NE(listed.out.find("2999-12-31 00:00:00 (dated in the future)"), std::string::npos) << listed.out;
  // The last match must begin exactly one line's length before the end, so the future entry closes
  // the list. Sorted by date alone, newest first, it would have come out on top.
  EXPECT_EQ(listed.out.rfind("29991231-000000-left.txt\n"), listed.out.size() - std::string("29991231-000000-left.txt\n").size());
  EXPECT_NE(listed.err.find("skipped " + (unit / "20261217-100003-found.txt").string() + ": a symbolic link"),
            std::string::npos) << listed.err;

  // Written back, another model's kept file is refused with what to give instead.
  const CliRun refused = runWithDevice({"write", "--model", "210", (unit / "20261217-100002-found.txt").string()}, {}, data);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Give a configuration file of DSP 5E USB ('orvusb-cli history --model 210'"),
            std::string::npos) << refused.err;

  // A data folder that cannot hold the history: the write is done, and says what it could not keep.
  writeText(file("plain"), "a file where the data folder should be");
  // The data folder's path is an ordinary file, so no folder can be made below it. The
  // configuration has reached the unit by then, so the status stays 0 and the loss of the history
  // is only a warning.
  const CliRun unkept = runWithDevice({"write", "--model", "210", file("config.txt").string()}, {}, file("plain").string());
  EXPECT_EQ(unkept.status, 0) << unkept.err;
  EXPECT_NE(unkept.err.find("warning: The unit's history could not be kept: " + file("plain").string()),
            std::string::npos) << unkept.err;
  const CliRun quiet =
      runWithDevice({"--quiet", "write", "--model", "210", file("config.txt").string()}, {}, file("plain").string());
  EXPECT_EQ(quiet.status, 0);
  // With --quiet this warning is dropped, while the one about unknown values in a unit is still
  // shown.
  EXPECT_EQ(quiet.err, "");
}

// A site file saved from unit A, written to unit B: B keeps its releases,
// serial number, bar code and passwords; overlapping filters are a warning.
TEST_F(CliTest, WriteKeepsTheUnitsIdentityAndWarnsOfOverlappingFilters) {
  const json layout = layoutOf(kAttachedModel);
  Bytes unitB = stableImage(kAttachedModel, description(kAttachedModel));
  // The two single-byte fields are filled as if they were one number: 12 goes to relHW and 20 to
  // relFW.
  setNumber(unitB, json::array({layout.at("relHW"), layout.at("relFW")}), 12 + 20 * 256);
  setNumber(unitB, layout.at("serialNbr"), 1234);
  // Only the global password is set and the user password stays 0. The write below gives no
  // password and must still succeed, so a global password alone does not lock the unit.
  setNumber(unitB, layout.at("pswGlobal"), 321);
  const std::size_t barcode = layout.at("barcode").at("start").get<std::size_t>();
  for (std::size_t i = 0; i < 8; ++i) unitB.at(barcode + i) = static_cast<std::uint8_t>('B');

  json fromA = description(kAttachedModel);
  // Everything that identifies unit A differs from unit B, so any of these values reaching B would
  // show in the byte comparison at the end.
  fromA["info"]["serial"] = 777;
  fromA["info"]["psw_gbl"] = 555;
  fromA["info"]["psw_usr"] = 77;
  fromA["info"]["barcode"] = "AAAAAAAA";
  fromA["slots"][0]["enable"] = fromA["slots"][1]["enable"] = true;
  fromA["slots"][1]["inNum"] = 0;  // the VHF input, as filter 1
  // Filters 1 and 2 now take the same channel from the same input. That draws a warning, but the
  // file is still written.
  fromA["slots"][1]["inIndex"] = fromA["slots"][1]["outIndex"] = fromA["slots"][0]["outIndex"];
  const Bytes siteFile = encode(kAttachedModel, fromA, "site.txt");
  amplifier().setMemory(toMemory(unitB));

  const CliRun run = runWithDevice({"write", "--model", "210", file("site.txt").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: Filters 1 and 2 both use"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("written to DSP 5E USB and verified"), std::string::npos) << run.err;
  const Bytes after = fromMemory(amplifier().memory());
  // Collects the offset of each byte that belongs to the unit and not to its configuration. The
  // loop at the end expects those from unit B and all others from the file, so no byte goes
  // unchecked.
  std::set<std::size_t> identity{layout.at("relHW").get<std::size_t>(), layout.at("relFW").get<std::size_t>()};
  for (const char* key : {"serialNbr", "pswGlobal", "pswUser"}) {
    for (const json& offset : layout.at(key)) identity.insert(offset.get<std::size_t>());
  }
  for (std::size_t i = 0; i < layout.at("barcode").at("nbytes").get<std::size_t>(); ++i) identity.insert(barcode + i);
  for (std::size_t i = 0; i < kImageSize; ++i) {
    EXPECT_EQ(after[i], identity.count(i) ? unitB[i] : siteFile[i]) << "byte " << i;
  }
}

TEST_F(CliTest, LockedDeviceOpensWithTheUserOrGlobalPasswordOnly) {
  constexpr int kUser = 731;
  constexpr int kGlobal = 642;
  const json layout = layoutOf(kAttachedModel);
  Bytes locked = stableImage(kAttachedModel, description(kAttachedModel));
  setNumber(locked, layout.at("pswUser"), kUser);
  setNumber(locked, layout.at("pswGlobal"), kGlobal);

  json configuration = description(kAttachedModel);
  configuration["inputs"][1]["att"]["value"] = 7;
  const Bytes wanted = stableImage(kAttachedModel, configuration);
  writeBytes(file("config.txt"), wanted);
  const std::vector<std::string> write = {"write", "--model", "210", "--password-stdin", file("config.txt").string()};

  struct Refusal {
    std::vector<std::string> args;
    std::string input;
    std::string says;
  };
  const std::string notANumber = "is not a number from 0 to 999; nothing was written";
  // Status 1 with the memory untouched is expected in each case. Input that is not a plain number
  // from 0 to 999 gets a message of its own, apart from a wrong password, and the last two entries
  // cover a write without --password-stdin and a read.
  const std::vector<Refusal> refusals = {
      {write, "730\n", "Wrong password"},
      {write, "", "no password was given on the first line of standard input; nothing was written"},
      {write, " \n731\n", "no password was given"},  // the first line is blank
      {write, "0\n", "Wrong password"},        // 0 is "no lock", never a key
      {write, "732\n", "Wrong password"},      // a near miss
      {write, "7310\n", notANumber},           // above 999
      {write, "73 1\n", notANumber},           // not one number
      {write, "+731\n", notANumber},
      {write, "0x2db\n", notANumber},
      {write, std::string(100000, '0') + "731\n", notANumber},  // no password is that long: not read to its end
      {{"write", "--model", "210", file("config.txt").string()}, "731\n", "--password-stdin"},  // not a terminal
      {{"read", "--model", "210", "--password-stdin", "--out", file("read.txt").string()}, "1\n", "Wrong password"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.args.front() + " with '" + refusal.input + "'");
    // The locked image is loaded again for each case, so a write let through by mistake in one
    // cannot affect the next.
    amplifier().setMemory(toMemory(locked));
    amplifier().resetRecord();
    const CliRun run = runWithDevice(refusal.args, refusal.input);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(refusal.says), std::string::npos) << run.err;
    EXPECT_EQ(fromMemory(amplifier().memory()), locked);
    EXPECT_FALSE(sentWriteCommand());
    EXPECT_FALSE(fs::exists(file("read.txt")));
  }

  // One rule: blanks around the number, leading zeros, a Windows line end.
  for (const std::string typed : {" 731\n", "0731\r\n", "642 \n", "\t0642\n"}) {
    SCOPED_TRACE("typed '" + typed + "'");
    // The previous round's write changed the settings, so the original locked image is restored to
    // make each way of typing prove itself.
    amplifier().setMemory(toMemory(locked));
    const CliRun run = runWithDevice(write, typed);
    EXPECT_EQ(run.status, 0) << run.err;
    // The file's settings, the unit's own passwords: it stays locked.
    Bytes stillLocked = wanted;
    // The wanted image holds no passwords. Both are put back into the expected bytes because a
    // write leaves the unit's own in place.
    setNumber(stillLocked, layout.at("pswUser"), kUser);
    setNumber(stillLocked, layout.at("pswGlobal"), kGlobal);
    EXPECT_EQ(fromMemory(amplifier().memory()), stillLocked);
    // Neither password shows in the log.
    EXPECT_FALSE(std::regex_search(run.err, std::regex("\\b(731|642)\\b"))) << run.err;
  }
}

TEST_F(CliTest, DeviceFailuresExitWithOneAndLeaveTheDeviceAndFilesAlone) {
  const Bytes memory = stableImage(kAttachedModel, description(kAttachedModel));
  json configuration = description(kAttachedModel);
  configuration["inputs"][0]["thres"]["value"] = 55;
  const Bytes other = stableImage(kAttachedModel, configuration);
  writeBytes(file("config.txt"), other);
  writeBytes(file("short.txt"), Bytes(other.begin(), other.begin() + 500));
  const std::string config = file("config.txt").string();
  const std::string previous = "previous content";

  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string says;
    bool shortPackets = false;
  };
  const std::string out = file("out.txt").string();
  const std::vector<Case> cases = {
      {"file of the wrong length", {"write", "--model", "210", file("short.txt").string()}, "has 500 bytes"},
      {"model not attached", {"read", "--model", std::to_string(kOtherModel), "--out", out}, "not attached"},
      {"short read", {"read", "--model", "210", "--out", out}, "sent a short packet", true},
      {"short pre-read of a write",
       {"write", "--model", "210", config},
       "before anything was written: the unit was not changed. Check the cable, unplug the unit and plug it in "
       "again, then run the same command again.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output file exists beforehand with known text, so a failed read that truncated or
    // replaced it would be noticed.
    writeText(out, previous);
    amplifier().setMemory(toMemory(memory));
    // Packets of 32 bytes instead of 64 make the exchange fail. A write reads the unit first, so
    // it fails there, before a write command is sent. The limit is lifted right after the run,
    // ahead of the checks.
    amplifier().setShortPackets(c.shortPackets ? 32 : 0);
    amplifier().resetRecord();
    const CliRun run = runWithDevice(c.args);
    amplifier().setShortPackets(0);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(fromMemory(amplifier().memory()), memory);
    EXPECT_FALSE(sentWriteCommand());
    std::ifstream kept(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), previous) << "the output file changed";
  }

  // The unit stops answering at the write's first transfer: nothing was sent, the same write is what to do.
  amplifier().failAt(1, EmulatedAmplifier::Fault::stall);
  amplifier().resetRecord();
  const CliRun stalled = runWithDevice({"write", "--model", "210", config});
  amplifier().clearFaults();
  EXPECT_EQ(stalled.status, 1) << stalled.err;
  EXPECT_NE(stalled.err.find("stopped answering before anything was written: the unit was not changed"),
            std::string::npos) << stalled.err;
  EXPECT_NE(stalled.err.find("then run the same command again."), std::string::npos) << stalled.err;
  EXPECT_FALSE(sentWriteCommand());

  // A model the catalogue lacks is a usage error, as a model ID that is no number is.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"write", "--model", "999", config},
                                               std::vector<std::string>{"decode", "--model", "0", config}}) {
    const CliRun unknown = runWithDevice(args);
    EXPECT_EQ(unknown.status, 2) << unknown.err;
    EXPECT_NE(unknown.err.find("unknown model ID " + args[2]), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("210 (DSP 5E USB)"), std::string::npos) << unknown.err;  // which there are
  }
}

TEST_F(CliTest, AnUnconfirmedWriteIsAFailure) {
  writeBytes(file("config.txt"), stableImage(kAttachedModel, description(kAttachedModel)));
  // The write's final acknowledgement (its 23rd transfer) stalls.
  amplifier().failAt(23, EmulatedAmplifier::Fault::stall);
  amplifier().resetRecord();
  const CliRun run = runWithDevice({"write", "--model", "210", file("config.txt").string()});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("did not confirm the write: it may hold the old or the new configuration. Before going on, "
                         "run 'orvusb-cli read --model 210 --out FILE' to see which."),
            std::string::npos)
      << run.err;
  // Confirms that the failure came after the write had begun, unlike the stall at the first
  // transfer in the test before.
  EXPECT_TRUE(sentWriteCommand());
}

}  // namespace

// The NFC link of the device operations through the real PC/SC service and
// the virtual amplifier tag left on the reader, and orvusb-cli over NFC: a
// device that answers late is read and written, a file of another unit keeps
// the unit's identity, a tag that stalls ends the operation within its bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "manual_scheduler.h"
#include "models/orv_device_dsp.h"
#include "nfc_pcsc/pcsc_nfc_tag_service.h"
#include "utils/link_worker.h"
#include "operations/device_operations.h"
#include "operations/nfc_unit_link.h"
#include "unit_model_of.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "virtual_amplifier_tag.h"
#include "virtual_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr int kDeviceId = 101;  // DSP 5E NFC, direct

// A unit who is someone: releases 12 and 20, serial `serial`, global password 321.
Bytes unitImage(const UnitModel& unit, std::int64_t serial, std::int64_t attenuation = 0) {
  OrvDeviceDsp model = *unit.description;
  model.info.hw = 12;
  model.info.fw = 20;
  model.info.serial = serial;
  model.info.psw_gbl = 321;
  model.inputs[1].att.value = attenuation;
  return model.fromDeviceToBuffer(unit.layout, unit.plans->getPlan(0));
}

OrvDeviceDsp decoded(const UnitModel& unit, const Bytes& image) {
  OrvDeviceDsp model = *unit.description;
  model.fromBufferToDevice(image, unit.layout, unit.plans->getPlan(0));
  return model;
}

// The device operations' link to the unit on the tests' first reader, its
// answer waits shortened.
struct ReaderLink {
  explicit ReaderLink(const UnitModel& unit, LinkProgress progress = {})
      : link(*channel, shortened(nfcTargetOf(*unit.description, unit.layout, 1)), stop, std::move(progress), 5s) {}
  static NfcTarget shortened(NfcTarget target) {
    target.timing = {200ms, 50ms, 3000ms};
    return target;
  }

  ManualScheduler scheduler;
  LinkWorker worker;
  PcscNfcTagService service{scheduler, worker};
  const std::unique_ptr<NfcTagChannel> channel = service.openChannel(virtual_reader::readerName(0));
  const std::atomic<bool> stop{false};
  NfcUnitLink link;
};

class PcscNfcLink : public ::testing::Test {
 protected:
  void SetUp() override {
    setLogSink([](const std::string&) {});
    tag.withPeer([this](ScriptedNfcPeer& peer) {
      peer.setImage(unitImage(unit, 1234));
      peer.answerAfterReads(4);  // the device answers after the tag was read four more times
    });
    ASSERT_TRUE(tag.present());
  }
  void TearDown() override {
    tag.remove();
    virtual_reader::waitUntilEmpty();
    setLogSink({});
  }
  Bytes unitHolds() {
    Bytes image;
    tag.withPeer([&](ScriptedNfcPeer& peer) { image = peer.image(); });
    return image;
  }

  UnitModel unit = unitModelOf(kDeviceId);
  VirtualAmplifierTag tag{kDeviceId, static_cast<int>(unit.layout.end)};
};

TEST_F(PcscNfcLink, ALateDeviceIsReadWrittenAndLockedThroughTheReader) {
  ReaderLink reader(unit);
  NfcUnitLink& link = reader.link;

  OrvDeviceDsp fromA = decoded(unit, unitImage(unit, 777, 9));
  WriteOperation write(unit, fromA);
  ASSERT_TRUE(write.prepare().ok());
  ASSERT_TRUE(write.readUnit(link).ok());
  const OperationOutcome written = write.finish(link, std::nullopt);
  ASSERT_TRUE(written.ok()) << written.detail;
  const OrvDeviceDsp after = decoded(unit, unitHolds());
  EXPECT_EQ(after.info.serial, 1234);
  EXPECT_EQ(after.inputs[1].att.value, 9);

  PasswordOperation psw(unit);
  ASSERT_TRUE(psw.readUnit(link).ok());
  const OperationOutcome locked = psw.finish(link, std::nullopt, 42);
  ASSERT_TRUE(locked.ok()) << locked.detail;
  EXPECT_EQ(decoded(unit, unitHolds()).info.psw_usr, 42);
}

// ---- a tag that stops answering at any command ------------------------------------------

// A WRITE's exchange begins with the READ's own (tag found, frame read), then
// the write, the device's answer and the read-back. The tag stops answering at
// each of its commands in turn, first to last, directly and through the
// bridge: every one ends within the command bound, and says what the unit may
// hold: nothing was sent before the first write command went out; after it
// the unit may hold either; once the write was answered, it is not verified.
struct StallLink {
  const char* name;
  int deviceId;
  int answerAfterReads;
};

class NfcStalls : public ::testing::TestWithParam<StallLink> {
 protected:
  void SetUp() override { setLogSink([](const std::string&) {}); }
  void TearDown() override { setLogSink({}); }

  struct Run {
    OperationResult result;
    std::chrono::milliseconds took;
    std::size_t confirmedAt = 0;  // commands heard when the write was answered
    std::vector<std::uint8_t> instructions;
  };

  // A WRITE of a unit whose tag stops answering at command `stallAt` (none: never).
  Run write(std::optional<std::size_t> stallAt) {
    VirtualAmplifierTag tag{GetParam().deviceId, static_cast<int>(unit.layout.end)};
    tag.withPeer([this](ScriptedNfcPeer& peer) {
      if (unit.description->type == OrvDeviceType::DSPBRDG) {
        peer.actAsBridge();
        peer.setAttachedDevice(GetParam().deviceId);
      }
      peer.setImage(unitImage(unit, 1234));
      peer.answerAfterReads(GetParam().answerAfterReads);
    });
    if (stallAt) tag.stallAtCommand(*stallAt);
    EXPECT_TRUE(tag.present());
    Run run{};
    {
      ReaderLink reader(unit, [&](LinkPhase phase, std::size_t done, std::size_t total) {
        if (phase == LinkPhase::writing && done == total) run.confirmedAt = tag.commandsHeard();
      });
      NfcUnitLink& link = reader.link;
      WriteOperation operation(unit, decoded(unit, unitImage(unit, 777, 9)));
      EXPECT_TRUE(operation.prepare().ok());
      const auto started = std::chrono::steady_clock::now();
      OperationOutcome outcome = operation.readUnit(link);
      if (outcome.ok()) outcome = operation.finish(link, std::nullopt);
      run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      run.result = outcome.result;
      run.instructions = tag.instructionsHeard();
    }
    tag.remove();
    virtual_reader::waitUntilEmpty();
    return run;
  }

  UnitModel unit = unitModelOf(GetParam().deviceId);
};

TEST_P(NfcStalls, EveryCommandOfAWriteEndsWithinItsBound) {
  const Run clean = write(std::nullopt);
  ASSERT_EQ(clean.result, OperationResult::done);
  ASSERT_GT(clean.confirmedAt, 0u);
  std::chrono::milliseconds longest{0};
  for (std::size_t stallAt = 1; stallAt <= clean.instructions.size(); ++stallAt) {
    SCOPED_TRACE("the tag stops answering at command " + std::to_string(stallAt) + " of " +
                 std::to_string(clean.instructions.size()));
    const bool writeWent = std::find(clean.instructions.begin(), clean.instructions.begin() + stallAt, 0xD6) !=
                           clean.instructions.begin() + stallAt;
    const OperationResult expected = stallAt > clean.confirmedAt ? OperationResult::notVerified
                                     : writeWent                 ? OperationResult::notConfirmed
                                                                 : OperationResult::tagLost;
    const Run stalled = write(stallAt);
    EXPECT_EQ(stalled.result, expected);
    // The command bound (2 s) and what runs before the stall, with room for a
    // loaded machine: far short of the 20 s a wait for the tag would take.
    EXPECT_LT(stalled.took, clean.took + 7000ms);
    longest = std::max(longest, stalled.took);
  }
  std::cout << GetParam().name << ": " << clean.instructions.size() << " commands, clean write " << clean.took.count()
            << " ms, longest stalled write " << longest.count() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Links, NfcStalls,
                         ::testing::Values(StallLink{"Direct", kDeviceId, 2}, StallLink{"Bridge", 120, 0}),
                         [](const ::testing::TestParamInfo<StallLink>& info) { return std::string(info.param.name); });

// ---- orvusb-cli --link nfc ---------------------------------------------------------

class CliOverNfc : public PcscNfcLink {
 protected:
  fs::path dir = fs::temp_directory_path() / ("cli_nfc_" + std::to_string(::getpid()));
  void SetUp() override {
    PcscNfcLink::SetUp();
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    PcscNfcLink::TearDown();
  }
};

TEST_F(CliOverNfc, ListsTheReaderAndTheDeviceOnIt) {
  const CliRun run = runCli({"--quiet", "list", "--link", "nfc"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(virtual_reader::readerName(0) + "\t101\tDSP 5E NFC\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(virtual_reader::readerName(1) + "\tno tag\n"), std::string::npos) << run.out;
}

// A file read from one unit and written to another: the second keeps who it is.
TEST_F(CliOverNfc, ReadsAndWritesAndTheUnitKeepsItsIdentity) {
  const std::string file = (dir / "roof.txt").string();
  tag.withPeer([this](ScriptedNfcPeer& peer) { peer.setImage(unitImage(unit, 1111, 6)); });
  const CliRun read = runCli({"--quiet", "read", "--link", "nfc", "--model", "101", "--out", file});
  ASSERT_EQ(read.status, 0) << read.err;

  tag.withPeer([this](ScriptedNfcPeer& peer) { peer.setImage(unitImage(unit, 2222, 0)); });
  const CliRun write = runCli({"--quiet", "write", "--link", "nfc", "--reader", virtual_reader::readerName(0),
                               "--model", "101", file});
  ASSERT_EQ(write.status, 0) << write.err;
  const OrvDeviceDsp after = decoded(unit, unitHolds());
  EXPECT_EQ(after.info.serial, 2222);
  EXPECT_EQ(after.inputs[1].att.value, 6);
}

// A unit of the model on each of two readers: nothing is read, compared or
// written without --reader, and the refusal names the readers and serials.
TEST_F(CliOverNfc, TwoReadersWithAUnitEachAreToldApartByReader) {
  VirtualAmplifierTag second{kDeviceId, static_cast<int>(unit.layout.end)};
  second.withPeer([this](ScriptedNfcPeer& peer) { peer.setImage(unitImage(unit, 2222, 3)); });
  ASSERT_TRUE(second.present(virtual_reader::readerPort() + 1));
  const std::string file = (dir / "site.txt").string();
  const CliRun saved = runCli({"--quiet", "read", "--link", "nfc", "--reader", virtual_reader::readerName(1),
                               "--model", "101", "--out", file});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const Bytes firstBefore = unitHolds();
  Bytes secondBefore;
  second.withPeer([&](ScriptedNfcPeer& peer) { secondBefore = peer.image(); });

  const std::vector<std::vector<std::string>> unchosen{
      {"read", "--link", "nfc", "--model", "101", "--out", (dir / "other.txt").string()},
      {"diff", "--link", "nfc", "--model", "101", file},
      {"write", "--link", "nfc", "--model", "101", file}};
  for (const std::vector<std::string>& command : unchosen) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> args{"--quiet"};
    args.insert(args.end(), command.begin(), command.end());
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(virtual_reader::readerName(0) + " (serial 1234), " + virtual_reader::readerName(1) +
                           " (serial 2222)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--reader"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "other.txt"));
  EXPECT_EQ(unitHolds(), firstBefore);

  // Chosen: the first reader's unit takes the file, the second is left as it was.
  const CliRun write = runCli({"--quiet", "write", "--link", "nfc", "--reader", virtual_reader::readerName(0),
                               "--model", "101", file});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(decoded(unit, unitHolds()).inputs[1].att.value, 3);
  EXPECT_EQ(decoded(unit, unitHolds()).info.serial, 1234);
  second.withPeer([&](ScriptedNfcPeer& peer) { EXPECT_EQ(peer.image(), secondBefore); });
  second.remove();
  virtual_reader::waitUntilEmpty(virtual_reader::readerName(1));
}

// The first command (the tag's UID, when it is found), the first read of the
// tag, the first read of the frame: each ends the command within its bound.
TEST_F(CliOverNfc, AStalledTagExitsWithAFailureWithinTheBound) {
  for (const std::size_t stallAt : {1u, 2u, 3u}) {
    SCOPED_TRACE("stall at command " + std::to_string(stallAt));
    tag.remove();
    virtual_reader::waitUntilEmpty();
    tag.stallAtCommand(stallAt);
    ASSERT_TRUE(tag.present());
    const auto started = std::chrono::steady_clock::now();
    const CliRun run =
        runCli({"--quiet", "read", "--link", "nfc", "--model", "101", "--out", (dir / "x.txt").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    // The 2 s bound and the command's start, with room for a loaded machine:
    // far short of the 20 s a wait for the tag would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
    EXPECT_NE(run.err.find("stopped answering"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was sent"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
  }
}

}  // namespace

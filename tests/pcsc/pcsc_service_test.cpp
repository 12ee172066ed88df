// The PC/SC NFC service against pcscd's virtual reader and the virtual
// amplifier tag (pcscd started by the "pcscd" test fixture).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "manual_scheduler.h"
#include "nfc_pcsc/pcsc_nfc_tag_service.h"
#include "utils/link_worker.h"
#include "utils/debug_console.h"
#include "virtual_amplifier_tag.h"
#include "virtual_reader.h"

namespace {

using namespace std::chrono_literals;

constexpr int kDeviceId = 103;
constexpr int kEnd = 199;  // a configuration frame of 16 + 200 + 2 bytes

struct Fixture {
  ~Fixture() {
    tag.remove();
    virtual_reader::waitUntilEmpty();
  }

  ManualScheduler scheduler;
  LinkWorker worker;
  PcscNfcTagService service{scheduler, worker};
  VirtualAmplifierTag tag{kDeviceId, kEnd};
  std::optional<NfcTag> found;
  std::optional<std::string> error;

  // A session that keeps the tag it finds.
  void startSession() {
    service.startSession([this](const NfcTag& t) { found = t; }, "Hold the tag", [this](const std::string& e) { error = e; });
  }
  bool presentAndFind() {
    startSession();
    if (!tag.present()) return false;
    return virtual_reader::pumpUntil(scheduler, [this] { return found.has_value(); });
  }
  NfcBytes frame() {
    NfcBytes bytes;
    tag.withPeer([&](ScriptedNfcPeer& peer) { bytes = peer.configFrame(); });
    return bytes;
  }
};

TEST(PcscService, TheVirtualReadersMakeNfcAvailable) {
  ManualScheduler scheduler;
  LinkWorker worker;
  PcscNfcTagService service(scheduler, worker);
  EXPECT_TRUE(service.daemonAnsweredAtStart());
  EXPECT_TRUE(service.isAvailable());
  const std::vector<std::string> readers = service.readers();
  ASSERT_FALSE(readers.empty());
  EXPECT_EQ(readers.front().rfind("Virtual PCD", 0), 0u) << readers.front();
}

TEST(PcscService, WithoutTheDaemonNothingIsAvailableAndNoSessionStarts) {
  ::setenv("PCSCLITE_CSOCK_NAME", "/nonexistent/pcscd.comm", 1);
  ManualScheduler scheduler;
  LinkWorker worker;
  PcscNfcTagService service(scheduler, worker);
  EXPECT_FALSE(service.daemonAnsweredAtStart());
  EXPECT_FALSE(service.isAvailable());
  EXPECT_THROW(service.startSession([](const NfcTag&) {}, "", {}), NfcSessionError);
  EXPECT_TRUE(service.readRaw(16).empty());
  EXPECT_FALSE(service.writeRaw(NfcBytes(16, 1)));
}

// A daemon that starts after the service is found: here the client's socket
// path leads nowhere until a link to the running daemon's socket appears there.
TEST(PcscService, ADaemonThatStartsLaterIsFound) {
  const char* tests = std::getenv("PCSCLITE_CSOCK_NAME");
  const std::string daemon = tests ? tests : "/run/pcscd/pcscd.comm";
  const std::string socket = "/tmp/orv-late-pcscd-" + std::to_string(::getpid()) + ".comm";
  ::unlink(socket.c_str());
  ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
  ManualScheduler scheduler;
  LinkWorker worker;
  PcscNfcTagService service(scheduler, worker);
  int changes = 0;
  const auto watch = service.watchAvailability([&] { ++changes; });
  EXPECT_FALSE(service.daemonAnsweredAtStart());
  EXPECT_FALSE(service.isAvailable());

  ASSERT_EQ(::symlink(daemon.c_str(), socket.c_str()), 0);
  EXPECT_TRUE(virtual_reader::pumpUntil(scheduler, [&] { return service.isAvailable() && changes == 1; }))
      << "the daemon was not found";
  ::unlink(socket.c_str());
  ::setenv("PCSCLITE_CSOCK_NAME", daemon.c_str(), 1);
}

TEST(PcscService, ASessionFindsTheTagOfEitherStandard) {
  for (const auto& [code, name] : {std::pair{VirtualAmplifierTag::kIso15693, "ISO 15693"},
                                    std::pair{VirtualAmplifierTag::kIso14443A, "ISO 14443-A"}}) {
    Fixture f;
    f.tag.setStandard(code);
    ASSERT_TRUE(f.presentAndFind()) << name;
    EXPECT_NE(f.found->description.find(name), std::string::npos) << f.found->description;
    EXPECT_NE(f.found->description.find("UID E0 04 01 50 12 34 56 78"), std::string::npos) << f.found->description;
    EXPECT_FALSE(f.found->firstNdefRecordValue) << "an amplifier's tag holds frames, not NDEF";
    // The frame the device placed is read from block 0.
    EXPECT_EQ(f.service.readRaw(f.frame().size()), f.frame());
  }
}

TEST(PcscService, ATagTheReaderCouldNotPowerIsFoundOncePutOnAgain) {
  // One power-up fails, whether the daemon's or the one a connection asks for.
  Fixture f;
  f.tag.muteAtPowerUp(1);
  ASSERT_TRUE(f.presentAndFind());
  EXPECT_EQ(f.service.readRaw(f.frame().size()), f.frame());
}

TEST(PcscService, AStoppedSessionDeliversNothing) {
  Fixture f;
  f.startSession();
  std::this_thread::sleep_for(50ms);
  const auto before = std::chrono::steady_clock::now();
  f.service.stopSession("", false);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "stopping waits for the reader";
  ASSERT_TRUE(f.tag.present());
  std::this_thread::sleep_for(300ms);
  f.scheduler.runDue();
  EXPECT_FALSE(f.found);
  EXPECT_FALSE(f.error);
  EXPECT_TRUE(f.service.readRaw(16).empty()) << "no tag is held";
}

// A tag that stops answering at its first commands ends the session with an
// error within the command bound (the wait does not go on with the tag's
// connection held), and stopping a session meanwhile returns at once.
TEST(PcscService, ATagSilentAtDiscoveryEndsTheSessionAndStoppingNeverWaits) {
  for (const std::size_t stallAt : {1u, 2u}) {
    SCOPED_TRACE("stall at command " + std::to_string(stallAt));
    Fixture f;
    f.tag.stallAtCommand(stallAt);
    f.startSession();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.tag.present());
    ASSERT_TRUE(virtual_reader::pumpUntil(f.scheduler, [&] { return f.error.has_value(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_NE(f.error->find("stopped answering"), std::string::npos) << *f.error;
    EXPECT_FALSE(f.found);

    // Stopped while a command waits on the silent tag: the caller is not held.
    f.startSession();
    std::this_thread::sleep_for(300ms);
    const auto stopping = std::chrono::steady_clock::now();
    f.service.stopSession("", false);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 200ms);
  }
}

TEST(PcscService, ReadsAndWritesOfSeveralSizesInTheChunksTheReaderTakes) {
  for (const std::size_t chunk : {std::size_t{240}, std::size_t{16}}) {
    Fixture f;
    f.tag.setLargestChunk(chunk);
    ASSERT_TRUE(f.presentAndFind());
    const NfcBytes frame = f.frame();
    for (const std::size_t size : {std::size_t{1}, std::size_t{18}, std::size_t{64}, frame.size()}) {
      EXPECT_EQ(f.service.readRaw(size), NfcBytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size)))
          << size << " bytes, chunks of " << chunk;
    }
    for (const std::size_t size : {std::size_t{4}, std::size_t{18}, std::size_t{300}}) {
      NfcBytes bytes(size);
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + size);
      ASSERT_TRUE(f.service.writeRaw(bytes)) << size;
      const NfcBytes written = f.tag.written();
      ASSERT_GE(written.size(), size);
      EXPECT_EQ(NfcBytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(size)), bytes) << size;
      EXPECT_EQ(written.size() % 4, 0u) << "whole blocks";
      // The peer takes the frame with the next read; the next write starts afresh.
      f.service.readRaw(1);
    }
  }
}

TEST(PcscService, EachFailureFailsTheOperationWithItsCause) {
  struct Case {
    const char* name;
    std::function<void(VirtualAmplifierTag&)> fault;
    bool write;
    const char* cause;
  };
  // Commands from the presentation: 1 the UID, 2 the NDEF probe, then ours.
  const std::vector<Case> cases = {
      {"error status on a read", [](VirtualAmplifierTag& t) { t.failCommand(3, 0x6581); }, false, "the tag answered 65 81"},
      {"error status on a write", [](VirtualAmplifierTag& t) { t.failCommand(4, 0x6A82); }, true, "the tag answered 6A 82"},
      {"tag gone mid-read", [](VirtualAmplifierTag& t) { t.vanishAtCommand(4); }, false, "READ BINARY at block"},
      {"tag gone at the last block written", [](VirtualAmplifierTag& t) { t.vanishAtCommand(5); }, true,
       "UPDATE BINARY at block"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.tag.setLargestChunk(64);
    c.fault(f.tag);
    CapturedLog log;
    ASSERT_TRUE(f.presentAndFind()) << c.name;
    if (c.write) {
      EXPECT_FALSE(f.service.writeRaw(NfcBytes(128, 0x11))) << c.name;
    } else {
      EXPECT_TRUE(f.service.readRaw(200).empty()) << c.name;
    }
    EXPECT_TRUE(log.any(c.cause)) << c.name;
  }
}

}  // namespace

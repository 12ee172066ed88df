// The factory screens' NFC exchanges against the scripted peer: one frame per
// session, the device's answer awaited, the tag let go afterwards, the
// upgrade's steps with their pauses.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "manual_scheduler.h"
#include "nfc_management/nfc_answer_timing.h"
#include "screen/collaudo/collaudo_frames.h"
#include "screen/collaudo/collaudo_nfc_link.h"
#include "screen/collaudo/factory_settings.h"
#include "screen/collaudo/general_value.h"
#include "scripted_nfc_peer.h"
#include "utils/debug_console.h"

namespace {

// The link is built on the peer and the scheduler, so both are declared before it: they are
// constructed earlier and destroyed later.
struct CollaudoLinkTest : ::testing::Test {
  ManualScheduler scheduler;
  ScriptedNfcPeer peer{252, 63};
  CollaudoNfcLink link{peer, scheduler};
  std::vector<FactoryAnswer> outcomes;
  // The callback appends to the list instead of overwriting one value, so a second call for the
  // same exchange would show as an extra entry. It captures the fixture and must not outlive it.
  CollaudoNfcLink::Done record() {
    return [this](FactoryAnswer answer) { outcomes.push_back(answer); };
  }
};

}  // namespace

TEST_F(CollaudoLinkTest, OneFramePerSessionThenTheTagIsLetGo) {
  // Starting an exchange only opens the session. The frame goes out once present() puts a tag in
  // the field.
  link.exchange([] { return collaudoFrame(); }, record());
  EXPECT_TRUE(peer.sessionOpen());
  EXPECT_TRUE(peer.writes().empty()) << "nothing is sent before a tag is in the field";
  ASSERT_TRUE(peer.present());
  ASSERT_EQ(peer.writes().size(), 1u);
  EXPECT_EQ(peer.writes()[0], collaudoFrame());
  EXPECT_EQ(peer.readCounts(), std::vector<std::size_t>{16});
  EXPECT_EQ(peer.stops(), (std::vector<ScriptedNfcPeer::Stop>{{"OK", false}}));
  EXPECT_FALSE(peer.tagHeld());
  EXPECT_EQ(outcomes, std::vector<FactoryAnswer>{FactoryAnswer::done});
}

TEST_F(CollaudoLinkTest, RefusedWriteAndPlatformErrorAreFailures) {
  peer.refuseWrites();
  link.exchange([] { return collaudoFrame(); }, record());
  ASSERT_TRUE(peer.present());
  EXPECT_TRUE(peer.readCounts().empty()) << "no answer is read after a refused frame";
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"SOMETHING GONE WRONG", true}));
  // The same link takes a new exchange once the first has ended. This time the session breaks
  // before a tag is seen, and that is reported as notTaken, just like a refused write.
  link.exchange([] { return collaudoFrame(); }, record());
  ASSERT_TRUE(peer.raisePlatformError());
  EXPECT_EQ(outcomes, (std::vector<FactoryAnswer>{FactoryAnswer::notTaken, FactoryAnswer::notTaken}));
}

// On a tag left on the reader the device's answer is awaited; only its "done"
// is done: a late one is, a refusal or silence is not.
TEST_F(CollaudoLinkTest, TheDevicesAnswerDecides) {
  // An empty direction leaves the peer's own setting in place, and -1 reads means that no answer
  // ever comes.
  struct Case {
    const char* what;
    int answerAfterReads;
    std::optional<int> direction;
    FactoryAnswer expected;
  };
  const Case cases[] = {
      {"answers late", 6, std::nullopt, FactoryAnswer::done},
      {"refuses", 2, 0xBB, FactoryAnswer::refused},
      {"never answers", -1, std::nullopt, FactoryAnswer::silent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new peer and link for each case keep one script from affecting the next. Only the
    // scheduler is shared, and its time simply runs on.
    ScriptedNfcPeer device{252, 63};
    CollaudoNfcLink station{device, scheduler};
    device.answerAfterReads(c.answerAfterReads);
    if (c.direction) device.setAnswerDirection(*c.direction);
    std::optional<FactoryAnswer> answer;
    station.exchange([] { return collaudoFrame(); }, [&](FactoryAnswer a) { answer = a; });
    ASSERT_TRUE(device.present());
    // One poll beyond the full wait, so that the silent case has certainly run out of time as
    // well.
    scheduler.advance(nfc_timing::kAnswerWait + nfc_timing::kAnswerPoll);
    // The optional stays empty if the callback is never called, so a missing call fails here and
    // cannot pass for one of the answers.
    EXPECT_EQ(answer, c.expected);
    EXPECT_FALSE(device.tagHeld());
  }
}

// Every factory command, the upgrade's two steps included: a device that
// never answers is silent, one that answers late is done. The tag taking the
// frame is never enough.
TEST_F(CollaudoLinkTest, EveryFactoryCommandCountsOnlyTheDevicesAnswer) {
  const FactorySettings settings = FactorySettings::getFromJsonAsset();
  const GeneralParams params = GeneralParams::fromSettings(settings);
  using Run = std::function<void(CollaudoNfcLink&, CollaudoNfcLink::Done)>;
  // Wraps a ready frame as a command. The frame is captured by value because the command runs
  // after the loop that produced it has ended.
  const auto sending = [](NfcBytes frame) -> Run {
    return [frame](CollaudoNfcLink& station, CollaudoNfcLink::Done done) {
      station.exchange([frame] { return frame; }, std::move(done));
    };
  };
  std::vector<std::pair<std::string, Run>> commands;
  for (const GeneralValue& row : generalValueRows(settings, params)) {
    // The upgrade has no frame of its own in generalValueFrame, so without this branch it would be
    // dropped along with the other rows that give none.
    if (row.header == "UPGRADE") {
      commands.emplace_back(row.header, [](CollaudoNfcLink& station, CollaudoNfcLink::Done done) {
        station.upgrade(std::move(done));
      });
    } else if (const std::optional<NfcBytes> frame = generalValueFrame(row, params)) {
      commands.emplace_back(row.header, sending(*frame));
    }
  }
  commands.emplace_back("INVIA SERIE&BC", sending(serialAndBarcodeFrame(42, 123, "0110000420325-A1215B")));
  commands.emplace_back("GO COLLAUDO", sending(collaudoFrame()));
  // Guards against a list that shrinks unnoticed, which would let the loop below pass while
  // checking little.
  ASSERT_GE(commands.size(), 14u);

  for (const auto& [name, run] : commands) {
    // Each command runs twice on a fresh peer, once without an answer and once with an answer
    // after six reads.
    for (const bool answers : {false, true}) {
      SCOPED_TRACE(name + (answers ? ", answered late" : ", never answered"));
      ScriptedNfcPeer device{252, 63};
      device.answerAfterReads(answers ? 6 : -1);
      CollaudoNfcLink station{device, scheduler};
      std::optional<FactoryAnswer> answer;
      run(station, [&](FactoryAnswer got) { answer = got; });
      // The tag lies in the field of every session (the upgrade opens two) while time passes.
      for (int second = 0; second < 30 && !answer; ++second) {
        // Between the upgrade's steps no session is open, so the tag is presented only while one
        // is.
        if (device.sessionOpen()) device.present();
        scheduler.advance(std::chrono::seconds(1));
      }
      EXPECT_EQ(answer, answers ? FactoryAnswer::done : FactoryAnswer::silent);
      // The condition reads as (upgrade and answered) ? steps : 1. An upgrade whose first step
      // gets no answer must not open a second session.
      EXPECT_EQ(device.sessionsStarted(), name == "UPGRADE" && answers ? kUpgradeSteps : 1);
      EXPECT_FALSE(device.tagHeld());
    }
  }
}

// A failed start reaches the caller as an exception and not through the callback, so callers have
// to handle both ways of failing.
TEST_F(CollaudoLinkTest, SessionThatCannotStartThrowsAndCallsNothing) {
  peer.failNextStart();
  EXPECT_THROW(link.exchange([] { return collaudoFrame(); }, record()), NfcSessionError);
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(CollaudoLinkTest, UpgradeSendsTwoStepsWithScheduledPauses) {
  // The first step has no pause before it: its session is open as soon as the call returns.
  link.upgrade(record());
  EXPECT_EQ(peer.sessionsStarted(), 1);
  ASSERT_TRUE(peer.present());
  ASSERT_EQ(peer.writes().size(), 1u);
  EXPECT_EQ(peer.writes()[0], upgradeStepFrame(0));
  // The tag is released for the length of the pause, and the second step needs a session of its
  // own.
  EXPECT_FALSE(peer.sessionOpen());
  EXPECT_FALSE(peer.tagHeld());

  // The pause runs on the scheduler: no second session before 5 s.
  scheduler.advance(std::chrono::milliseconds(4999));
  EXPECT_EQ(peer.sessionsStarted(), 1);
  // With no session open, presenting a tag has no effect, so the second step cannot be sent early.
  EXPECT_FALSE(peer.present());
  // Completes 4999 + 1 = 5000 ms, the exact moment at which the next session must open.
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(peer.sessionsStarted(), 2);
  ASSERT_TRUE(peer.present());
  ASSERT_EQ(peer.writes().size(), 2u);
  EXPECT_EQ(peer.writes()[1], upgradeStepFrame(1));
  EXPECT_TRUE(outcomes.empty()) << "done only after the second pause";
  // A pause follows the last step too, and success is reported only when it is over.
  scheduler.advance(CollaudoNfcLink::kUpgradePause);
  EXPECT_EQ(outcomes, std::vector<FactoryAnswer>{FactoryAnswer::done});
  EXPECT_EQ(peer.sessionsStarted(), 2);
}

TEST_F(CollaudoLinkTest, UpgradeStopsAtARefusedStepAndCancelDropsThePause) {
  peer.refuseWrites();
  link.upgrade(record());
  ASSERT_TRUE(peer.present());
  // Far longer than a pause, so a second session would have opened by now if the refusal had not
  // ended the upgrade.
  scheduler.advance(std::chrono::seconds(20));
  EXPECT_EQ(peer.sessionsStarted(), 1);
  EXPECT_EQ(outcomes, std::vector<FactoryAnswer>{FactoryAnswer::notTaken});

  // The fixture's peer refuses writes, so the cancel case needs a new one whose first step
  // succeeds and reaches the pause.
  ScriptedNfcPeer fresh{252, 63};
  CollaudoNfcLink other{fresh, scheduler};
  bool called = false;
  other.upgrade([&](FactoryAnswer) { called = true; });
  ASSERT_TRUE(fresh.present());
  // Cancelling during the pause drops the pending step without a word: no further session opens,
  // and the callback is not called at all, so the caller must not wait for it.
  other.cancel();
  scheduler.advance(std::chrono::seconds(20));
  EXPECT_EQ(fresh.sessionsStarted(), 1);
  EXPECT_FALSE(called);
}

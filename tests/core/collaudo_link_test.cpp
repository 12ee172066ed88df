// The factory screens' NFC exchanges against the scripted peer: one frame per
// session, the tag let go afterwards, the upgrade's steps with their pauses.
#include <gtest/gtest.h>

#include "manual_scheduler.h"
#include "screen/collaudo/collaudo_frames.h"
#include "screen/collaudo/collaudo_nfc_link.h"
#include "screen/nfc/bloc_nfc.h"
#include "scripted_nfc_peer.h"
#include "utils/debug_console.h"

namespace {

struct CollaudoLinkTest : ::testing::Test {
  ManualScheduler scheduler;
  ScriptedNfcPeer peer{252, 63};
  NfcBloc bloc{scheduler, peer};
  CollaudoNfcLink link{bloc, peer, scheduler};
  std::vector<bool> outcomes;
  CollaudoNfcLink::Done record() {
    return [this](bool ok) { outcomes.push_back(ok); };
  }
};

}  // namespace

TEST_F(CollaudoLinkTest, OneFramePerSessionThenTheTagIsLetGo) {
  link.exchange([] { return collaudoFrame(); }, true, record());
  EXPECT_TRUE(peer.sessionOpen());
  EXPECT_TRUE(peer.writes().empty()) << "nothing is sent before a tag is in the field";
  ASSERT_TRUE(peer.present());
  ASSERT_EQ(peer.writes().size(), 1u);
  EXPECT_EQ(peer.writes()[0], collaudoFrame());
  EXPECT_EQ(peer.readCounts(), std::vector<std::size_t>{16});
  EXPECT_EQ(peer.stops(), (std::vector<ScriptedNfcPeer::Stop>{{"OK", false}}));
  EXPECT_FALSE(peer.tagHeld());
  EXPECT_EQ(outcomes, std::vector<bool>{true});
}

TEST_F(CollaudoLinkTest, RefusedWriteAndPlatformErrorAreFailures) {
  peer.refuseWrites();
  link.exchange([] { return collaudoFrame(); }, true, record());
  ASSERT_TRUE(peer.present());
  EXPECT_TRUE(peer.readCounts().empty()) << "no answer is read after a refused frame";
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"SOMETHING GONE WRONG", true}));
  link.exchange([] { return collaudoFrame(); }, false, record());
  ASSERT_TRUE(peer.raisePlatformError());
  EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
}

TEST_F(CollaudoLinkTest, SessionThatCannotStartThrowsAndCallsNothing) {
  peer.failNextStart();
  EXPECT_THROW(link.exchange([] { return collaudoFrame(); }, false, record()), NfcSessionError);
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(CollaudoLinkTest, UpgradeSendsTwoStepsWithScheduledPauses) {
  link.upgrade(record());
  EXPECT_EQ(peer.sessionsStarted(), 1);
  ASSERT_TRUE(peer.present());
  ASSERT_EQ(peer.writes().size(), 1u);
  EXPECT_EQ(peer.writes()[0], upgradeStepFrame(0));
  EXPECT_FALSE(peer.sessionOpen());
  EXPECT_FALSE(peer.tagHeld());

  // The pause runs on the scheduler: no second session before 5 s.
  scheduler.advance(std::chrono::milliseconds(4999));
  EXPECT_EQ(peer.sessionsStarted(), 1);
  EXPECT_FALSE(peer.present());
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(peer.sessionsStarted(), 2);
  ASSERT_TRUE(peer.present());
  ASSERT_EQ(peer.writes().size(), 2u);
  EXPECT_EQ(peer.writes()[1], upgradeStepFrame(1));
  EXPECT_TRUE(outcomes.empty()) << "done only after the second pause";
  scheduler.advance(CollaudoNfcLink::kUpgradePause);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_EQ(peer.sessionsStarted(), 2);
}

TEST_F(CollaudoLinkTest, UpgradeStopsAtARefusedStepAndCancelDropsThePause) {
  peer.refuseWrites();
  link.upgrade(record());
  ASSERT_TRUE(peer.present());
  scheduler.advance(std::chrono::seconds(20));
  EXPECT_EQ(peer.sessionsStarted(), 1);
  EXPECT_EQ(outcomes, std::vector<bool>{false});

  ScriptedNfcPeer fresh{252, 63};
  NfcBloc otherBloc{scheduler, fresh};
  CollaudoNfcLink other{otherBloc, fresh, scheduler};
  bool called = false;
  other.upgrade([&](bool) { called = true; });
  ASSERT_TRUE(fresh.present());
  other.cancel();
  scheduler.advance(std::chrono::seconds(20));
  EXPECT_EQ(fresh.sessionsStarted(), 1);
  EXPECT_FALSE(called);
}

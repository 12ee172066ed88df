#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "scripted_nfc_peer.h"

// Screens waiting for a reader hear when it arrives or goes, for as long as
// they watch; a watch may outlive the service it watches.
TEST(NfcAvailabilityWatch, HandlersHearChangesWhileTheyWatch) {
  auto peer = std::make_unique<ScriptedNfcPeer>(103, 199);
  int first = 0;
  int second = 0;
  std::optional<NfcTagService::AvailabilityWatch> firstWatch(peer->watchAvailability([&] { ++first; }));
  NfcTagService::AvailabilityWatch secondWatch = peer->watchAvailability([&] { ++second; });

  peer->setAvailable(false);
  peer->setAvailable(false);  // no change, no notice
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  firstWatch.reset();
  peer->setAvailable(true);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);

  peer.reset();  // secondWatch ends after the service: nothing to undo
}

TEST(NfcAvailabilityWatch, AReaderArrivalIsHeardOnlyWithAReaderThere) {
  ScriptedNfcPeer peer(103, 199);
  int arrivals = 0;
  NfcTagService::AvailabilityWatch watch = peer.watchReaderArrival([&] { ++arrivals; });
  peer.setAvailable(false);
  EXPECT_EQ(arrivals, 0);
  peer.setAvailable(true);
  EXPECT_EQ(arrivals, 1);
}

TEST(NfcAvailabilityWatch, AWatchEndedByAnotherHandlerHearsNothingMore) {
  ScriptedNfcPeer peer(103, 199);
  int heard = 0;
  std::optional<NfcTagService::AvailabilityWatch> later;
  NfcTagService::AvailabilityWatch first = peer.watchAvailability([&] { later.reset(); });
  later.emplace(peer.watchAvailability([&] { ++heard; }));
  peer.setAvailable(false);
  EXPECT_EQ(heard, 0);
}

#pragma once
// How long the tool gives a device to answer over NFC. A tag left on a desktop
// reader holds the tool's own request (direction 2) until the device has
// answered, so an answer is read again and again until it comes.

#include <chrono>

namespace nfc_timing {

// The pause between a direct configuration write and reading its answer.
inline constexpr std::chrono::milliseconds kAnswerDelay{3000};
// How often a request's answer is read again, and for how long at most.
inline constexpr std::chrono::milliseconds kAnswerPoll{100};
inline constexpr std::chrono::milliseconds kAnswerWait{5000};

// The three together, for a link (tests shorten them).
struct NfcAnswerTiming {
  std::chrono::milliseconds delay = kAnswerDelay;
  std::chrono::milliseconds poll = kAnswerPoll;
  std::chrono::milliseconds wait = kAnswerWait;
};

}  // namespace nfc_timing

/*
 * Reads the tag again and again until it no longer holds the tool's own request, chaining each
 * read through callbacks instead of sleeping.
 */
#include "nfc_management/nfc_answer_wait.h"

#include <string>
#include <utility>

#include "nfc_management/nfc_answer_timing.h"
#include "utils/debug_console.h"

bool holdsOwnRequest(const NfcBytes& content) {
  return content.size() > 5 && content[5] == kNfcDirectionToDevice;
}

void awaitDeviceAnswer(NfcTagRead read, std::function<void(std::chrono::milliseconds, std::function<void()>)> later,
                       std::function<void(const std::optional<NfcBytes>&)> then, std::chrono::milliseconds waited) {
  auto judge = [read, later, then, waited](NfcBytes answer) mutable {
    // An empty or short read counts as no request, so it ends the wait too.
    if (!holdsOwnRequest(answer)) return then(std::move(answer));
    // Only the pauses are added up, not the reading time: at 0, 100, ... 5000 ms the 51st read is
    // the last.
    if (waited >= nfc_timing::kAnswerWait) {
      logError("the device did not answer within " + std::to_string(nfc_timing::kAnswerWait.count() / 1000) + " s",
               "nfc_answer_wait");
      return then(std::nullopt);
    }
    auto again = [read, later, then, waited]() mutable {
      awaitDeviceAnswer(std::move(read), later, std::move(then), waited + nfc_timing::kAnswerPoll);
    };
    later(nfc_timing::kAnswerPoll, std::move(again));
  };
  read(std::move(judge));
}

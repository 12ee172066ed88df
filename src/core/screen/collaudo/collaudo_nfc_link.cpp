/*
 * Runs the factory exchanges over NFC as a chain of callbacks: a session waits for a tag, the
 * frame is written, the device's answer is awaited, and finish() closes the session and reports
 * the outcome. The upgrade runs the same chain once per step, with a pause in between. All the
 * callbacks share one generation counter: each takes a guard() when the work starts and does
 * nothing once the counter has moved on. A new exchange, a new upgrade, cancel() and the
 * destructor all move it, which is how pending work is dropped.
 */
#include "screen/collaudo/collaudo_nfc_link.h"

#include <cstdio>

#include "i18n/strings.h"
#include "nfc_management/nfc_answer_timing.h"
#include "nfc_management/nfc_answer_wait.h"
#include "screen/collaudo/collaudo_frames.h"
#include "utils/debug_console.h"

namespace {
constexpr std::string_view kTag = "collaudo_nfc_link";
constexpr const char* kStopOk = "OK";
constexpr const char* kStopFailed = "SOMETHING GONE WRONG";

std::string hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}
}  // namespace

std::string factoryAnswerText(FactoryAnswer answer) {
  switch (answer) {
    case FactoryAnswer::done:
      return t().opresult;
    case FactoryAnswer::refused:
      return t().factory_refused;
    case FactoryAnswer::silent:
      // The text names the waiting time as kAnswerWait's count divided by 1000.
      return fill(t().nfc_no_answer, {std::to_string(nfc_timing::kAnswerWait.count() / 1000)});
    case FactoryAnswer::notTaken:
      break;
  }
  return t().errorwhilewriting + "\n" + t().please_retry;
}

CollaudoNfcLink::CollaudoNfcLink(NfcTagService& service, Scheduler& scheduler)
    : service_(service), scheduler_(scheduler) {}

CollaudoNfcLink::~CollaudoNfcLink() { ++*generation_; }

// The returned check holds the counter weakly and never touches the link itself, so a callback may
// run it after the link is destroyed. Callbacks must call it before they use `this`.
std::function<bool()> CollaudoNfcLink::guard() {
  std::weak_ptr<std::uint64_t> life = generation_;
  const std::uint64_t current = *generation_;
  return [life, current] {
    const auto alive = life.lock();
    return alive && *alive == current;
  };
}

void CollaudoNfcLink::cancel() { ++*generation_; }

void CollaudoNfcLink::exchange(FrameBuilder build, Done done, const std::string& waitingText) {
  ++*generation_;  // one exchange at a time: a newer one supersedes
  // Taken after the increment: a guard made before it would hold the old number and reject its own
  // exchange.
  auto valid = guard();
  auto onTag = [this, valid, build = std::move(build), done](const NfcTag& tag) {
    if (!valid()) return;
    NfcBytes frame;
    try {
      frame = build();
    } catch (const std::exception& error) {
      logError(std::string("ERRORE: ") + error.what(), kTag);
      // The session is open by now, so a builder that throws still goes through finish(), which
      // stops the session and releases the tag.
      return finish(tag.handle, FactoryAnswer::notTaken, done);
    }
    send(tag.handle, frame, valid, done);
  };
  service_.startSession(std::move(onTag), waitingText, sessionError(valid, done));
}

// Being static, the handler captures no link, only the guard and the callback. It has no tag to
// release, so it reports directly instead of through finish().
NfcTagService::ErrorHandler CollaudoNfcLink::sessionError(std::function<bool()> valid, Done done) {
  return [valid = std::move(valid), done = std::move(done)](const std::string& error) {
    if (!valid()) return;
    logError("ERRORE: " + error, kTag);
    if (done) done(FactoryAnswer::notTaken);
  };
}

void CollaudoNfcLink::send(std::uint64_t tag, const NfcBytes& frame, const std::function<bool()>& valid, Done done) {
  // At most the first 16 bytes are logged, as the data behind them can hold a password; the
  // minimum keeps the range inside a shorter frame.
  logInfo("sending " + std::to_string(frame.size()) + " bytes, header " +
              bytesToText(NfcBytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min<std::size_t>(frame.size(), 16)))),
          kTag);
  service_.writeRawThen(frame, [this, tag, valid, done = std::move(done)](bool sent) {
    if (!valid()) return;
    if (!sent) {
      logError("the tag did not take the frame", kTag);
      return finish(tag, FactoryAnswer::notTaken, done);
    }
    awaitAnswer(tag, valid, done);
  });
}

void CollaudoNfcLink::awaitAnswer(std::uint64_t tag, std::function<bool()> valid, Done done) {
  awaitDeviceAnswer(
      [this, valid](std::function<void(NfcBytes)> got) {
        service_.readRawThen(16, [valid, got = std::move(got)](NfcBytes bytes) {
          // Dropping the bytes here ends the wait of superseded work: its result callback is not
          // reached, and neither finish() nor done runs.
          if (valid()) got(std::move(bytes));
        });
      },
      [this, valid](std::chrono::milliseconds delay, std::function<void()> work) {
        scheduler_.postDelayed(delay, [valid, work = std::move(work)] {
          if (valid()) work();
        });
      },
      [this, tag, done](const std::optional<NfcBytes>& answer) {
        if (!answer) return finish(tag, FactoryAnswer::silent, done);
        // Only the direction: a password command's answer echoes the password.
        const bool hasDirection = answer->size() > kNfcDirectionOffset;
        logInfo("answer: " + (hasDirection ? "direction " + std::to_string((*answer)[kNfcDirectionOffset])
                                           : std::to_string(answer->size()) + " bytes"),
                kTag);
        // An answer too short to hold the direction byte counts as refused, and an empty one as
        // silent, like no answer at all.
        const bool carriedOut = hasDirection && (*answer)[kNfcDirectionOffset] == kNfcDirectionDone;
        finish(tag, answer->empty() ? FactoryAnswer::silent : carriedOut ? FactoryAnswer::done : FactoryAnswer::refused,
               done);
      });
}

void CollaudoNfcLink::finish(std::uint64_t tag, FactoryAnswer answer, const Done& done) {
  const bool ok = answer == FactoryAnswer::done;
  // The session is stopped and the tag released before done runs, so done can start the next
  // exchange. Nothing of this link is used after it.
  service_.stopSession(ok ? kStopOk : kStopFailed, !ok);
  service_.releaseTag(tag);
  if (done) done(answer);
}

void CollaudoNfcLink::upgrade(Done done) {
  // The counter moves once for the whole upgrade and not per step, so a single cancel() drops
  // whichever step or pause is pending.
  ++*generation_;
  upgradeStep(0, std::move(done));
}

void CollaudoNfcLink::upgradeStep(int step, Done done) {
  auto valid = guard();
  auto onTag = [this, valid, step, done](const NfcTag& tag) {
    if (!valid()) return;
    const NfcBytes frame = upgradeStepFrame(step);
    logInfo("STEP " + std::to_string(step) + " with " + std::to_string(kUpgradeStepBytes) + " bytes from address 0x" +
                hex(upgradeStepAddress(step)) + ": " + bytesToText(frame),
            kTag);
    // The step counts once the device says it took it, not when the tag did.
    send(tag.handle, frame, valid, [this, valid, step, done](FactoryAnswer answer) {
      if (answer != FactoryAnswer::done) {
        // The next step makes no sense without this one.
        logError("STEP " + std::to_string(step) + " not completed", kTag);
        // finish() has already closed the session when this callback runs, so all that is left is
        // to pass the answer on.
        if (done) done(answer);
        return;
      }
      logInfo("STEP " + std::to_string(step) + " done", kTag);
      // The device needs the pause after each step before it takes the next frame.
      scheduler_.postDelayed(kUpgradePause, [this, valid, step, done] {
        if (!valid()) return;
        // The check comes after the pause, so done is reported only when the pause behind the last
        // step has passed as well.
        if (step + 1 >= kUpgradeSteps) {
          if (done) done(FactoryAnswer::done);
          return;
        }
        // A later step starts from a scheduler callback, where no caller of upgrade() could catch
        // a session that fails to start, so the exception becomes a notTaken answer. For step 0 it
        // reaches the caller.
        try {
          upgradeStep(step + 1, done);
        } catch (const std::exception& error) {
          logError(std::string("ERRORE: ") + error.what(), kTag);
          if (done) done(FactoryAnswer::notTaken);
        }
      });
    });
  };
  service_.startSession(std::move(onTag), "", sessionError(valid, done));
}

#include "screen/collaudo/collaudo_nfc_link.h"

#include <cstdio>

#include "screen/collaudo/collaudo_frames.h"
#include "screen/nfc/bloc_nfc.h"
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

CollaudoNfcLink::CollaudoNfcLink(NfcBloc& bloc, NfcTagService& service, Scheduler& scheduler)
    : bloc_(bloc), service_(service), scheduler_(scheduler) {}

CollaudoNfcLink::~CollaudoNfcLink() { ++*generation_; }

std::function<bool()> CollaudoNfcLink::guard() {
  std::weak_ptr<std::uint64_t> life = generation_;
  const std::uint64_t current = *generation_;
  return [life, current] {
    const auto alive = life.lock();
    return alive && *alive == current;
  };
}

void CollaudoNfcLink::cancel() { ++*generation_; }

void CollaudoNfcLink::exchange(FrameBuilder build, bool readAnswer, Done done, const std::string& waitingText) {
  ++*generation_;  // one exchange at a time: a newer one supersedes
  auto valid = guard();
  auto onTag = [this, valid, build = std::move(build), readAnswer, done](const NfcTag& tag) {
    if (!valid()) return;
    bool ok = false;
    try {
      const NfcBytes frame = build();
      ok = bloc_.SendSpecialCmd(frame);
      if (ok && readAnswer) {
        const NfcBytes answer = bloc_.readNfcRaw(16);
        logInfo("answer: " + (answer.empty() ? std::string("<none>") : bytesToText(answer)), kTag);
      }
      service_.stopSession(ok ? kStopOk : kStopFailed, !ok);
    } catch (const std::exception& error) {
      logError(std::string("ERRORE: ") + error.what(), kTag);
      service_.stopSession(kStopFailed, true);
      ok = false;
    }
    service_.releaseTag(tag.handle);
    if (!ok) logError("the tag did not take the frame", kTag);
    if (done) done(ok);
  };
  auto onError = [valid, done](const std::string& error) {
    if (!valid()) return;
    logError("ERRORE: " + error, kTag);
    if (done) done(false);
  };
  service_.startSession(std::move(onTag), waitingText, std::move(onError));
}

void CollaudoNfcLink::upgrade(Done done) {
  ++*generation_;
  upgradeStep(0, std::move(done));
}

void CollaudoNfcLink::upgradeStep(int step, Done done) {
  auto valid = guard();
  auto onTag = [this, valid, step, done](const NfcTag& tag) {
    if (!valid()) return;
    bool ok = false;
    try {
      const NfcBytes frame = upgradeStepFrame(step);
      logInfo("STEP " + std::to_string(step) + " with " + std::to_string(kUpgradeStepBytes) +
                  " bytes from address 0x" + hex(upgradeStepAddress(step)) + ": " + bytesToText(frame),
              kTag);
      ok = bloc_.SendSpecialCmd(frame);
      if (ok) logInfo("STEP " + std::to_string(step) + " done", kTag);
      service_.stopSession(ok ? kStopOk : kStopFailed, !ok);
    } catch (const std::exception& error) {
      logError(std::string("ERRORE: ") + error.what(), kTag);
      service_.stopSession(kStopFailed, true);
    }
    service_.releaseTag(tag.handle);
    if (!ok) {
      // The next step makes no sense without this one.
      logError("STEP " + std::to_string(step) + " not taken by the tag", kTag);
      if (done) done(false);
      return;
    }
    // The device needs the pause after each step before it takes the next frame.
    scheduler_.postDelayed(kUpgradePause, [this, valid, step, done] {
      if (!valid()) return;
      if (step + 1 >= kUpgradeSteps) {
        if (done) done(true);
        return;
      }
      try {
        upgradeStep(step + 1, done);
      } catch (const std::exception& error) {
        logError(std::string("ERRORE: ") + error.what(), kTag);
        if (done) done(false);
      }
    });
  };
  auto onError = [valid, done](const std::string& error) {
    if (!valid()) return;
    logError("ERRORE: " + error, kTag);
    if (done) done(false);
  };
  service_.startSession(std::move(onTag), "", std::move(onError));
}

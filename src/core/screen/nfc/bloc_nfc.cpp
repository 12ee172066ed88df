/*
 * Runs NFC tag sessions and turns their course into states for the screen. An event may first
 * reset the state to idle, then goes to its handler; sessions, delayed work and raw reads and
 * writes answer later through callbacks. Two shared members guard those callbacks: operation_,
 * which grows with each session or cancel so that older ones are dropped, and life_, which expires
 * with the controller. A counted TagHold keeps the tag until the last pending step lets go of it.
 */
#include "screen/nfc/bloc_nfc.h"

#include <exception>
#include <stdexcept>

#include "global_var.h"
#include "i18n/strings.h"
#include "models/orv_device.h"
#include "models/orv_device_dsp.h"
#include "nfc_management/nfc_answer_wait.h"
#include "screen/nfc/nfc_log_text.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"
#include "utils/overloaded.h"

namespace {

using nfc_log::kTag;

// Used when the constructor gets no lookup. A missing description gives nullopt, while an
// exception from the loader passes on to the caller.
std::optional<std::string> nameFromDescription(int deviceId) {
  const auto device = OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(deviceId) + ".json");
  if (!device) return std::nullopt;
  return device->name;
}
}  // namespace

// ---- Tag holding ------------------------------------------------------------

// Keeps the presented tag for the raw operations; the last holder releases it.
struct NfcBloc::TagHold {
  // Keeps a reference to the service, so the service must outlive every hold, including those
  // inside callbacks still pending.
  TagHold(NfcTagService& service, std::uint64_t handle) : service(service), handle(handle) {}
  ~TagHold() { service.releaseTag(handle); }
  TagHold(const TagHold&) = delete;
  TagHold& operator=(const TagHold&) = delete;
  NfcTagService& service;
  std::uint64_t handle;
};

// ---- Controller ---------------------------------------------------------------

NfcBloc::NfcBloc(Scheduler& scheduler) : NfcBloc(scheduler, NfcHelper::service()) {}

NfcBloc::NfcBloc(Scheduler& scheduler, NfcTagService& service, DeviceNameLookup lookup)
    : ClosableBloc(NfcState_Idle{}, "NfcBloc"),
      scheduler_(scheduler),
      service_(service),
      lookup_(lookup ? std::move(lookup) : DeviceNameLookup(nameFromDescription)) {}

// Callbacks capture a bare `this` and test life_ before touching a member; expiring it first turns
// those still pending into no-ops.
NfcBloc::~NfcBloc() { life_.reset(); }

bool NfcBloc::nfcAvailable() {
  const bool available = service_.isAvailable();
  if (!available) logWarning("NFC is not available", kTag);
  return available;
}

void NfcBloc::mapEventToState(const NfcEvent& event) {
  logInfo("NfcBloc <mapEventToState> event is " + describe(event), kTag);
  // Must come before the handler, or the idle state would overwrite what the handler emits.
  firstStep(event);

  std::visit(Overloaded{
                 [this](const NfcEvent_StartSession&) { startSessionEvent(); },
                 [this](const NfcEvent_GoToIdle&) { emit(NfcState_Idle{}); },
                 [this](const NfcEvent_StartSearchSession&) { searchBridgeDevice(); },
                 [this](const NfcEvent_StartTestSession&) { testReader(); },
                 [this](const NfcEvent_ReadValue&) { readValue(); },
                 [this](const NfcEvent_WaitReadValue&) {
                   logInfo("NfcBloc-> Wait data from device", kTag);
                   emit(NfcState_WaitReadedValue{});
                 },
                 [this](const NfcEvent_OpCanceledByUser&) { cancel(); },
             },
             event);
}

// The named events match their own lambdas and the generic one takes the rest, so a newly added
// event type resets to idle unless it is listed here.
void NfcBloc::firstStep(const NfcEvent& event) {
  std::visit(Overloaded{
                 // The service events keep what is shown.
                 [](const NfcEvent_ReadValue&) {},
                 [](const NfcEvent_WaitReadValue&) {},
                 [](const NfcEvent_StartSearchSession&) {},
                 [](const NfcEvent_StartTestSession&) {},
                 [this](const auto&) { emit(NfcState_Idle{}); },
             },
             event);
}

void NfcBloc::startSessionEvent() {
  if (!nfcAvailable()) emit(NfcState_NotAvailable{});
  // Every frame's header is built for its exchange with the flavour's customer.
  logInfo("customerID is " + std::to_string(FlavorDefaults.customerId) + " from flavor " +
              std::to_string(FlavorDefaults.customerId),
          kTag);
}

// ---- Sessions -------------------------------------------------------------------

void NfcBloc::openSession(const std::string& waitingText, std::function<void(const NfcTag&)> onTag,
                          std::function<void(const std::string&)> onError) {
  // Taking a new number makes every callback of the earlier operation stale: after 4 becomes 5, a
  // handler that captured 4 returns at its first test.
  const std::uint64_t operation = ++operation_;
  std::weak_ptr<char> life = life_;
  NfcTagService::DiscoveryHandler discovery = [this, life, operation, onTag = std::move(onTag)](const NfcTag& tag) {
    if (life.expired() || operation != operation_) return;
    // The handle is kept for cancel(), which has to release the tag itself; currentHold_ is what
    // work delayed from onTag copies to keep the tag.
    heldTag_ = tag.handle;
    currentHold_ = std::make_shared<TagHold>(service_, tag.handle);
    try {
      onTag(tag);
    } catch (const std::exception& error) {
      endWithFailure(error);
    }
    // Delayed work that still needs the tag holds its own reference.
    currentHold_.reset();
  };
  NfcTagService::ErrorHandler error;
  // Without onError the service is given an empty handler.
  if (onError) {
    error = [this, life, operation, onError = std::move(onError)](const std::string& text) {
      if (life.expired() || operation != operation_) return;
      logError("NFC session ended with an error: " + text, kTag);
      onError(text);
    };
  }
  service_.startSession(std::move(discovery), waitingText, std::move(error));
}

// A start that throws ends as CommKO with startFailure, after closing the session if
// stopOnStartFailure asks for it. operation_ has already advanced by then, so callbacks of the
// earlier operation stay dropped even when the new session fails.
void NfcBloc::beginSession(const std::string& waitingText, std::function<void(const NfcTag&)> onTag,
                           std::function<void(const std::string&)> onError, const std::string& startFailure,
                           bool stopOnStartFailure) {
  try {
    openSession(waitingText, std::move(onTag), std::move(onError));
  } catch (const std::exception& error) {
    logError(std::string("NfcBloc-> session not started: ") + error.what(), kTag);
    if (stopOnStartFailure) stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{startFailure});
  }
}

// The handler has no guard of its own and relies on openSession wrapping it with the life and
// operation tests, so pass it as a session's onError rather than calling it from elsewhere.
std::function<void(const std::string&)> NfcBloc::cancelOnPlatformError() {
  return [this](const std::string&) {
    stopSessionWithError(t().error);
    emit(NfcState_CommKO{t().canceledbyuser});
  };
}

// The operation number and the hold are captured when the work is wrapped, not when it runs. Wrap
// it while the tag handler or other wrapped work is running: elsewhere currentHold_ is empty and
// the tag is not kept for it.
std::function<void()> NfcBloc::forCurrentOperation(std::function<void()> work) {
  std::weak_ptr<char> life = life_;
  const std::uint64_t operation = operation_;
  return [this, life, operation, hold = currentHold_, work = std::move(work)] {
    // Life is tested first because operation_ is a member and may no longer exist. Stale work
    // leaves currentHold_ alone, as it may belong to a newer operation.
    if (life.expired() || operation != operation_) return;
    // Work delayed again from here still holds the tag.
    currentHold_ = hold;
    try {
      work();
    } catch (const std::exception& error) {
      endWithFailure(error);
    }
    // Drops only the member's reference; the one in this lambda lasts until the lambda is
    // destroyed.
    currentHold_.reset();
  };
}

void NfcBloc::later(std::chrono::milliseconds delay, std::function<void()> work) {
  scheduler_.postDelayed(delay, forCurrentOperation(std::move(work)));
}

// Both the reads and the pauses handed over here pass through forCurrentOperation, so a cancel
// also ends a wait that is under way.
void NfcBloc::awaitAnswer(std::function<void(const std::optional<NfcBytes>&)> then, std::size_t count) {
  awaitDeviceAnswer([this, count](std::function<void(NfcBytes)> got) { readNfcRaw(count, std::move(got)); },
                    [this](std::chrono::milliseconds delay, std::function<void()> work) { later(delay, std::move(work)); },
                    std::move(then));
}

void NfcBloc::endUnanswered() {
  stopSessionWithError(t().wrongsomething);
  // Whole seconds by integer division: a wait of 2500 ms would be shown as 2.
  emit(NfcState_CommKO{fill(t().nfc_no_answer, {std::to_string(kAnswerWait.count() / 1000)})});
}

// Common end for exceptions thrown in tag handlers and delayed work: the detail goes to the log,
// the user gets a general text.
void NfcBloc::endWithFailure(const std::exception& error) {
  logError(std::string("NfcBloc-> failure while talking to the tag: ") + error.what(), kTag);
  stopSessionWithError(t().wrongsomething);
  emit(NfcState_CommKO{t().errorunknown});
}

void NfcBloc::stopSession(const std::string& text, bool isError) { service_.stopSession(text, isError); }
void NfcBloc::stopSessionWithError(const std::string& text) { stopSession(text, true); }
void NfcBloc::stopSessionWithSuccess(const std::string& text) { stopSession(text, false); }

void NfcBloc::handleTimeout() {
  stopSessionWithError(t().timeout);
  emit(NfcState_CommKO{t().timeout});
}

// ---- Raw operations and checks ------------------------------------------------

void NfcBloc::readNfcRaw(std::size_t n, std::function<void(NfcBytes)> then) {
  // forCurrentOperation takes work without arguments, so the bytes travel through this shared
  // buffer. Wrapping before the read starts ties the answer to the operation and tag that asked
  // for it; after a cancel `then` is not called. An empty read is logged and still delivered.
  auto read = std::make_shared<NfcBytes>();
  auto deliver = forCurrentOperation([read, n, then = std::move(then)] {
    if (read->empty()) logError("NfcBloc.readNfcRaw -> nothing read (" + std::to_string(n) + " bytes asked)", kTag);
    then(std::move(*read));
  });
  service_.readRawThen(n, [read, deliver = std::move(deliver)](NfcBytes bytes) {
    *read = std::move(bytes);
    deliver();
  });
}

void NfcBloc::writeNfcRaw(const NfcBytes& frame, std::size_t n, std::function<void(bool)> then) {
  // Without this test the copy below would run past the end of the frame, for example with n = 20
  // and 16 bytes. The refusal calls `then` at once, before this method returns.
  if (n > frame.size()) {
    logError("NfcBloc.writeNfcRaw -> " + std::to_string(n) + " bytes asked of a frame of " +
                 std::to_string(frame.size()),
             kTag);
    return then(false);
  }
  auto written = std::make_shared<bool>(false);
  auto deliver = forCurrentOperation([written, then = std::move(then)] {
    if (!*written) logError("NfcBloc.writeNfcRaw -> write failed", kTag);
    then(*written);
  });
  // The service gets its own copy of the first n bytes, so the caller's frame need not outlive the
  // call.
  service_.writeRawThen(NfcBytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n)),
                        [written, deliver = std::move(deliver)](bool ok) {
                          *written = ok;
                          deliver();
                        });
}

void NfcBloc::cancel() {
  // Whatever the superseded operation left pending (a tag handler, the
  // pause before the answer) is dropped and its tag let go.
  ++operation_;
  // The number has already moved on, so an error the service reports while stopping is stale and
  // cannot emit a second CommKO.
  stopSessionWithError(t().canceledbyuser);
  // Dropped callbacks may still own a TagHold for this handle, so releaseTag can receive the same
  // handle again when they are destroyed.
  if (heldTag_) service_.releaseTag(*heldTag_);
  heldTag_.reset();
  emit(NfcState_CommKO{t().canceledbyuser});
}

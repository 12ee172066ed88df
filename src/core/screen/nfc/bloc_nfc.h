#pragma once
// NfcBloc carries the NFC service exchanges of the tool's screens: the
// bridge identification, the reader test and the factory value read (the
// factory commands go through CollaudoNfcLink on its sessions). A screen adds
// an event; the controller opens a session on the NFC tag service, moves the
// frames of nfc_map_memory_v1 when the tag is presented (off the UI thread,
// the results coming back to it), checks the answer and emits a state. A unit's configuration and password are read and
// written by the device operations over the NFC link (operations/).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "nfc_management/nfc_answer_timing.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "platform/nfc_tag_service.h"
#include "platform/scheduler.h"
#include "utils/closable_bloc.h"

// ---- Events ---------------------------------------------------------------

struct NfcEvent_StartSession {
  bool operator==(const NfcEvent_StartSession&) const = default;
};
struct NfcEvent_StartTestSession {
  bool operator==(const NfcEvent_StartTestSession&) const = default;
};
struct NfcEvent_StartSearchSession {
  bool operator==(const NfcEvent_StartSearchSession&) const = default;
};
struct NfcEvent_GoToIdle {
  bool operator==(const NfcEvent_GoToIdle&) const = default;
};
struct NfcEvent_ReadValue {
  bool operator==(const NfcEvent_ReadValue&) const = default;
};
struct NfcEvent_WaitReadValue {
  NfcBytes rawbuffer;
  bool operator==(const NfcEvent_WaitReadValue&) const = default;
};
struct NfcEvent_OpCanceledByUser {
  bool operator==(const NfcEvent_OpCanceledByUser&) const = default;
};

using NfcEvent =
    std::variant<NfcEvent_StartSession, NfcEvent_StartTestSession, NfcEvent_StartSearchSession, NfcEvent_GoToIdle,
                 NfcEvent_ReadValue, NfcEvent_WaitReadValue, NfcEvent_OpCanceledByUser>;

// Text form for the log: byte lists as their length.
std::string describe(const NfcEvent& event);

// ---- States ---------------------------------------------------------------

struct NfcState_Idle {
  bool operator==(const NfcState_Idle&) const = default;
};
struct NfcState_NotAvailable {
  bool operator==(const NfcState_NotAvailable&) const = default;
};
struct NfcState_SearchNfc {
  bool operator==(const NfcState_SearchNfc&) const = default;
};
struct NfcState_TestNfc {
  bool operator==(const NfcState_TestNfc&) const = default;
};
struct NfcState_TestNfcOK {
  std::string text;
  bool operator==(const NfcState_TestNfcOK&) const = default;
};
struct NfcState_ChangeAlert {
  bool operator==(const NfcState_ChangeAlert&) const = default;
};
struct NfcState_CommKO {
  std::string text;
  bool operator==(const NfcState_CommKO&) const = default;
};
struct NfcState_DeviceFound {
  std::string name;
  int foundId = 0;
  bool operator==(const NfcState_DeviceFound&) const = default;
};
struct NfcState_DeviceUnknown {
  bool operator==(const NfcState_DeviceUnknown&) const = default;
};
struct NfcState_Timeout {
  bool operator==(const NfcState_Timeout&) const = default;
};
struct NfcState_WaitReadedValue {
  bool operator==(const NfcState_WaitReadedValue&) const = default;
};
struct NfcState_ReadedTemp {
  NfcBytes data;
  bool operator==(const NfcState_ReadedTemp&) const = default;
};

using NfcState = std::variant<NfcState_Idle, NfcState_NotAvailable, NfcState_SearchNfc, NfcState_TestNfc,
                              NfcState_TestNfcOK, NfcState_ChangeAlert, NfcState_CommKO, NfcState_DeviceFound,
                              NfcState_DeviceUnknown, NfcState_Timeout, NfcState_WaitReadedValue, NfcState_ReadedTemp>;

// Text form for the log: byte lists as their length, never their content.
std::string describe(const NfcState& state);

// ---- Controller -------------------------------------------------------------

class NfcBloc : public ClosableBloc<NfcEvent, NfcState> {
 public:
  // The name of a device's description by its identifier; nothing when the
  // description cannot be loaded. The default reads assets/configs/devs/<id>.json
  // from the flavour's devices folder.
  using DeviceNameLookup = std::function<std::optional<std::string>(int deviceId)>;

  static constexpr std::chrono::milliseconds kAnswerPoll = nfc_timing::kAnswerPoll;
  static constexpr std::chrono::milliseconds kAnswerWait = nfc_timing::kAnswerWait;

  explicit NfcBloc(Scheduler& scheduler);
  NfcBloc(Scheduler& scheduler, NfcTagService& service, DeviceNameLookup lookup = {});
  ~NfcBloc() override;

  // The tag service its sessions run on; screens follow its readers.
  NfcTagService& service() { return service_; }

  // Stops the session with "TIMEOUT!" and says so. No timer calls it.
  void handleTimeout();

  // Handles one event (the base calls it for each queued event in turn).
  void mapEventToState(const NfcEvent& event);

 protected:
  void onEvent(const NfcEvent& event) override { mapEventToState(event); }

 private:
  void firstStep(const NfcEvent& event);
  void startSessionEvent();
  void searchBridgeDevice();
  void onBridgeAnswerTag();
  // The bridge's exchange failed: "Error while reading".
  void endBridgeFailure(const std::exception& error);
  void testReader();
  void readValue();
  void cancel();

  bool nfcAvailable();
  // Raw tag operations, off the UI thread (the service's "Then" forms); the
  // result reaches `then` only while the operation is current.
  // readNfcRaw: n bytes from the presented tag, empty on failure.
  // writeNfcRaw: the first n bytes of a frame; fails when the frame is shorter.
  void readNfcRaw(std::size_t n, std::function<void(NfcBytes bytes)> then);
  void writeNfcRaw(const NfcBytes& frame, std::size_t n, std::function<void(bool written)> then);
  // Opens a session whose handlers are dropped once this controller is gone
  // or a later operation (or a cancel) superseded them. A handler that throws
  // ends its operation with "UNKNOWN ERROR" instead of leaving it open.
  void openSession(const std::string& waitingText, std::function<void(const NfcTag&)> onTag,
                   std::function<void(const std::string&)> onError);
  // openSession for one operation: when the session cannot start, the
  // operation ends in NfcState_CommKO with `startFailure` (after stopping the
  // session with "SOMETHING GONE WRONG" when `stopOnStartFailure`).
  void beginSession(const std::string& waitingText, std::function<void(const NfcTag&)> onTag,
                    std::function<void(const std::string&)> onError, const std::string& startFailure,
                    bool stopOnStartFailure = false);
  // The platform's error handler of most operations: stop with "Error", end
  // as canceled by the user.
  std::function<void(const std::string&)> cancelOnPlatformError();
  void stopSession(const std::string& text, bool isError);
  void endWithFailure(const std::exception& error);
  // Work for the current operation, to run later: dropped when superseded,
  // the tag held meanwhile; a throw ends the operation with "UNKNOWN ERROR".
  std::function<void()> forCurrentOperation(std::function<void()> work);
  // Runs work for the current operation after a delay.
  void later(std::chrono::milliseconds delay, std::function<void()> work);
  // The device's answer (`count` bytes) for the current operation, awaited
  // as awaitDeviceAnswer does, the tag held meanwhile.
  void awaitAnswer(std::function<void(const std::optional<NfcBytes>&)> then, std::size_t count = 16);
  // The device left the tool's request unanswered: the operation ends saying
  // that the device may or may not have taken it.
  void endUnanswered();
  void stopSessionWithError(const std::string& text);
  void stopSessionWithSuccess(const std::string& text);

  Scheduler& scheduler_;
  NfcTagService& service_;
  DeviceNameLookup lookup_;
  // Dropped with the controller; session handlers and delayed work check it.
  std::shared_ptr<char> life_ = std::make_shared<char>(0);
  // Bumped by every session start and by a cancel.
  std::uint64_t operation_ = 0;
  // The tag of the current operation; delayed work keeps it presented.
  struct TagHold;
  std::shared_ptr<TagHold> currentHold_;
  std::optional<std::uint64_t> heldTag_;
};

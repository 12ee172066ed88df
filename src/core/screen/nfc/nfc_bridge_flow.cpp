// The search for the device the BRDG-02 bridge is attached to (a unit's
// configuration through the bridge goes over the NFC link of operations/).

#include <exception>
#include <string>

#include "i18n/strings.h"
#include "screen/nfc/bloc_nfc.h"
#include "screen/nfc/nfc_log_text.h"
#include "utils/crc16.h"
#include "utils/debug_console.h"

namespace {

using nfc_log::kTag;

}  // namespace

// Asks the bridge which device it is attached to, in two sessions. The first tag presentation
// takes a 16-byte ID request, and once it is written a second session opens under a separate
// operation to collect the answer. That answer passes an emptiness check, a CRC check and a
// direction check before its ID byte is looked up as a device name. Exceptions in either step end
// in endBridgeFailure.
void NfcBloc::searchBridgeDevice() {
  if (!nfcAvailable()) {
    emit(NfcState_NotAvailable{});
    return;
  }
  emit(NfcState_SearchNfc{});
  const auto defaultError = cancelOnPlatformError();
  beginSession(
      t().reading,
      [this, defaultError](const NfcTag& tag) {
        logInfo("Tag discovered! " + tag.description, kTag);
        try {
          NfcGeneralHeader header = askIDHeader();
          header.SetValue(48);
          header.SetDSQstartAddress(NfcGeneralHeader::kDefaultDsqStartAddress);
          logInfo("Sending ASK ID request to BRDG: " + bytesToText(header.buffer()), kTag);
          writeNfcRaw(header.bytes(), 16, [this, defaultError](bool written) {
            if (!written) {
              stopSessionWithError(t().wrongsomething);
              emit(NfcState_CommKO{t().errorunknown});
              return;
            }
            stopSessionWithSuccess(t().ok);
            emit(NfcState_ChangeAlert{});
            // This runs in the write's callback, after the outer try block has been left, so a
            // session that cannot start needs its own catch.
            try {
              openSession(
                  t().reading, [this](const NfcTag&) { onBridgeAnswerTag(); }, defaultError);
            } catch (const std::exception& error) {
              endBridgeFailure(error);
            }
          });
        } catch (const std::exception& error) {
          endBridgeFailure(error);
        }
      },
      defaultError,
      t().errorunknown);
}

void NfcBloc::onBridgeAnswerTag() {
  logInfo("Waiting answer", kTag);
  awaitAnswer([this](const std::optional<NfcBytes>& awaited) {
    // No value means the wait ran out and ends as a timeout; an empty value means the read itself
    // failed and ends as a communication error.
    if (!awaited) {
      stopSessionWithError(t().wrongsomething);
      emit(NfcState_Timeout{});
      return;
    }
    const NfcBytes& answer = *awaited;
    if (answer.empty()) {
      stopSessionWithError(t().wrongsomething);
      emit(NfcState_CommKO{t().errorwhilereading});
      return;
    }
    try {
      // The answer is already in memory, so the session closes before the checks.
      stopSessionWithSuccess(t().readcompleted);
      logInfo("READ from BRDG OK", kTag);
      // The result is not used, so only a throw from here stops the flow, through the catch below.
      Crc16Helper::checkCrc16(answer);
      if (answer.size() <= kNfcDirectionOffset) throw std::out_of_range("answer of " + std::to_string(answer.size()) + " bytes");
      if (answer[kNfcDirectionOffset] == kNfcDirectionDone) {
        const int id = answer[kNfcDeviceIdOffset];
        std::optional<std::string> name;
        // A lookup that throws is caught here so that name stays empty and the search ends as an
        // unknown device, not as a read error.
        try {
          name = lookup_(id);
        } catch (const std::exception& error) {
          logError(std::string("description not usable: ") + error.what(), kTag);
        }
        if (name) {
          logInfo("Device ID=" + std::to_string(id) + " name=" + *name, kTag);
          emit(NfcState_DeviceFound{*name, id});
        } else {
          emit(NfcState_DeviceUnknown{});
        }
      } else {
        logWarning("OP Unsuccessful", kTag);
        emit(NfcState_Timeout{});
      }
    } catch (const std::exception& error) {
      return endBridgeFailure(error);
    }
    logInfo("END of READ ID procedure through BRDG", kTag);
  });
}

void NfcBloc::endBridgeFailure(const std::exception& error) {
  emit(NfcState_CommKO{t().errorwhilereading});
  logError(std::string("Error (") + error.what() + ")", kTag);
  stopSessionWithSuccess(t().wrongsomething);
}

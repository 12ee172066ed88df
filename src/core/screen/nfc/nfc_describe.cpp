// The NFC controller's events and states as log text.

#include <exception>
#include <string>

#include "screen/nfc/bloc_nfc.h"
#include "screen/nfc/nfc_log_text.h"
#include "utils/overloaded.h"

namespace {

using nfc_log::sizeText;

}  // namespace

// Turns the controller's events and states into log text by visiting the variant with one lambda
// per alternative. There is no catch-all lambda, so a new alternative does not compile until it
// gets its own text here. Byte lists go through sizeText, which gives only their length, while
// text fields and names are written out in full.
std::string describe(const NfcEvent& event) {
  return std::visit(
      Overloaded{
          [](const NfcEvent_StartSession&) { return std::string("NfcEvent_StartSession"); },
          [](const NfcEvent_StartTestSession&) { return std::string("NfcEvent_StartTestSession"); },
          [](const NfcEvent_StartSearchSession&) { return std::string("NfcEvent_StartSearchSession"); },
          [](const NfcEvent_GoToIdle&) { return std::string("NfcEvent_GoToIdle"); },
          [](const NfcEvent_ReadValue&) { return std::string("NfcEvent_ReadValue"); },
          [](const NfcEvent_WaitReadValue& e) { return "NfcEvent_WaitReadValue(rawbuffer: " + sizeText(e.rawbuffer) + ")"; },
          [](const NfcEvent_OpCanceledByUser&) { return std::string("NfcEvent_OpCanceledByUser"); },
      },
      event);
}

// Text carried by a state is copied as it stands, so whatever is put in a CommKO or TestNfcOK text
// reaches the log. Bytes do not: a ReadedTemp holding 18 bytes gives "NfcState_ReadedTemp(data:
// [18 bytes])".
std::string describe(const NfcState& state) {
  return std::visit(
      Overloaded{
          [](const NfcState_Idle&) { return std::string("NfcState_Idle"); },
          [](const NfcState_NotAvailable&) { return std::string("NfcState_NotAvailable"); },
          [](const NfcState_SearchNfc&) { return std::string("NfcState_SearchNfc"); },
          [](const NfcState_TestNfc&) { return std::string("NfcState_TestNfc"); },
          [](const NfcState_TestNfcOK& s) { return "NfcState_TestNfcOK(text: " + s.text + ")"; },
          [](const NfcState_ChangeAlert&) { return std::string("NfcState_ChangeAlert"); },
          [](const NfcState_CommKO& s) { return "NfcState_CommKO(text: " + s.text + ")"; },
          [](const NfcState_DeviceFound& s) {
            // With name "A" and ID 12 this gives "NfcState_DeviceFound(name: A, foundId: 12)".
            return "NfcState_DeviceFound(name: " + s.name + ", foundId: " + std::to_string(s.foundId) + ")";
          },
          [](const NfcState_DeviceUnknown&) { return std::string("NfcState_DeviceUnknown"); },
          [](const NfcState_Timeout&) { return std::string("NfcState_Timeout"); },
          [](const NfcState_WaitReadedValue&) { return std::string("NfcState_WaitReadedValue"); },
          [](const NfcState_ReadedTemp& s) { return "NfcState_ReadedTemp(data: " + sizeText(s.data) + ")"; },
      },
      state);
}

// The NFC controller's events and states as log text.

#include <exception>
#include <string>

#include "screen/nfc/bloc_nfc.h"
#include "screen/nfc/nfc_log_text.h"
#include "utils/overloaded.h"

namespace {

using nfc_log::flag;
using nfc_log::sizeText;

}  // namespace

std::string describe(const NfcEvent& event) {
  return std::visit(
      Overloaded{
          [](const NfcEvent_StartSession&) { return std::string("NfcEvent_StartSession"); },
          [](const NfcEvent_StartTestSession&) { return std::string("NfcEvent_StartTestSession"); },
          [](const NfcEvent_StartSearchSession&) { return std::string("NfcEvent_StartSearchSession"); },
          [](const NfcEvent_StartReadSession&) { return std::string("NfcEvent_StartReadSession"); },
          [](const NfcEvent_StartWriteSession& e) { return "NfcEvent_StartWriteSession(data: " + sizeText(e.data) + ")"; },
          [](const NfcEvent_ReadDirect& e) {
            return "NfcEvent_ReadDirect(deviceId: " + std::to_string(e.deviceId) + ", jumpNfcAck: " + flag(e.jumpNfcAck) +
                   ", supportNewLib: " + flag(e.supportNewLib) + ", fwMin: " + std::to_string(e.fwMin) + ")";
          },
          [](const NfcEvent_ReadThroughBRDG& e) {
            return "NfcEvent_ReadThroughBRDG(deviceId: " + std::to_string(e.deviceId) +
                   ", jumpNfcAck: " + flag(e.jumpNfcAck) + ", value: " + std::to_string(e.value) +
                   ", dsqStartAddress: " + std::to_string(e.dsqStartAddress) + ")";
          },
          [](const NfcEvent_WriteDirect& e) {
            return "NfcEvent_WriteDirect(deviceId: " + std::to_string(e.deviceId) + ", data: " + sizeText(e.data) +
                   ", jumpNfcAck: " + flag(e.jumpNfcAck) + ", supportNewLib: " + flag(e.supportNewLib) +
                   ", fwMin: " + std::to_string(e.fwMin) + ")";
          },
          [](const NfcEvent_WriteThroughBRDG& e) {
            return "NfcEvent_WriteThroughBRDG(deviceId: " + std::to_string(e.deviceId) +
                   ", jumpNfcAck: " + flag(e.jumpNfcAck) + ", value: " + std::to_string(e.value) +
                   ", dsqStartAddress: " + std::to_string(e.dsqStartAddress) + ", data: " + sizeText(e.data) + ")";
          },
          [](const NfcEvent_ReadForPsw& e) {
            return "NfcEvent_ReadForPsw(deviceId: " + std::to_string(e.deviceId) + ", jumpNfcAck: " + flag(e.jumpNfcAck) +
                   ")";
          },
          [](const NfcEvent_SetUserPsw&) { return std::string("NfcEvent_SetUserPsw(password: ***)"); },
          [](const NfcEvent_GoToWaitWrAck& e) { return "NfcEvent_GoToWaitWrAck(data: " + sizeText(e.data) + ")"; },
          [](const NfcEvent_WritePreparedFrame& e) {
            return "NfcEvent_WritePreparedFrame(frame: " + sizeText(e.frame) + ")";
          },
          [](const NfcEvent_GoToIdle&) { return std::string("NfcEvent_GoToIdle"); },
          [](const NfcEvent_ReadValue&) { return std::string("NfcEvent_ReadValue"); },
          [](const NfcEvent_WaitReadValue& e) { return "NfcEvent_WaitReadValue(rawbuffer: " + sizeText(e.rawbuffer) + ")"; },
          [](const NfcEvent_OpCanceledByUser&) { return std::string("NfcEvent_OpCanceledByUser"); },
      },
      event);
}

std::string describe(const NfcState& state) {
  return std::visit(
      Overloaded{
          [](const NfcState_Idle&) { return std::string("NfcState_Idle"); },
          [](const NfcState_NotAvailable&) { return std::string("NfcState_NotAvailable"); },
          [](const NfcState_SearchNfc&) { return std::string("NfcState_SearchNfc"); },
          [](const NfcState_TestNfc&) { return std::string("NfcState_TestNfc"); },
          [](const NfcState_TestNfcOK& s) { return "NfcState_TestNfcOK(text: " + s.text + ")"; },
          [](const NfcState_OpInProgress& s) { return "NfcState_OpInProgress(text: " + s.text + ")"; },
          [](const NfcState_ChangeAlert&) { return std::string("NfcState_ChangeAlert"); },
          [](const NfcState_ReadedContent& s) { return "NfcState_ReadedContent(frame: " + sizeText(s.frame) + ")"; },
          [](const NfcState_ReadForPsw& s) { return "NfcState_ReadForPsw(frame: " + sizeText(s.frame) + ")"; },
          [](const NfcState_ReadForPsw_iOS& s) {
            return "NfcState_ReadForPsw_iOS(frame: " + sizeText(s.frame) + ", writeFrame: " + sizeText(s.writeFrame) +
                   ")";
          },
          [](const NfcState_WrittenContent& s) { return "NfcState_WrittenContent(data: " + sizeText(s.data) + ")"; },
          [](const NfcState_WrittenContentMaybe&) { return std::string("NfcState_WrittenContentMaybe"); },
          [](const NfcState_OpDone&) { return std::string("NfcState_OpDone"); },
          [](const NfcState_WrongDevice& s) {
            return "NfcState_WrongDevice(requiredName: " + s.requiredName + ", foundName: " + s.foundName +
                   ", foundId: " + std::to_string(s.foundId) + ")";
          },
          [](const NfcState_WrongDeviceToBRDG& s) {
            return "NfcState_WrongDeviceToBRDG(requiredName: " + s.requiredName + ", foundName: " + s.foundName +
                   ", foundId: " + std::to_string(s.foundId) + ")";
          },
          [](const NfcState_CRCerror&) { return std::string("NfcState_CRCerror"); },
          [](const NfcState_PreviousOpError&) { return std::string("NfcState_PreviousOpError"); },
          [](const NfcState_UnKwnownError&) { return std::string("NfcState_UnKwnownError"); },
          [](const NfcState_CommKO& s) { return "NfcState_CommKO(text: " + s.text + ")"; },
          [](const NfcState_DeviceFound& s) {
            return "NfcState_DeviceFound(name: " + s.name + ", foundId: " + std::to_string(s.foundId) + ")";
          },
          [](const NfcState_DeviceUnknown&) { return std::string("NfcState_DeviceUnknown"); },
          [](const NfcState_Timeout&) { return std::string("NfcState_Timeout"); },
          [](const NfcState_WaitReadedValue&) { return std::string("NfcState_WaitReadedValue"); },
          [](const NfcState_ReadedTemp& s) { return "NfcState_ReadedTemp(data: " + sizeText(s.data) + ")"; },
      },
      state);
}

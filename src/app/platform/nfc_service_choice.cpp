#include "platform/nfc_service_choice.h"

#include "nfc_pcsc/pcsc_nfc_tag_service.h"
#include "platform/no_reader_nfc_tag_service.h"
#include "utils/debug_console.h"

std::shared_ptr<NfcTagService> chooseNfcTagService(Scheduler& scheduler) {
  constexpr const char* kTag = "nfc_service_choice";
  auto pcsc = std::make_shared<PcscNfcTagService>(scheduler);
  if (pcsc->daemonAnsweredAtStart()) {
    logInfo("NFC through the PC/SC daemon (USB NFC readers)", kTag);
    return pcsc;
  }
  logWarning("NFC not available: no PC/SC daemon answers (install and start pcscd to use a USB NFC reader)", kTag);
  return std::make_shared<NoReaderNfcTagService>();
}

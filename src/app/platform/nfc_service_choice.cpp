/*
 * Builds the PC/SC tag service on the worker from nfcWorker() and logs whether the daemon answered
 * during construction. The same service is returned either way, so callers get a usable pointer
 * even with no daemon running.
 */
#include "platform/nfc_service_choice.h"

#include "nfc_pcsc/pcsc_nfc_tag_service.h"
#include "utils/link_worker.h"
#include "utils/debug_console.h"

std::shared_ptr<NfcTagService> chooseNfcTagService(Scheduler& scheduler) {
  constexpr const char* kTag = "nfc_service_choice";
  auto pcsc = std::make_shared<PcscNfcTagService>(scheduler, nfcWorker());
  if (pcsc->daemonAnsweredAtStart()) {
    logInfo("NFC through the PC/SC daemon (USB NFC readers)", kTag);
  } else {
    // The service keeps looking for the daemon: started later, it is found.
    logWarning("NFC not available: no PC/SC daemon answers (install and start pcscd to use a USB NFC reader; "
               "it is found once it runs)",
               kTag);
  }
  return pcsc;
}

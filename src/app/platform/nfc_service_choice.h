#pragma once
// The NFC tag session service of this computer: USB readers through the
// PC/SC daemon. The service follows the daemon, so one that starts (or
// restarts) while the application runs is found. Logs whether it answers now.

#include <memory>

#include "platform/nfc_tag_service.h"
#include "platform/scheduler.h"

std::shared_ptr<NfcTagService> chooseNfcTagService(Scheduler& scheduler);

#pragma once
// Which NFC tag session service this computer gets: USB readers through the
// PC/SC daemon when one answers, otherwise the service that says no reader
// exists (also when pcscd is not installed or not running). Logs which.

#include <memory>

#include "platform/nfc_tag_service.h"
#include "platform/scheduler.h"

std::shared_ptr<NfcTagService> chooseNfcTagService(Scheduler& scheduler);

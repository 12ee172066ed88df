#pragma once
// Access to the process-wide NFC tag session service.

#include <memory>

#include "platform/nfc_tag_service.h"

class NfcHelper {
 public:
  // Whether the platform has a usable NFC reader.
  static bool isNfcAvailable();

  // The service of this process. Until one is installed it is a service
  // without a reader: unavailable, and every raw operation fails.
  static NfcTagService& service();
  // The app installs its platform service at start-up, tests a scripted one;
  // an empty pointer goes back to the reader-less default.
  static void setService(std::shared_ptr<NfcTagService> service);
};

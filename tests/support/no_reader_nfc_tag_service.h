#pragma once
// A computer without an NFC reader, for the screens' tests and screenshots:
// NFC is unavailable, no session starts, and the raw operations fail at once.

#include "platform/nfc_tag_service.h"

class NoReaderNfcTagService : public NfcTagService {
 public:
  bool isAvailable() override;
  void startSession(DiscoveryHandler onDiscovered, const std::string& waitingText, ErrorHandler onError) override;
  void stopSession(const std::string& text, bool isError) override;
  std::vector<std::uint8_t> readRaw(std::size_t count) override;
  bool writeRaw(const std::vector<std::uint8_t>& bytes) override;
  void releaseTag(std::uint64_t handle) override;
};

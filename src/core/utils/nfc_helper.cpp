/*
 * Keeps one service pointer for the process and hands out the service behind it, or a built-in one
 * without a reader while the pointer is empty, so callers need no null check.
 */
#include "utils/nfc_helper.h"

#include "utils/debug_console.h"

namespace {

// What a process has before the app installs its own service.
class ReaderlessService : public NfcTagService {
 public:
  bool isAvailable() override { return false; }
  void startSession(DiscoveryHandler, const std::string&, ErrorHandler) override {
    throw NfcSessionError("no NFC reader");
  }
  void stopSession(const std::string&, bool) override {}
  std::vector<std::uint8_t> readRaw(std::size_t) override { return {}; }
  bool writeRaw(const std::vector<std::uint8_t>&) override { return false; }
  void releaseTag(std::uint64_t) override {}
};

// A function-local static is built on first use, whatever the order in which other globals are
// initialised.
std::shared_ptr<NfcTagService>& installed() {
  static std::shared_ptr<NfcTagService> service;
  return service;
}

}  // namespace

bool NfcHelper::isNfcAvailable() {
  const bool available = service().isAvailable();
  logInfo(std::string("NfcHelper.isNfcAvailable -> ") + (available ? "true" : "false"), "nfc_helper");
  return available;
}

NfcTagService& NfcHelper::service() {
  if (installed()) return *installed();
  static ReaderlessService readerless;
  return readerless;
}

// Drops this pointer's share in the previous service; a reference taken earlier from service()
// stays valid only while something else owns that object.
void NfcHelper::setService(std::shared_ptr<NfcTagService> service) { installed() = std::move(service); }

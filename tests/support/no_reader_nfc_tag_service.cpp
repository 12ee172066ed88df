/*
 * Refuses NFC work as a computer without a reader would: starting a session logs a warning and
 * throws, and neither handler is kept or called.
 */
#include "no_reader_nfc_tag_service.h"

#include "utils/debug_console.h"

namespace {
constexpr const char* kTag = "no_reader_nfc_tag_service";
}

bool NoReaderNfcTagService::isAvailable() { return false; }

void NoReaderNfcTagService::startSession(DiscoveryHandler, const std::string&, ErrorHandler) {
  logWarning("no NFC reader on this computer: no session", kTag);
  throw NfcSessionError("no NFC reader on this computer");
}

// Does nothing, since no session can be open here.
void NoReaderNfcTagService::stopSession(const std::string&, bool) {}

std::vector<std::uint8_t> NoReaderNfcTagService::readRaw(std::size_t) { return {}; }

bool NoReaderNfcTagService::writeRaw(const std::vector<std::uint8_t>&) { return false; }

void NoReaderNfcTagService::releaseTag(std::uint64_t) {}
